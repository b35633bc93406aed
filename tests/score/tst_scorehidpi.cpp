#include "score.h"
#include "scoretestsupport.h"

#include <QPainter>
#include <QQuickWindow>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

// As in the other window test: keep Mesa's driver mapped for the leak check.
int keepDriverLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

// The score in a window of device pixel ratio 2 (the test runs with
// QT_SCALE_FACTOR=2): it must be painted at the window's resolution, so
// that staff lines stay sharp instead of a magnified grey band.
class TestScoreHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paintedAtTheWindowsPixelRatio();
    void cleanupTestCase();
};

void TestScoreHiDpi::initTestCase()
{
    ScoreTest::startEngine(QsLogging::WarnLevel);
}

void TestScoreHiDpi::paintedAtTheWindowsPixelRatio()
{
    QQuickWindow window;
    window.setColor(Qt::white);
    auto* score = new Score(window.contentItem());
    QVERIFY(score->setGMNCode("[ \\meter<\"4/4\"> c1/1 | c1/1 | c1/1 | c1/1 ]"));
    score->setX(10);
    score->setY(10);
    window.resize(int(score->width()) + 20, int(score->height()) + 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.effectiveDevicePixelRatio(), 2.0);

    // What the score paints at twice its size, drawn directly.
    const QSize size(qRound(score->width()), qRound(score->height()));
    QImage expected(size * 2, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(2, 2);
        score->paint(&painter);
    }
    int ink = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ink += qGray(expected.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY(ink > 1000);

    // The window shows the same pixels, not a magnified image of half the
    // resolution.
    int differing = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            const QImage shown = window.grabWindow().copy(QRect(QPoint(20, 20), size * 2));
            if (shown.size() != expected.size())
                return false;
            differing = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    differing += std::abs(qGray(shown.pixel(x, y)) - qGray(expected.pixel(x, y))) > 96 ? 1 : 0;
            return differing < ink / 20;
        }(),
        qPrintable(QStringLiteral("%1 of %2 inked pixels differ").arg(differing).arg(ink)), 20000);
}

void TestScoreHiDpi::cleanupTestCase()
{
    dl_iterate_phdr(keepDriverLoaded, nullptr);
}

QTEST_MAIN(TestScoreHiDpi)
#include "tst_scorehidpi.moc"

