// What the engine draws, read back through a recording device: bar lines,
// rests, beams, ties and the joining of staves, in page units.

#include "notationtesthelpers.h"
#include "recordingdevice.h"

#include <QFontMetricsF>
#include <QtTest>

#include <cmath>
#include <map>

using namespace NotationTest;

namespace {

const float kSpace = 24.0f;       // a staff space in page units
const float kStaffLine = 3.12f;   // width of a staff line
// barLines keeps vertical lines at least as wide as the thin bar, and callers call a line thick
// once it is more than a unit wider than that.
const float kThinBar = 3.84f;
const float kThickBar = 12.0f;
const unsigned int kWholeRest = 0xE4E3;
const unsigned int kHalfRest = 0xE4E4;
const unsigned int kQuarterRest = 0xE4E5;

// Inclusive absolute tolerance, half a page unit unless given.
bool near(float a, float b, float tolerance = 0.5f)
{
    return std::fabs(a - b) <= tolerance;
}

bool isHead(const Drawn& d)
{
    return d.kind == Drawn::Symbol && d.symbol >= 0xE0A0 && d.symbol <= 0xE0A4;
}

// A five-line staff as drawn: top and bottom line, left and right end.
struct StaffLines
{
    // top and bottom are the y of the first and fifth line; left and right come from the top line
    // alone.
    float top, bottom, left, right;
};

std::vector<StaffLines> staves(const RecordingDevice& device)
{
    // Keyed by y, so the lines come out sorted from top to bottom, and lines at the same height
    // collapse into one entry holding the last one drawn.
    std::map<float, std::pair<float, float>> lines;  // y -> left, right
    for (const Drawn& d : device.of(Drawn::Line)) {
        // Only exactly horizontal lines of staff-line width, within 0.01, count; thicker and
        // thinner lines are left out.
        if (d.y == d.y2 && near(d.width, kStaffLine, 0.01f))
            lines[d.y] = {d.x, d.x2};
    }
    std::vector<StaffLines> result;
    std::vector<float> ys;
    for (const auto& line : lines)
        ys.push_back(line.first);
    // Five sorted heights spanning four spaces (96 units, within 1) make a staff, e.g. 100, 124,
    // 148, 172, 196; otherwise the window moves on by one, so stray lines are skipped.
    for (size_t i = 0; i + 4 < ys.size();) {
        if (near(ys[i + 4] - ys[i], 4 * kSpace, 1.0f)) {
            result.push_back({ys[i], ys[i + 4], lines[ys[i]].first, lines[ys[i]].second});
            i += 5;
        } else {
            ++i;
        }
    }
    return result;
}

// Bar lines (and the start line) that run from `top` to `bottom`.
std::vector<Drawn> barLines(const RecordingDevice& device, float top, float bottom)
{
    std::vector<Drawn> result;
    for (const Drawn& d : device.verticalLines()) {
        // Thinner vertical lines fall out by width, and lines that stop more than half a unit
        // short of either end fall out by position; min and max accept either drawing direction.
        if (d.width >= kThinBar - 0.01f && near(std::min(d.y, d.y2), top) && near(std::max(d.y, d.y2), bottom))
            result.push_back(d);
    }
    return result;
}

// Lays out the music on a page of the given width and records one drawing of it.
struct Recorded
{
    Score score;
    RecordingDevice device;

    explicit Recorded(const QString& gmn, float pageWidth = 2100)
        : score(gmn, format(pageWidth))
    {
        // When layout failed, nothing is recorded and result keeps its invalid-handle default, so
        // a test's comparison with guidoNoErr fails.
        if (score.gr)
            result = device.record(score.gr);
    }
    GuidoErrCode result = guidoErrInvalidHandle;

    // The returned pointer must outlive this call, so the format is a function-local static
    // overwritten on each call; its values belong to the latest Recorded made.
    static const GuidoPageFormat* format(float width)
    {
        static GuidoPageFormat f;
        // Width as given, height 2970 and four margins of 100.
        f = GuidoPageFormat{width, 2970, 100, 100, 100, 100};
        return &f;
    }
};

} // namespace

class TestNotationDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scoreEndsWithAFinalBar_data();
    void scoreEndsWithAFinalBar();
    void wholeBarRestIsCentred_data();
    void wholeBarRestIsCentred();
    void restSharingItsBarKeepsItsPlace_data();
    void restSharingItsBarKeepsItsPlace();
    void beamKeepsItsColour_data();
    void beamKeepsItsColour();
    void tieIntoNextSystemIsDrawnOnBothSides();
    void stavesAreJoined_data();
    void stavesAreJoined();
};

void TestNotationDrawing::initTestCase()
{
    QVERIFY2(installMusicFont(), "the music font is missing: run scripts/fetch-font.sh");
}

void TestNotationDrawing::scoreEndsWithAFinalBar_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QString>("ending");  // widths of the last bar lines, left to right

    QTest::newRow("no bar written") << "[ \\meter<\"4/4\"> c1/4 d e f | g/1 ]" << "thin thick";
    QTest::newRow("bar written at the end") << "[ c1/4 d e f | g/1 | ]" << "thin thick";
    QTest::newRow("final bar written") << "[ c1/4 d e f \\endBar ]" << "thin thick";
    QTest::newRow("double bar written") << "[ c1/4 d e f | g/1 \\doubleBar ]" << "thin thin";
    QTest::newRow("two staves") << "{ [ c2/4 d e f ], [ \\clef<\"f\"> c0/1 ] }" << "thin thick";
    QTest::newRow("voices of unequal length")
        << "{ [ c2/4 d e f | g/1 ], [ \\clef<\"f\"> c0/1 ] }" << "thin thick";
}

void TestNotationDrawing::scoreEndsWithAFinalBar()
{
    QFETCH(QString, gmn);
    QFETCH(QString, ending);

    Recorded r(gmn);
    QCOMPARE(r.result, guidoNoErr);
    const std::vector<StaffLines> lines = staves(r.device);
    QVERIFY(!lines.empty());
    // Bar lines right of the rightmost notehead make up the ending; those before it are inner bar
    // lines.
    float lastHead = 0;
    for (const Drawn& d : r.device.drawn) {
        if (isHead(d))
            lastHead = std::max(lastHead, d.x);
    }
    QStringList found;
    std::vector<Drawn> after;
    // Only lines running from the first staff's top to the last staff's bottom count, so with two
    // staves the ending must join them.
    for (const Drawn& d : barLines(r.device, lines.front().top, lines.back().bottom)) {
        if (d.x > lastHead) {
            after.push_back(d);
            found << (d.width > kThinBar + 1 ? QStringLiteral("thick") : QStringLiteral("thin"));
        }
    }
    QCOMPARE(found.join(QLatin1Char(' ')), ending);
    // the last line closes the staves
    const Drawn& last = after.back();
    // The check treats x as the stroke's centre, so x plus half the width is its right edge, which
    // must meet the end of the staff lines within one unit.
    QVERIFY2(near(last.x + last.width / 2, lines.front().right, 1.0f),
             qPrintable(QStringLiteral("bar ends at %1, staff at %2").arg(last.x + last.width / 2).arg(lines.front().right)));
    // A final bar ends on the 12-unit thick line; a double bar ends on a thin one and skips this.
    if (ending == QLatin1String("thin thick"))
        QVERIFY(near(last.width, kThickBar, 0.01f));
    // Every staff must end where the first one does.
    for (const StaffLines& staff : lines)
        QVERIFY(near(staff.right, lines.front().right));
    // Any polygon fails this check, so the single-staff rows draw no beams or ties either.
    if (lines.size() == 1)
        QVERIFY2(r.device.of(Drawn::Polygon).empty(), "a single staff has no brace");
}

void TestNotationDrawing::wholeBarRestIsCentred_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("staff");  // of the rest, from 0

    QTest::newRow("4/4, whole rest") << "[ \\meter<\"4/4\"> c1/4 d e f | _/1 | g/2 a/8 b c2 d ]" << 0;
    QTest::newRow("3/4, dotted half written") << "[ \\meter<\"3/4\"> c1/4 d e | _/2. | g/2. ]" << 0;
    QTest::newRow("last bar") << "[ \\meter<\"4/4\"> c1/8 d e f g a b c2 | _/1 ]" << 0;
    QTest::newRow("lower staff under short notes")
        << "{ [ \\meter<\"2/4\"> c2/4 d | e/16 f g a b c3 d e | f/2 ], "
           "[ \\clef<\"f\"> \\meter<\"2/4\"> c0/2 | _/2 | c0/2 ] }"
        << 1;
}

void TestNotationDrawing::wholeBarRestIsCentred()
{
    QFETCH(QString, gmn);
    QFETCH(int, staff);

    Recorded r(gmn);
    QCOMPARE(r.result, guidoNoErr);
    const std::vector<StaffLines> lines = staves(r.device);
    QVERIFY(int(lines.size()) > staff);
    const StaffLines& own = lines[size_t(staff)];
    // Exactly one whole-rest glyph must be drawn, also for the dotted half written in 3/4.
    const std::vector<Drawn> rests = r.device.symbols(kWholeRest);
    QCOMPARE(int(rests.size()), 1);
    const Drawn& rest = rests.front();

    // The glyph is measured with the same font at four spaces, 96 pixels, to compare with the
    // drawn page units.
    QFont font(QStringLiteral("Guido2"));
    font.setPixelSize(int(4 * kSpace));
    const QRectF glyph = QFontMetricsF(font).boundingRect(QChar(kWholeRest));
    // A box narrower than half a space fails here rather than giving a centre to test against.
    QVERIFY(glyph.width() > kSpace / 2);
    // The glyph's ink centre is its drawing origin plus the box's centre.
    const float centre = rest.x + float(glyph.center().x());

    float left = -1e9f, right = 1e9f;
    // The nearest bar line on each side of the centre gives the inner edges: lines at 500 and 900,
    // 3.84 wide, give 501.92 and 898.08, so the rest's centre must lie within 1.5 of 700.
    for (const Drawn& bar : barLines(r.device, lines.front().top, lines.back().bottom)) {
        if (bar.x < centre)
            left = std::max(left, bar.x + bar.width / 2);
        else
            right = std::min(right, bar.x - bar.width / 2);
    }
    // Sentinels still in place mean no bar line was found on one side.
    QVERIFY2(left > -1e9f && right < 1e9f, "the rest is not between two bar lines");
    QVERIFY2(near(centre, (left + right) / 2, 1.5f),
             qPrintable(QStringLiteral("rest centre %1, bar %2..%3").arg(centre).arg(left).arg(right)));
    // hangs from the fourth line
    QVERIFY2(near(rest.y, own.top + kSpace), qPrintable(QStringLiteral("%1 %2").arg(rest.y).arg(own.top)));
}

void TestNotationDrawing::restSharingItsBarKeepsItsPlace_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QString>("withNote");  // the same with a note in place of the rest
    QTest::addColumn<uint>("glyph");

    QTest::newRow("half rest before a note")
        << "[ \\meter<\"4/4\"> c1/4 d e f | _/2 g/2 ]" << "[ \\meter<\"4/4\"> c1/4 d e f | a/2 g/2 ]"
        << uint(kHalfRest);
    QTest::newRow("half rest after a note")
        << "[ \\meter<\"4/4\"> c1/4 d e f | g/2 _/2 ]" << "[ \\meter<\"4/4\"> c1/4 d e f | g/2 a/2 ]"
        << uint(kHalfRest);
    QTest::newRow("short bar of a longer meter")
        << "[ \\meter<\"4/4\"> _/4 | c1/1 ]" << "[ \\meter<\"4/4\"> a1/4 | c1/1 ]" << uint(kQuarterRest);
    QTest::newRow("no meter, quarter alone") << "[ c1/4 | _/4 | d/4 ]" << "[ c1/4 | a1/4 | d/4 ]"
                                             << uint(kQuarterRest);
}

void TestNotationDrawing::restSharingItsBarKeepsItsPlace()
{
    QFETCH(QString, gmn);
    QFETCH(QString, withNote);
    QFETCH(uint, glyph);

    Recorded r(gmn);
    QCOMPARE(r.result, guidoNoErr);
    // The rest must not be drawn as a whole-bar rest once it shares its bar or its bar is short.
    QVERIFY(r.device.symbols(kWholeRest).empty());
    const std::vector<Drawn> rests = r.device.symbols(glyph);
    QCOMPARE(int(rests.size()), 1);
    // The same music with a note in place of the rest is laid out separately for comparison.
    Recorded note(withNote);
    QCOMPARE(note.result, guidoNoErr);
    bool inItsColumn = false;
    // Some notehead there must stand within half a unit of the rest's x, so the rest keeps the
    // column a note would take.
    for (const Drawn& d : note.device.drawn)
        inItsColumn = inItsColumn || (isHead(d) && near(d.x, rests.front().x));
    QVERIFY2(inItsColumn, qPrintable(QString::number(rests.front().x)));
}

void TestNotationDrawing::beamKeepsItsColour_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QColor>("graded");

    QTest::newRow("first note")
        << "[ \\meter<\"2/4\"> \\noteFormat<color=\"red\"> c2/8 \\noteFormat<color=\"black\"> d e f ]"
        << QColor(Qt::red);
    QTest::newRow("middle note")
        << "[ \\meter<\"2/4\"> c2/8 \\noteFormat<color=\"green\"> d \\noteFormat<color=\"black\"> e f ]"
        << QColor(0, 128, 0);
    QTest::newRow("every note") << "[ \\meter<\"2/4\"> \\noteFormat<color=\"green\"> c2/16 d e f g/4 ]"
                                << QColor(0, 128, 0);
    QTest::newRow("with a second beam")
        << "[ \\meter<\"2/4\"> c2/8 \\noteFormat<color=\"red\"> d/16 \\noteFormat<color=\"black\"> e/16 f/4 ]"
        << QColor(Qt::red);
}

void TestNotationDrawing::beamKeepsItsColour()
{
    QFETCH(QString, gmn);
    QFETCH(QColor, graded);

    Score score(gmn);
    QVERIFY(score.gr);
    RecordingDevice device;
    // A colour that is neither black nor any row's colour, set before drawing, marks whatever the
    // engine draws without a colour of its own.
    const VGColor scoreColour(10, 20, 30);
    device.SelectPenColor(scoreColour);
    device.SelectFillColor(scoreColour);
    device.SetFontColor(scoreColour);
    QCOMPARE(device.record(score.gr), guidoNoErr);

    const VGColor gradedColour(uchar(graded.red()), uchar(graded.green()), uchar(graded.blue()));
    bool gradedHead = false;
    // At least one head in the graded colour shows that the colour reached the device.
    for (const Drawn& d : device.drawn)
        gradedHead = gradedHead || (isHead(d) && d.color == gradedColour);
    QVERIFY2(gradedHead, "no note is drawn in the grading colour");

    // Every polygon, the beams in these rows, must stay in the score colour whichever note was
    // coloured.
    const std::vector<Drawn> beams = device.of(Drawn::Polygon);
    QVERIFY(!beams.empty());
    for (const Drawn& beam : beams)
        QVERIFY2(beam.color == scoreColour, qPrintable(QStringLiteral("beam at %1 drawn in %2,%3,%4")
                                                            .arg(beam.x).arg(beam.color.red)
                                                            .arg(beam.color.green).arg(beam.color.blue)));
}

void TestNotationDrawing::tieIntoNextSystemIsDrawnOnBothSides()
{
    // every bar line is crossed by a tie, so every system break is too
    Recorded r(QStringLiteral("[ \\meter<\"4/4\"> c1/2 \\tie(d/2 | d/2) \\tie(e/2 | e/2) \\tie(f/2 | f/2) "
                              "\\tie(g/2 | g/2) \\tie(a/2 | a/2) \\tie(b/2 | b/2) c2/2 ]"),
               700);
    QCOMPARE(r.result, guidoNoErr);
    // The 700-unit page forces line breaks; the staff finder must see at least two systems.
    const std::vector<StaffLines> systems = staves(r.device);
    QVERIFY2(systems.size() >= 2, qPrintable(QString::number(systems.size())));

    // An item belongs to a system when its y lies within three spaces (72 units) above its top
    // line or below its bottom line.
    auto inSystem = [&](const Drawn& d, const StaffLines& s) {
        return d.y >= s.top - 3 * kSpace && d.y <= s.bottom + 3 * kSpace;
    };
    for (size_t k = 0; k + 1 < systems.size(); ++k) {
        const StaffLines& before = systems[k];
        const StaffLines& after = systems[k + 1];
        // The rightmost head of the earlier system and the leftmost head of the later one bound
        // the ties across the break.
        float lastHead = -1e9f, firstHead = 1e9f;
        for (const Drawn& d : r.device.drawn) {
            if (!isHead(d))
                continue;
            if (inSystem(d, before))
                lastHead = std::max(lastHead, d.x);
            if (inSystem(d, after))
                firstHead = std::min(firstHead, d.x);
        }
        bool leaving = false, arriving = false;
        for (const Drawn& tie : r.device.of(Drawn::Polygon)) {
            const float length = tie.x2 - tie.x;
            // A leaving tie starts right of the last head, ends inside the last space before the
            // staff's end and is at least 1.5 spaces (36 units) long.
            if (inSystem(tie, before) && tie.x > lastHead && tie.x2 > before.right - kSpace &&
                tie.x2 <= before.right && length >= 1.5f * kSpace)
                leaving = true;
            // An arriving tie ends within one space before the first head and has the same minimum
            // length.
            if (inSystem(tie, after) && tie.x2 < firstHead && tie.x2 > firstHead - kSpace &&
                length >= 1.5f * kSpace)
                arriving = true;
        }
        QVERIFY2(leaving, qPrintable(QStringLiteral("no tie leaves system %1").arg(k + 1)));
        QVERIFY2(arriving, qPrintable(QStringLiteral("no tie arrives in system %1").arg(k + 2)));
    }
}

void TestNotationDrawing::stavesAreJoined_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<float>("pageWidth");

    QTest::newRow("one system")
        << "{ [ \\meter<\"4/4\"> c2/4 d e f | g/1 ], [ \\clef<\"f\"> \\meter<\"4/4\"> c0/2 g-1/2 | c0/1 ] }"
        << 2100.0f;
    QTest::newRow("two systems")
        << "{ [ \\meter<\"4/4\"> c2/4 d e f | g/1 | a/2 g | f/1 | e/4 d c d | c/1 ], "
           "[ \\clef<\"f\"> \\meter<\"4/4\"> c0/2 g-1/2 | c0/1 | f/1 | d/1 | g-1/1 | c0/1 ] }"
        << 900.0f;
}

void TestNotationDrawing::stavesAreJoined()
{
    QFETCH(QString, gmn);
    QFETCH(float, pageWidth);

    Recorded r(gmn, pageWidth);
    QCOMPARE(r.result, guidoNoErr);
    const std::vector<StaffLines> lines = staves(r.device);
    // Each system holds two staves, so the staff count must be even and pairs are taken in order
    // from the top.
    QVERIFY(lines.size() >= 2 && lines.size() % 2 == 0);
    const std::vector<Drawn> polygons = r.device.of(Drawn::Polygon);
    for (size_t s = 0; s < lines.size(); s += 2) {
        const StaffLines& upper = lines[s];
        const StaffLines& lower = lines[s + 1];
        QVERIFY(near(upper.left, lower.left));
        // Bar lines that join the pair run from the upper staff's top to the lower staff's bottom.
        const std::vector<Drawn> joined = barLines(r.device, upper.top, lower.bottom);
        // the start line, and the bar lines up to the end
        QVERIFY2(joined.size() >= 2, qPrintable(QString::number(joined.size())));
        // The first joined line's left edge meets the staff start and the last one's right edge
        // the staff end, within one unit.
        QVERIFY(near(joined.front().x - joined.front().width / 2, upper.left, 1.0f));
        QVERIFY(near(joined.back().x + joined.back().width / 2, upper.right, 1.0f));
        // no bar line stops at the gap between the staves
        QVERIFY(barLines(r.device, upper.top, upper.bottom).empty());
        QVERIFY(barLines(r.device, lower.top, lower.bottom).empty());

        bool brace = false;
        for (const Drawn& p : polygons) {
            // A brace ends within one space left of the staves, is wider than half a space and
            // reaches from the upper top to the lower bottom within one unit.
            brace = brace || (p.x2 < upper.left && p.x2 > upper.left - kSpace && p.x2 - p.x > kSpace / 2 &&
                              near(p.y, upper.top, 1.0f) && near(p.y2, lower.bottom, 1.0f));
        }
        QVERIFY2(brace, qPrintable(QStringLiteral("no brace left of the staves at %1").arg(upper.top)));
    }
}

QTEST_MAIN(TestNotationDrawing)
#include "tst_notationdrawing.moc"
