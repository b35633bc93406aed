/*
 * Checks three start-up helpers of Arvolin through Qt Test's data-driven rows: centring a fixed
 * 1024x768 window on a screen, spotting the debug-mode argument, and answering the OpenGL check.
 * Each `_data` method fills the table that its namesake fetches row by row. `main` clears DISPLAY
 * before the QApplication exists, so the offscreen platform has no OpenGL.
 */
#include "arvolin.h"

#include <QtTest>

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void centredGeometry_data();
    void centredGeometry();
    void debugModeArgument_data();
    void debugModeArgument();
    void openGLCheckFailsCleanlyOffscreen();
};

void TestShell::centredGeometry_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("topLeft");
    // Half the spare room on each axis: (1440 - 1024) / 2 = 208 and (900 - 768) / 2 = 66.
    QTest::newRow("1440x900 at origin") << QRect(0, 0, 1440, 900) << QPoint(208, 66);
    QTest::newRow("1024x768 exactly") << QRect(0, 0, 1024, 768) << QPoint(0, 0);
    // The offset adds to the screen's own left edge: 1920 + (1920 - 1024) / 2 = 2368, and (1080 -
    // 768) / 2 = 156.
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1080) << QPoint(1920 + 448, 156);
}

void TestShell::centredGeometry()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, topLeft);
    const QRect window = Arvolin::centredGeometry(screen);
    QCOMPARE(window.topLeft(), topLeft);
    QCOMPARE(window.size(), QSize(1024, 768));
}

void TestShell::debugModeArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");
    QTest::newRow("absent") << QStringList{"arvolin"} << false;
    // The flag counts wherever it stands, but only as the exact, case-sensitive whole argument.
    QTest::newRow("whole argument") << QStringList{"arvolin", "--log-console", "--debug-mode"} << true;
    QTest::newRow("with a value") << QStringList{"arvolin", "--debug-mode=1"} << false;
    QTest::newRow("other case") << QStringList{"arvolin", "--Debug-Mode"} << false;
}

void TestShell::debugModeArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, debug);
    QCOMPARE(Arvolin::hasDebugModeArgument(arguments), debug);
}

void TestShell::openGLCheckFailsCleanlyOffscreen()
{
    // The offscreen platform has no OpenGL: the check answers, never crashes.
    QVERIFY(!Arvolin::openGL2Supported());
}

int main(int argc, char** argv)
{
    // The offscreen platform reaches GLX when a display is around; without
    // one it has no OpenGL at all, which is the case under test.
    qunsetenv("DISPLAY");
    QApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shell.moc"
