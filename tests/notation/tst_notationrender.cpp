// Rendered fixtures: pages drawn through the Qt drawing device into PNG
// images under the build directory, for a person to look at; the checks make
// sure each is music and not a blank page.

#include "notationtesthelpers.h"

#include <QDir>
#include <QtTest>

using namespace NotationTest;

class TestNotationRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtures_data();
    void fixtures();
    void coloredNoteIsDrawnInItsColor();
    void scoreColorIsTheDefault();
    void drawRejectsBadRequests();

private:
    QString m_outputDir;
};

void TestNotationRender::initTestCase()
{
    QVERIFY2(installMusicFont(), "the music font is missing: run scripts/fetch-font.sh");
    const QByteArray build = qgetenv("ARVOLIN_BUILD_DIR");
    m_outputDir = (build.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(build)) +
                  QStringLiteral("/notation-fixtures");
    QVERIFY(QDir().mkpath(m_outputDir));
}

void TestNotationRender::fixtures_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("minimumSystems");

    QTest::newRow("melody-accidentals-ties")
        << "[ \\clef<\"g\"> \\key<-1> \\meter<\"4/4\"> c1/4 d e& f# | g/2 \\tie(a a/4) b& | "
           "\\tie(c2/2 c2/8) b1 a g | f/1 ]"
        << 1;
    QTest::newRow("triplet-rhythm")
        << "[ \\meter<\"2/4\"> c1/12 d e f/8 g a/12 b c2 | d2/16 c b1 a g/4 | _/4 c/4 ]" << 1;
    QTest::newRow("percussion-one-line")
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\"> \\meter<\"4/4\"> a1/4 a a/8 a a/4 | a/2 _/4 a/4 | "
           "a/8 a a a a/4 a/4 | a/1 ]"
        << 1;
    QTest::newRow("colored-note")
        << "[ \\meter<\"3/4\"> c1/4 \\noteFormat<color=\"red\"> e/4 \\noteFormat<color=\"black\"> g | "
           "\\noteFormat<color=\"0x1b7edb\"> c2/2. ]"
        << 1;
    QTest::newRow("two-systems")
        << "[ \\meter<\"4/4\"> \\key<2> d1/4 e f# g | a/2 f# | d/8 e f# g a b c#2 d | e/4 d c#1 b1 | "
           "a/4 g f# e | d/2 d | b0/4 c#1 d e | f#/2 e | d/4 e f# g | a/1 | g/4 f# e d | e/2 a0 | "
           "d1/4 f# a d2 | d2/1 | ]"
        << 2;
    QTest::newRow("chords-and-bass")
        << "{ [ \\meter<\"4/4\"> {c1/2, e, g} {d/4, f, b} {c, e, g} | {c/1, e, g} ], "
           "[ \\clef<\"f\"> \\meter<\"4/4\"> c-1/2 g-1/4 c0/4 | c-1/1 ] }"
        << 1;
    QTest::newRow("grand-staff-rests")
        << "{ [ \\meter<\"3/4\"> \\key<-2> c2/4 d e& | _/2. | \\noteFormat<color=\"green\"> f/8 "
           "\\noteFormat<color=\"red\"> g \\noteFormat<color=\"black\"> a b& c3/4 | d/2. ], "
           "[ \\clef<\"f\"> \\meter<\"3/4\"> \\key<-2> c0/2. | f-1/4 g a | _/2. | b&-1/2. ] }"
        << 1;
    QTest::newRow("ties-across-systems")
        << "[ \\meter<\"4/4\"> c1/2 \\tie(d/2 | d/2) \\tie(e/2 | e/2) \\tie(f/2 | f/2) \\tie(g/2 | g/2) "
           "\\tie(a/2 | a/2) \\tie(b/2 | b/2) \\tie(c2/2 | c2/2) \\tie(d/2 | d/2) \\tie(e/2 | e/2) "
           "\\tie(f/2 | f/2) \\tie(g/2 | g/2) \\tie(a/2 | a/2) \\tie(b/2 | b/2) \\tie(c3/2 | c3/2) "
           "\\tie(b2/2 | b2/2) \\tie(a/2 | a/2) \\tie(g/2 | g/2) \\tie(f/2 | f/2) \\tie(e/2 | e/2) "
           "\\tie(d/2 | d/2) c/1 ]"
        << 2;
}

void TestNotationRender::fixtures()
{
    QFETCH(QString, gmn);
    QFETCH(int, minimumSystems);

    Score score(gmn);
    QVERIFY2(score.ar, qPrintable(score.errorMessage));
    QCOMPARE(score.layoutError, guidoNoErr);
    const double scale = 0.5;  // pixels per engine unit: 5 pixels per millimetre
    const QImage image = score.render(1, scale);
    QCOMPARE(score.lastDrawResult, guidoNoErr);
    const QString file = m_outputDir + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()) +
                         QStringLiteral(".png");
    QVERIFY(image.save(file));

    QVERIFY2(inkInside(image, image.rect()) > 500, "the page is blank");

    // Every note's rectangle in the voice map holds ink of its notehead.
    for (int voice = 1; voice <= 2; ++voice) {
        const Time2GraphicMap map = score.voiceMap(voice, 1, QSizeF(image.size()));
        for (size_t i = 0; i < map.size(); ++i) {
            const FloatRect& r = map[i].second;
            const QRectF rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            const int ink = inkInside(image, rect.adjusted(1, 1, -1, -1));
            QVERIFY2(ink > rect.width() * rect.height() / 8,
                     qPrintable(QStringLiteral("voice %1 event %2 at %3,%4: %5 dark pixels")
                                    .arg(voice).arg(i).arg(rect.left()).arg(rect.top()).arg(ink)));
        }
    }

    // Systems: distinct staff tops in the staff map.
    QSet<int> tops;
    for (const auto& entry : score.staffMap(1))
        tops.insert(qRound(entry.second.top));
    QVERIFY2(tops.size() >= minimumSystems, qPrintable(QString::number(tops.size())));
}

void TestNotationRender::coloredNoteIsDrawnInItsColor()
{
    Score score(QStringLiteral("[ c1/4 \\noteFormat<color=\"red\"> e/4 \\noteFormat<color=\"0x1b7edb\"> g/4 ]"));
    QVERIFY(score.gr);
    const QImage image = score.render(1, 0.5);
    const Time2GraphicMap map = score.voiceMap(1, 1, QSizeF(image.size()));
    QCOMPARE(int(map.size()), 3);
    auto dominant = [&](int index) {
        const FloatRect& r = map[size_t(index)].second;
        long red = 0, green = 0, blue = 0, n = 0;
        const QRect rect = QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top).toAlignedRect();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qGray(p) > 200)
                    continue;
                red += qRed(p);
                green += qGreen(p);
                blue += qBlue(p);
                ++n;
            }
        }
        return n ? QColor(int(red / n), int(green / n), int(blue / n)) : QColor();
    };
    const QColor plain = dominant(0);
    const QColor red = dominant(1);
    const QColor blue = dominant(2);
    QVERIFY(plain.isValid() && red.isValid() && blue.isValid());
    QVERIFY2(plain.red() < 80 && plain.green() < 80 && plain.blue() < 80, qPrintable(plain.name()));
    QVERIFY2(red.red() > 180 && red.green() < 80 && red.blue() < 80, qPrintable(red.name()));
    QVERIFY2(blue.blue() > 160 && blue.red() < 90, qPrintable(blue.name()));
}

void TestNotationRender::scoreColorIsTheDefault()
{
    Score score(QStringLiteral("[ c1/4 e g c2 ]"));
    QVERIFY(score.gr);
    const QImage image = score.render(1, 0.5, QColor(0, 160, 0));
    const Time2GraphicMap map = score.voiceMap(1, 1, QSizeF(image.size()));
    QVERIFY(!map.empty());
    const FloatRect& r = map[0].second;
    const QPoint centre(qRound((r.left + r.right) / 2), qRound((r.top + r.bottom) / 2));
    const QRgb pixel = image.pixel(centre);
    QVERIFY2(qGreen(pixel) > 120 && qRed(pixel) < 60, qPrintable(QColor(pixel).name()));
}

void TestNotationRender::drawRejectsBadRequests()
{
    Score score(QStringLiteral("[ c d e f ]"));
    QVERIFY(score.gr);
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    GSystemQt system(&painter);
    std::unique_ptr<VGDevice> device(system.CreateDisplayDevice());
    GuidoOnDrawDesc desc{score.gr, device.get(), 2, {true, 0, 0, 0, 0}, 0, 0, 0, 100, 100, 0};
    QCOMPARE(GuidoOnDraw(&desc), guidoErrBadParameter);  // no page 2
    desc.page = 1;
    desc.sizex = 0;
    QCOMPARE(GuidoOnDraw(&desc), guidoErrBadParameter);
    desc.sizex = 100;
    desc.handle = nullptr;
    QCOMPARE(GuidoOnDraw(&desc), guidoErrInvalidHandle);
    GSystemQt noPainter(nullptr);
    std::unique_ptr<VGDevice> invalid(noPainter.CreateDisplayDevice());
    desc.handle = score.gr;
    desc.hdc = invalid.get();
    QCOMPARE(GuidoOnDraw(&desc), guidoErrBadParameter);
    desc.hdc = device.get();
    QCOMPARE(GuidoOnDraw(&desc), guidoNoErr);
}

QTEST_MAIN(TestNotationRender)
#include "tst_notationrender.moc"
