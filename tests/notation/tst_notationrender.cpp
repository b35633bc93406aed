// Rendered fixtures: pages drawn through the Qt drawing device into PNG
// images under the build directory, for a person to look at; the checks make
// sure each is music and not a blank page.

#include "notationtesthelpers.h"
#include "recordingdevice.h"

#include <QDir>
#include <QSet>
#include <QFontMetricsF>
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
    void tieAcrossABarLineReachesItsNote_data();
    void tieAcrossABarLineReachesItsNote();
    void linesAtTheFontsEngravingDefaults();
    void musicStandsClearOfTheSignatures_data();
    void musicStandsClearOfTheSignatures();

private:
    // Directory the PNG images are written to, set in initTestCase.
    QString m_outputDir;
};

void TestNotationRender::initTestCase()
{
    QVERIFY2(installMusicFont(), "the music font is missing: run scripts/fetch-font.sh");
    // Images go under the build directory when this environment variable is set, and under the
    // system temporary directory otherwise.
    const QByteArray build = qgetenv("ARVOLIN_BUILD_DIR");
    m_outputDir = (build.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(build)) +
                  QStringLiteral("/notation-fixtures");
    // mkpath also succeeds when the directory already exists, so runs can repeat.
    QVERIFY(QDir().mkpath(m_outputDir));
}

void TestNotationRender::fixtures_data()
{
    QTest::addColumn<QString>("gmn");
    // The least number of distinct staff tops the first page must show.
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
    // The parser's message is printed when parsing fails.
    QVERIFY2(score.ar, qPrintable(score.errorMessage));
    QCOMPARE(score.layoutError, guidoNoErr);
    const double scale = 0.5;  // pixels per engine unit: 5 pixels per millimetre
    const QImage image = score.render(1, scale);
    // The drawing's own result is checked apart from the image.
    QCOMPARE(score.lastDrawResult, guidoNoErr);
    // The data tag names the image, so each row writes its own file.
    const QString file = m_outputDir + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()) +
                         QStringLiteral(".png");
    QVERIFY(image.save(file));

    // More than 500 dark pixels over the whole page tell music from a blank page.
    QVERIFY2(inkInside(image, image.rect()) > 500, "the page is blank");

    // Every note's rectangle in the voice map holds ink of its notehead.
    for (int voice = 1; voice <= 2; ++voice) {
        // The map is scaled to the image size, so its rectangles are in image pixels.
        const Time2GraphicMap map = score.voiceMap(voice, 1, QSizeF(image.size()));
        for (size_t i = 0; i < map.size(); ++i) {
            const FloatRect& r = map[i].second;
            const QRectF rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            // Trimming a pixel from each side keeps the count to ink inside the box.
            const int ink = inkInside(image, rect.adjusted(1, 1, -1, -1));
            // At least an eighth of the untrimmed area must be dark: a 20 × 30 box needs more than
            // 75 dark pixels among its 18 × 28 trimmed ones.
            QVERIFY2(ink > rect.width() * rect.height() / 8,
                     qPrintable(QStringLiteral("voice %1 event %2 at %3,%4: %5 dark pixels")
                                    .arg(voice).arg(i).arg(rect.left()).arg(rect.top()).arg(ink)));
        }
    }

    // Systems: distinct staff tops in the staff map.
    QSet<int> tops;
    // Rounding the tops merges staff entries whose tops differ by a fraction of a pixel.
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
    // One event per note, in order: plain, red, then the hex colour.
    QCOMPARE(int(map.size()), 3);
    // Averages the colour of the pixels with grey level 200 or below inside the event's box; an
    // invalid colour means there was no such pixel.
    auto dominant = [&](int index) {
        const FloatRect& r = map[size_t(index)].second;
        long red = 0, green = 0, blue = 0, n = 0;
        const QRect rect = QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top).toAlignedRect();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Paper and pale fringes are left out so they do not lighten the average.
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
    // The note without a colour of its own stays dark, each channel below 80.
    QVERIFY2(plain.red() < 80 && plain.green() < 80 && plain.blue() < 80, qPrintable(plain.name()));
    QVERIFY2(red.red() > 180 && red.green() < 80 && red.blue() < 80, qPrintable(red.name()));
    QVERIFY2(blue.blue() > 160 && blue.red() < 90, qPrintable(blue.name()));
}

void TestNotationRender::scoreColorIsTheDefault()
{
    Score score(QStringLiteral("[ c1/4 e g c2 ]"));
    QVERIFY(score.gr);
    // The third argument sets the score's colour; no note here has one of its own.
    const QImage image = score.render(1, 0.5, QColor(0, 160, 0));
    const Time2GraphicMap map = score.voiceMap(1, 1, QSizeF(image.size()));
    QVERIFY(!map.empty());
    const FloatRect& r = map[0].second;
    // The pixel at the centre of the first note's box must come out green.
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
    // Page 2 of this score is the first bad request; each step below spoils one field, checks the
    // result, then restores it, so each call fails for one reason only.
    GuidoOnDrawDesc desc{score.gr, device.get(), 2, {true, 0, 0, 0, 0}, 0, 0, 0, 100, 100, 0};
    QCOMPARE(GuidoOnDraw(&desc), guidoErrBadParameter);  // no page 2
    desc.page = 1;
    // A zero width is refused.
    desc.sizex = 0;
    QCOMPARE(GuidoOnDraw(&desc), guidoErrBadParameter);
    desc.sizex = 100;
    desc.handle = nullptr;
    QCOMPARE(GuidoOnDraw(&desc), guidoErrInvalidHandle);
    // A device created without a painter is refused as well.
    GSystemQt noPainter(nullptr);
    std::unique_ptr<VGDevice> invalid(noPainter.CreateDisplayDevice());
    desc.handle = score.gr;
    desc.hdc = invalid.get();
    QCOMPARE(GuidoOnDraw(&desc), guidoErrBadParameter);
    desc.hdc = device.get();
    // With every field restored, the same description draws.
    QCOMPARE(GuidoOnDraw(&desc), guidoNoErr);
}

namespace {

// The music font's engraving defaults (Bravura's metadata, in staff spaces);
// a staff space is 24 page units.
const float kSpace = 24.0f;
// These come to 3.12, 2.88 and 2.4 page units; the checks below compare widths against these
// products.
const float kStaffLineThickness = 0.13f * kSpace;
const float kStemThickness = 0.12f * kSpace;
const float kTieEndpointThickness = 0.1f * kSpace;

bool isNoteHead(const Drawn& d)
{
    return d.kind == Drawn::Symbol && d.symbol >= 0xE0A0 && d.symbol <= 0xE0A4;
}

} // namespace

void TestNotationRender::tieAcrossABarLineReachesItsNote_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::newRow("half notes") << "[ \\meter<\"4/4\"> c1/2 \\tie(d/2 | d/2) e/2 | f/1 ]";
    QTest::newRow("quarter into a half") << "[ \\meter<\"3/4\"> c1/4 e \\tie(g | g/2) e/4 ]";
    QTest::newRow("after a key change") << "[ \\meter<\"2/4\"> \\key<2> a1/4 \\tie(f#/4 | f#/4) d/4 ]";
    QTest::newRow("percussion, dotted") << "[ \\staffFormat<\"1-line\"> \\clef<\"\"> \\meter<\"3/4\"> a1/4 a1/8 "
                                           "\\tie( a1/4. | a1/4 ) a1/2 ]";
    QTest::newRow("percussion after a rest") << "[ \\staffFormat<\"1-line\"> \\clef<\"\"> \\meter<\"4/4\"> _/2 "
                                                "\\tie( a1/2 | a1/2 ) a1/4 _/4 | a1/1 ]";
    QTest::newRow("dotted halves") << "[ \\meter<\"3/4\"> \\tie( c1/2. | c1/2. ) ]";
}

// The tie runs from just after the first head over the bar line to just
// before the second head.
void TestNotationRender::tieAcrossABarLineReachesItsNote()
{
    QFETCH(QString, gmn);
    Score score(gmn);
    QVERIFY(score.gr);
    RecordingDevice device;
    QCOMPARE(device.record(score.gr), guidoNoErr);

    // Every row must draw exactly one polygon, the tie.
    std::vector<Drawn> ties = device.of(Drawn::Polygon);
    QCOMPARE(int(ties.size()), 1);
    const Drawn& tie = ties.front();
    std::vector<float> heads;
    for (const Drawn& d : device.drawn) {
        if (isNoteHead(d))
            heads.push_back(d.x);
    }
    std::sort(heads.begin(), heads.end());
    // The tied heads are the ones left and right of the tie.
    float before = -1e9f, after = 1e9f;
    for (float x : heads) {
        if (x < tie.x)
            before = std::max(before, x);
        if (x > tie.x)
            after = std::min(after, x);
    }
    float bar = 0;
    // A vertical line strictly between the two heads is the bar line; if several lie there, the
    // last one drawn is kept.
    for (const Drawn& line : device.verticalLines()) {
        if (line.x > before && line.x < after)
            bar = line.x;
    }
    QVERIFY2(bar > 0, "the tie crosses no bar line");
    // The end must pass the bar line by more than half a space (12 units).
    QVERIFY2(tie.x2 > bar + 0.5f * kSpace,
             qPrintable(QStringLiteral("the tie ends at %1, the bar line is at %2").arg(tie.x2).arg(bar)));
    // It must also stop within half a space before the second head's x.
    QVERIFY2(tie.x2 <= after && tie.x2 >= after - 0.5f * kSpace,
             qPrintable(QStringLiteral("the tie ends at %1, its note's head at %2").arg(tie.x2).arg(after)));
    // The start lies 0.9 to 1.8 spaces after the first head's x: a head at 300 needs a start
    // between 321.6 and 343.2.
    QVERIFY2(tie.x >= before + 0.9f * kSpace && tie.x <= before + 1.8f * kSpace,
             qPrintable(QStringLiteral("the tie starts at %1, its note's head at %2").arg(tie.x).arg(before)));

    // Its ends keep the font's end thickness, so they show where they reach.
    for (float end : {tie.x, tie.x2}) {
        float top = 1e9f, bottom = -1e9f;
        for (size_t i = 0; i < tie.xs.size(); ++i) {
            // Outline points at this end's x, within 0.01, give the end's vertical extent, which
            // must reach the 2.4-unit end thickness.
            if (std::fabs(tie.xs[i] - end) < 0.01f) {
                top = std::min(top, tie.ys[i]);
                bottom = std::max(bottom, tie.ys[i]);
            }
        }
        QVERIFY2(bottom - top >= kTieEndpointThickness - 0.01f,
                 qPrintable(QStringLiteral("the tie is %1 thick at %2").arg(bottom - top).arg(end)));
    }
}

void TestNotationRender::linesAtTheFontsEngravingDefaults()
{
    Score score(QStringLiteral("[ \\meter<\"4/4\"> c1/4 d e f | g/2 c2/2 ]"));
    QVERIFY(score.gr);
    RecordingDevice device;
    QCOMPARE(device.record(score.gr), guidoNoErr);

    int staffLines = 0;
    for (const Drawn& d : device.of(Drawn::Line)) {
        // Horizontal lines longer than ten spaces (240 units) are counted as staff lines; shorter
        // ones drop out.
        if (d.y == d.y2 && d.x2 - d.x > 10 * kSpace) {
            ++staffLines;
            // Exact float comparison: the width must equal the product itself.
            QCOMPARE(d.width, kStaffLineThickness);
        }
    }
    QCOMPARE(staffLines, 5);

    // Stems: the vertical lines of about three and a half spaces.
    int stems = 0;
    for (const Drawn& d : device.verticalLines()) {
        // 3.5 spaces is 84 units; lengths within 6 of it count as stems.
        if (std::fabs(std::fabs(d.y2 - d.y) - 3.5f * kSpace) < 0.25f * kSpace) {
            ++stems;
            QCOMPARE(d.width, kStemThickness);
        }
    }
    // One stem for each of the six notes.
    QCOMPARE(stems, 6);

    // Drawn in full ink: at about a pixel and a half every stem is black
    // and of one width wherever it falls, not grey, nor one pixel here and
    // two there.
    for (double scale : {0.5, 0.55, 0.61}) {
        const QImage image = score.render(1, scale);
        QSet<int> widths;
        for (const Drawn& d : device.verticalLines()) {
            if (std::fabs(std::fabs(d.y2 - d.y) - 3.5f * kSpace) >= 0.25f * kSpace)
                continue;
            // The stem's middle row in image pixels.
            const int y = qRound((d.y + d.y2) / 2 * scale);
            int darkest = 255;
            int width = 0;
            // Seven pixels centred on the stem's x: those with grey under 96 make up its width,
            // and the darkest must be under 40.
            for (int x = int(d.x * scale) - 3; x <= int(d.x * scale) + 3; ++x) {
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
                width += qGray(image.pixel(x, y)) < 96;
            }
            QVERIFY2(darkest < 40, qPrintable(QStringLiteral("stem at %1: grey %2").arg(d.x).arg(darkest)));
            widths.insert(width);
        }
        // At each scale all stems share one width, wherever they fall on the pixel grid.
        QCOMPARE(widths.size(), 1);
    }
}

void TestNotationRender::musicStandsClearOfTheSignatures_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::newRow("time signature") << "[ \\meter<\"4/4\"> c1/4 d e f ]";
    QTest::newRow("key and time signature") << "[ \\key<-3> \\meter<\"3/4\"> c1/4 d e& ]";
    QTest::newRow("clef alone") << "[ \\clef<\"f\"> c0/4 d e f ]";
    QTest::newRow("percussion") << "[ \\staffFormat<\"1-line\"> \\clef<\"\"> \\meter<\"2/4\"> _/4 a1/4 ]";
    QTest::newRow("time signature at a bar") << "[ \\meter<\"2/4\"> c1/4 d | \\meter<\"3/4\"> e/4 f g ]";
}

// Every note or rest stands at least one and a half staff spaces clear of
// the ink of a clef, key or time signature before it.
void TestNotationRender::musicStandsClearOfTheSignatures()
{
    QFETCH(QString, gmn);
    Score score(gmn);
    QVERIFY(score.gr);
    RecordingDevice device;
    QCOMPARE(device.record(score.gr), guidoNoErr);

    QFont font(QStringLiteral("Guido2"));
    // Glyph boxes are measured at four spaces, 96 pixels, to compare with the drawn page units.
    font.setPixelSize(int(4 * kSpace));
    const QFontMetricsF metrics(font);
    // Glyph ranges treated as signature ink, and below as notes or rests.
    auto isSignature = [](unsigned int glyph) {
        return (glyph >= 0xE050 && glyph <= 0xE07F)     // clefs
               || (glyph >= 0xE080 && glyph <= 0xE09F)  // time signatures
               || (glyph >= 0xE260 && glyph <= 0xE264); // accidentals of a key
    };
    auto isMusic = [](unsigned int glyph) {
        return (glyph >= 0xE0A0 && glyph <= 0xE0A4) || (glyph >= 0xE4E3 && glyph <= 0xE4E8);
    };
    std::vector<Drawn> symbols = device.of(Drawn::Symbol);
    int checked = 0;
    for (const Drawn& signature : symbols) {
        if (!isSignature(signature.symbol))
            continue;
        // The right edge of the signature's ink is its origin plus the box's right side.
        const float right = signature.x + float(metrics.boundingRect(QChar(signature.symbol)).right());
        float next = 1e9f;
        // Left ink edge of the nearest note or rest whose origin lies right of the signature.
        for (const Drawn& d : symbols) {
            if (isMusic(d.symbol) && d.x > signature.x)
                next = std::min(next, d.x + float(metrics.boundingRect(QChar(d.symbol)).left()));
        }
        // A signature with no music after it is not checked.
        if (next == 1e9f)
            continue;
        ++checked;
        // The gap must be at least 1.5 spaces, 36 units: a signature ending at 200 needs the music
        // to begin at 236 or later.
        QVERIFY2(next - right >= 1.5f * kSpace,
                 qPrintable(QStringLiteral("glyph %1 ends at %2, the music begins at %3")
                                .arg(signature.symbol, 0, 16).arg(right).arg(next)));
    }
    // At least one signature must have been checked, so a drawing without such glyphs cannot pass.
    QVERIFY(checked > 0);
}

QTEST_MAIN(TestNotationRender)
#include "tst_notationrender.moc"
