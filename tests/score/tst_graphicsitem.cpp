/*
 * Tests a graphics item that shows a score and the painter that draws it. Each case loads the same
 * melody and checks geometry, signals or rendered pixels. The engine is started once, in
 * initTestCase, before any case runs. The helpers draw a page onto a white image, then count the
 * dark pixels or box them, so two drawings can be compared. PainterPtr hands painters back through
 * the painter's own destroy function.
 */
#include "qguidographicsitem.h"
#include "qguidopainter.h"
#include "scoretestsupport.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every case uses this melody, and setPageRange expects it to fit on a single page.
const char* const kMelody = "[ \\meter<\"4/4\"> c1/4 d e f | g/2 _/4 c2/4 | a1/8 b c2 d e/4 f | g/1 ]";

// Counts the pixels darker than mid-gray, where gray is below 128, as a rough measure of how much
// was drawn.
int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

// Joins a 1x1 rect for each dark pixel, so an image with no ink gives a null QRect. Example: dark
// pixels at (2,3) and (5,4) give x 2, y 3, width 4, height 2.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A white fill means only what the painter draws falls below the gray threshold. The fixed format
// lets two images be compared pixel by pixel.
QImage blank(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Draws the page into a box at the origin with a null redraw rect. The tests treat that result as
// the whole page.
QImage drawPage(const QGuidoPainter& painter, int page, const QSize& box)
{
    QImage image = blank(box);
    QPainter qpainter(&image);
    painter.draw(&qpainter, page, QRect(QPoint(0, 0), box), QRect());
    return image;
}

// Pairs with createGuidoPainter, so a PainterPtr frees its painter through destroyGuidoPainter and
// not through delete.
struct PainterDeleter
{
    void operator()(QGuidoPainter* painter) const { QGuidoPainter::destroyGuidoPainter(painter); }
};
using PainterPtr = std::unique_ptr<QGuidoPainter, PainterDeleter>;

} // namespace

class TestGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void geometryFollowsTheScore();
    void sameSizeOnlyRepaints();
    void badCodeKeepsTheScore();
    void setPageRange_data();
    void setPageRange();
    void sceneShowsTheScore();
    void musicKeepsItsProportions_data();
    void musicKeepsItsProportions();
    void redrawRegionLimitsTheDrawing();
};

// Runs once before all cases and quiets logging to warnings.
void TestGraphicsItem::initTestCase()
{
    ScoreTest::startEngine(QsLogging::WarnLevel);
    QVERIFY(QGuidoPainter::isGuidoEngineStarted());
}

// The item page is sized to the music by default. Loading the code emits one geometry change.
// boundingRect rounds the page size in millimetres to whole units, while computeBoundingRect keeps
// the exact values. Example: 180.4 x 40.6 mm gives 180 x 41.
void TestGraphicsItem::geometryFollowsTheScore()
{
    QGuidoGraphicsItem item;
    QVERIFY(item.isResizePageToMusic());
    QSignalSpy geometry(&item, &QGuidoGraphicsItem::geometryHasChanged);
    QVERIFY(item.setGMNCode(kMelody, QString()));
    QCOMPARE(geometry.count(), 1);

    QVERIFY(item.pageCount() >= 1);
    const QSizeF mm = item.pageSizeMM(1);
    QVERIFY(mm.width() > 50 && mm.height() > 20);
    QCOMPARE(item.boundingRect(), QRectF(0, 0, qRound(mm.width()), qRound(mm.height())));
    QCOMPARE(item.computeBoundingRect(), QRectF(QPointF(0, 0), mm));
    QCOMPARE(item.gmnCode(), QString::fromLatin1(kMelody));
}

void TestGraphicsItem::sameSizeOnlyRepaints()
{
    QGraphicsScene scene;
    auto* item = new QGuidoGraphicsItem;
    scene.addItem(item);
    QVERIFY(item->setGMNCode(kMelody, QString()));
    // Flushes the scene updates from the first load, so the spies below only see the reload.
    QCoreApplication::processEvents();

    QSignalSpy geometry(item, &QGuidoGraphicsItem::geometryHasChanged);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    const QRectF before = item->boundingRect();
    // Reloading the same code keeps the size, so no geometry signal is expected, but the item must
    // still ask the scene to repaint.
    QVERIFY(item->setGMNCode(kMelody, QString()));
    QCOMPARE(geometry.count(), 0);
    QCOMPARE(item->boundingRect(), before);
    // The scene reports changed asynchronously, so this waits up to two seconds for it.
    QVERIFY(changed.wait(2000));
    QVERIFY(!changed.first().first().value<QList<QRectF>>().isEmpty());
}

void TestGraphicsItem::badCodeKeepsTheScore()
{
    QGuidoGraphicsItem item;
    QVERIFY(item.setGMNCode(kMelody, QString()));
    const QRectF before = item.boundingRect();
    QSignalSpy geometry(&item, &QGuidoGraphicsItem::geometryHasChanged);
    // The unclosed parenthesis makes the load fail. The score loaded before, and its bounds, must
    // stay.
    QVERIFY(!item.setGMNCode(QStringLiteral("[ c1/4 d ( ]"), QString()));
    QCOMPARE(geometry.count(), 0);
    QCOMPARE(item.boundingRect(), before);
}

// The melody has exactly one page, so only page 1 can be accepted.
void TestGraphicsItem::setPageRange_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("first") << 1 << true;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("past the last") << 2 << false;
}

void TestGraphicsItem::setPageRange()
{
    QFETCH(int, page);
    QFETCH(bool, accepted);
    QGuidoGraphicsItem item;
    QVERIFY(item.setGMNCode(kMelody, QString()));
    QCOMPARE(item.pageCount(), 1);
    const QRectF before = item.boundingRect();
    // Whether the page is accepted or refused, the first visible page stays 1 and the bounds stay
    // the same.
    QCOMPARE(item.setPage(page), accepted);
    QCOMPARE(item.firstVisiblePage(), 1);
    QCOMPARE(item.boundingRect(), before);
}

// What the scene shows is exactly what the score painter draws of the page.
void TestGraphicsItem::sceneShowsTheScore()
{
    QGraphicsScene scene;
    auto* item = new QGuidoGraphicsItem;
    scene.addItem(item);
    QVERIFY(item->setGMNCode(kMelody, QString()));
    const QSize size = item->boundingRect().size().toSize();
    // Fixes the scene rect to the item size, so render maps the scene 1:1 onto the image.
    scene.setSceneRect(QRectF(QPointF(0, 0), size));

    QImage rendered = blank(size);
    {
        QPainter painter(&rendered);
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    // Requires real ink, so the comparison below can't pass with two blank images.
    QVERIFY(inkedPixels(rendered) > 500);

    PainterPtr reference(QGuidoPainter::createGuidoPainter());
    QVERIFY(reference->setGMNCode(kMelody, nullptr));
    // Demands exact pixel equality with a separate painter drawing the same code.
    QCOMPARE(rendered, drawPage(*reference, 1, size));
}

void TestGraphicsItem::musicKeepsItsProportions_data()
{
    QTest::addColumn<QSize>("extra");
    QTest::newRow("taller box") << QSize(0, 120);
    QTest::newRow("wider box") << QSize(300, 0);
}

// A box of another shape shows the same drawing at the same scale, from the
// top-left corner, with the rest left blank.
void TestGraphicsItem::musicKeepsItsProportions()
{
    QFETCH(QSize, extra);
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter->setGMNCode(kMelody, nullptr));
    // The page size in millimetres is used directly as a pixel size, so the drawing fits the box.
    const QSize fit = painter->pageSizeMM(1).toSize();
    const QRect proportional = inkBounds(drawPage(*painter, 1, fit));
    const QImage other = drawPage(*painter, 1, fit + extra);
    const QRect ink = inkBounds(other);
    QVERIFY(proportional.width() > 100 && proportional.height() > 20);
    // Allows 1 pixel of shift and 2 pixels of size for rounding. The message prints both boxes
    // when the check fails.
    QVERIFY2(qAbs(ink.left() - proportional.left()) <= 1 && qAbs(ink.top() - proportional.top()) <= 1
                 && qAbs(ink.width() - proportional.width()) <= 2 && qAbs(ink.height() - proportional.height()) <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4 against %5,%6 %7x%8")
                            .arg(ink.left()).arg(ink.top()).arg(ink.width()).arg(ink.height())
                            .arg(proportional.left()).arg(proportional.top())
                            .arg(proportional.width()).arg(proportional.height())));
}

void TestGraphicsItem::redrawRegionLimitsTheDrawing()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter->setGMNCode(kMelody, nullptr));
    const QSize size = painter->pageSizeMM(1).toSize();
    const QImage whole = drawPage(*painter, 1, size);
    // The middle half of the page, at full height. Example: a width of 180 gives x 45 and width
    // 90.
    const QRect region(size.width() / 4, 0, size.width() / 2, size.height());

    QImage partial = blank(size);
    {
        QPainter qpainter(&partial);
        painter->draw(&qpainter, 1, QRect(QPoint(0, 0), size), region);
    }
    // Inside the region, the partial drawing must match the whole page.
    QCOMPARE(partial.copy(region), whole.copy(region));
    // Equal ink counts also prove that nothing was drawn outside the region.
    QCOMPARE(inkedPixels(partial), inkedPixels(whole.copy(region)));
}

QTEST_MAIN(TestGraphicsItem)
#include "tst_graphicsitem.moc"
