#include "score.h"
#include "scoretestsupport.h"

#include <QQuickWindow>
#include <QtTest>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// Mesa unloads its DRI driver before the leak check at exit, and the
// driver's own allocations then show up as leaks of an unknown module that
// no suppression can name. Keeping the driver mapped lets the sanitizer's
// suppressions match them.
int keepDriverLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

// The score in a real Qt Quick window: painted by the scene graph, on its
// render thread where the platform has one.
class TestScoreWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scoreShowsInAWindow();
    void cleanupTestCase();
};

void TestScoreWindow::initTestCase()
{
    ScoreTest::startEngine(QsLogging::WarnLevel);
}

void TestScoreWindow::scoreShowsInAWindow()
{
    QQuickWindow window;
    window.setColor(Qt::white);
    auto* score = new Score(window.contentItem());
    QVERIFY(score->setGMNCode("[ \\meter<\"4/4\"> c1/4 d e f | g/2 _/4 c2/4 ]"));
    window.resize(int(score->width()) + 20, int(score->height()) + 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int inked = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage image = window.grabWindow();
            inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        ++inked;
            return inked > 500;
        }(),
        5000);
}

void TestScoreWindow::cleanupTestCase()
{
    dl_iterate_phdr(keepDriverLoaded, nullptr);
}

QTEST_MAIN(TestScoreWindow)
#include "tst_scorewindow.moc"
