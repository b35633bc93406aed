/*
 * Tests QPageManager, which lays pages out in a grid. A column is as wide as its widest page and a
 * line as tall as its tallest page. setPage scrolls the grid, grid sizes below 1 are raised to 1,
 * and an empty manager is covered too.
 */
#include "qpagemanager.h"

#include <QtTest>

class TestPageManager : public QObject
{
    Q_OBJECT

private slots:
    void gridOfTwoByTwo();
    void setPageOutsideTheScoreIsRefused_data();
    void setPageOutsideTheScoreIsRefused();
    void scrollingMovesTheGrid();
    void gridDimensionsBelowOneAreIgnored();
    void emptyManager();
};

void TestPageManager::gridOfTwoByTwo()
{
    QPageManager manager;
    manager.setPages({ QSizeF(100, 50), QSizeF(120, 60), QSizeF(90, 40) });
    manager.setGridWidth(2);
    manager.setGridHeight(2);

    QCOMPARE(manager.firstVisiblePage(), 1);
    QCOMPARE(manager.lastVisiblePage(), 3);
    QCOMPARE(manager.columnWidth(0), 100.0f);
    QCOMPARE(manager.columnWidth(1), 120.0f);
    QCOMPARE(manager.lineHeight(0), 60.0f);
    QCOMPARE(manager.lineHeight(1), 40.0f);
    QCOMPARE(manager.pagePos(1), QPointF(0, 0));
    QCOMPARE(manager.pagePos(2), QPointF(100, 0));
    QCOMPARE(manager.pagePos(3), QPointF(0, 60));
    QCOMPARE(manager.totalSize(), QSizeF(220, 100));
    QCOMPARE(manager.pageSize(2), QSizeF(120, 60));
}

void TestPageManager::setPageOutsideTheScoreIsRefused_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("beyond the last") << 4;
}

void TestPageManager::setPageOutsideTheScoreIsRefused()
{
    QFETCH(int, page);
    QPageManager manager;
    manager.setPages({ QSizeF(100, 50), QSizeF(120, 60), QSizeF(90, 40) });

    QVERIFY(!manager.setPage(page));
    QCOMPARE(manager.firstVisiblePage(), 1);
    // With the default one-page grid, the total is page 1 alone, and a refused setPage leaves it
    // there.
    QCOMPARE(manager.totalSize(), QSizeF(100, 50));
}

void TestPageManager::scrollingMovesTheGrid()
{
    QPageManager manager;
    manager.setPages({ QSizeF(100, 50), QSizeF(120, 60), QSizeF(90, 40) });
    manager.setGridWidth(2);

    // Starting at page 2 with two columns shows pages 2 and 3 in one line. Page 1 is off the grid
    // and reports (-1,-1). The total is 120 + 90 wide by max(60, 40) tall.
    QVERIFY(manager.setPage(2));
    QCOMPARE(manager.lastVisiblePage(), 3);
    QCOMPARE(manager.pagePos(1), QPointF(-1, -1));
    QCOMPARE(manager.pagePos(3), QPointF(120, 0));
    QCOMPARE(manager.totalSize(), QSizeF(210, 60));
}

void TestPageManager::gridDimensionsBelowOneAreIgnored()
{
    QPageManager manager;
    manager.setGridWidth(0);
    manager.setGridHeight(-3);
    // Both values are clamped to 1.
    QCOMPARE(manager.gridWidth(), 1);
    QCOMPARE(manager.gridHeight(), 1);
}

void TestPageManager::emptyManager()
{
    QPageManager manager;
    // With no pages, the last visible page is 0 and no page can be chosen.
    QCOMPARE(manager.lastVisiblePage(), 0);
    QCOMPARE(manager.totalSize(), QSizeF(0, 0));
    QVERIFY(!manager.setPage(1));
}

QTEST_GUILESS_MAIN(TestPageManager)
#include "tst_pagemanager.moc"
