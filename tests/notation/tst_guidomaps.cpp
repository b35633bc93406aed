// Voice and staff maps, the pairing of voice-map entries with the walk,
// page formats and sizes, and layout failures.

#include "grmusic.h"
#include "notationtesthelpers.h"

#include <QtTest>

using namespace NotationTest;

namespace {

// Pitch-class names by semitone from c, indexed by (row + accidentals) mod 12 in PairingBrowser.
// Only sharp spellings appear, so a flat prints as the sharp below it, for example e& as d#.
const char* const kNames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

// What the score does with the engine: one entry per voice-map entry, then a
// walk that fills pitch and octave entry by entry (ties make continuations
// silent).
struct Entry
{
    // Time segment of the voice-map entry, as segmentString prints it.
    QString segment;
    // Stays "-" for entries the walk never reaches, for rests and for tied continuations.
    QString pitch = QStringLiteral("-");
};

class PairingBrowser : public TimeUnwrap
{
public:
    // Keeps a reference to entries, which must outlive the browser. Entries are filled from index
    // 0 in walk order.
    explicit PairingBrowser(QVector<Entry>& entries) : m_entries(entries) {}

    // Counts notes that arrive after every entry is used. The test requires 0, so the walk must
    // never yield more notes than the map has entries.
    int overflow = 0;

    // A tie event comes just before each bound note, so the flag covers only the next Note call.
    void Event(const ARMusicalObject*, EventType type) override
    {
        if (type == kTie)
            m_tie = true;
    }
    // A rest uses up one entry. A rest past the last entry is dropped and is not counted in
    // overflow.
    void Rest(const ARMusicalObject*) override
    {
        if (m_count < m_entries.size())
            m_entries[m_count++].pitch = QStringLiteral("-");
    }
    void Note(const ARMusicalObject* object) override
    {
        auto note = dynamic_cast<const ARNote*>(object);
        // Empty events have no voice-map entry, so they are skipped without using one, and so is
        // any object that is not an ARNote.
        if (!note || note->getName() == ARNoteName::empty)
            return;
        if (m_count >= m_entries.size()) {
            ++overflow;
            return;
        }
        int row = -1;
        // Looks up the semitone of the name. A name outside kNames leaves row at -1, and the entry
        // then prints "-".
        for (int i = 0; i < 12; ++i) {
            if (note->getName() == kNames[i])
                row = i;
        }
        // The double modulo keeps flats in 0..11: b&0 gives (11 - 1) = 10, printed as a#0.
        int pitch = row < 0 ? -1 : ((row + note->getAccidentals()) % 12 + 12) % 12;
        // The first tied note remembers its pitch and prints. A later tied note of the same pitch
        // prints "-" as a silent continuation, and a different pitch clears the memory and prints.
        // In \tie(d d/8), the first d prints d1 and the second prints "-".
        if (m_tie) {
            if (m_remembered < 0)
                m_remembered = pitch;
            else if (m_remembered == pitch)
                pitch = -1;
            else
                m_remembered = -1;
            m_tie = false;
        } else {
            // Any untied note ends a tie chain.
            m_remembered = -1;
        }
        // The octave is the note's own, after carrying, for example c2 in the row that crosses a
        // bar.
        m_entries[m_count++].pitch =
            pitch < 0 ? QStringLiteral("-") : QString::fromLatin1(kNames[pitch]) + QString::number(note->getOctave());
    }

private:
    QVector<Entry>& m_entries;
    // Index of the next entry to fill; Rest and Note both advance it.
    int m_count = 0;
    bool m_tie = false;
    // Pitch class of the first note in the current tie chain, or -1 when there is none.
    int m_remembered = -1;
};

// Lists the time segments of a map in map order, for comparison with the expected rows.
QStringList segments(const Time2GraphicMap& map)
{
    QStringList result;
    for (const auto& entry : map)
        result << segmentString(entry.first);
    return result;
}

QRectF toRect(const FloatRect& r)
{
    // FloatRect holds edges, so the corners are built from left/top and right/bottom.
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

} // namespace

class TestGuidoMaps : public QObject
{
    Q_OBJECT

private slots:
    void voiceMap_data();
    void voiceMap();
    void pairingWithTheWalk_data();
    void pairingWithTheWalk();
    void staffMapBands_data();
    void staffMapBands();
    void mapsScaleWithTheRequestedSize();
    void mapErrors();
    void pagesOfALongScore();
    void pageFormatAndResize();
    void layoutErrors_data();
    void layoutErrors();
    void noClefMeansNoClef();
    void keysBeyondSevenAreClamped_data();
    void keysBeyondSevenAreClamped();
};

void TestGuidoMaps::voiceMap_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("voice");
    QTest::addColumn<QStringList>("expected");

    // A rest gets an entry of its own: _ takes 1/2-3/4.
    QTest::newRow("notes and a rest") << "[c d _ e]" << 1
                                      << QStringList{"0/1-1/4", "1/4-1/2", "1/2-3/4", "3/4-1/1"};
    QTest::newRow("chord: one entry per note at its start")
        << "[{c/2, e, g} d/4]" << 1 << QStringList{"0/1-1/2", "0/1-1/2", "0/1-1/2", "1/2-3/4"};
    // The empty event still takes its quarter, so d starts at 1/2, but the empty event has no
    // entry.
    QTest::newRow("empty events have none") << "[c empty d]" << 1 << QStringList{"0/1-1/4", "1/2-3/4"};
    QTest::newRow("triplets")
        << "[c/12 d e f/4]" << 1 << QStringList{"0/1-1/12", "1/12-1/6", "1/6-1/4", "1/4-1/2"};
    QTest::newRow("tied notes keep their entries")
        << "[\\tie(c/2 c/8) d/8]" << 1 << QStringList{"0/1-1/2", "1/2-5/8", "5/8-3/4"};
    QTest::newRow("second voice only") << "{[c/1], [d/2 e]}" << 2 << QStringList{"0/1-1/2", "1/2-1/1"};
    QTest::newRow("first voice only") << "{[c/1], [d/2 e]}" << 1 << QStringList{"0/1-1/1"};
    // Asking for a voice the score lacks gives an empty map.
    QTest::newRow("no such voice") << "[c d]" << 3 << QStringList{};
}

void TestGuidoMaps::voiceMap()
{
    QFETCH(QString, gmn);
    QFETCH(int, voice);
    QFETCH(QStringList, expected);

    Score score(gmn);
    QVERIFY(score.gr);
    const Time2GraphicMap map = score.voiceMap(voice);
    QCOMPARE(segments(map), expected);
    // Every rectangle must have both width and height.
    for (const auto& entry : map) {
        QVERIFY(entry.second.right > entry.second.left);
        QVERIFY(entry.second.bottom > entry.second.top);
    }
}

void TestGuidoMaps::pairingWithTheWalk_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QStringList>("expected");  // "segment pitch" per entry

    // Each expected row is the segment, then the pitch as PairingBrowser prints it. e& appears as
    // d#1 because kNames has only sharps.
    QTest::newRow("melody")
        << "[c1/4 d e& f#]" << QStringList{"0/1-1/4 c1", "1/4-1/2 d1", "1/2-3/4 d#1", "3/4-1/1 f#1"};
    // The tied d/8 at 1/2-5/8 is silent, and the rest at 5/8-3/4 prints "-". The chord keeps the
    // carried 1/8, so both members take 3/4-7/8. empty/4 fills 7/8-9/8 without an entry, and f#
    // takes 9/8-11/8.
    QTest::newRow("rests, ties, chords and empty events")
        << "[c1/4 \\tie(d d/8) _/8 {e, g} empty/4 f#]"
        << QStringList{"0/1-1/4 c1", "1/4-1/2 d1", "1/2-5/8 -", "5/8-3/4 -", "3/4-7/8 e1", "3/4-7/8 g1",
                       "9/8-11/8 f#1"};
    // The tie crosses a bar, so a/4 after the bar is silent. Then b keeps the carried octave 1,
    // and c2 switches to octave 2.
    QTest::newRow("tie across a bar into a new octave carry")
        << "[g1/2 \\tie(a/2 | a/4) b c2]"
        << QStringList{"0/1-1/2 g1", "1/2-1/1 a1", "1/1-5/4 -", "5/4-3/2 b1", "3/2-7/4 c2"};
    QTest::newRow("percussion notes as the score exports them")
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\"> a1/4 a a/8 a _/4 ]"
        << QStringList{"0/1-1/4 a1", "1/4-1/2 a1", "1/2-5/8 a1", "5/8-3/4 a1", "3/4-1/1 -"};
    // des1 and do#1 both print c#1. des has no accidental of its own, so the sharp is counted
    // once.
    QTest::newRow("flats and solfege never count twice")
        << "[b&0/4 des1 es2 do#1]" << QStringList{"0/1-1/4 a#0", "1/4-1/2 c#1", "1/2-3/4 d#2", "3/4-1/1 c#1"};
}

void TestGuidoMaps::pairingWithTheWalk()
{
    QFETCH(QString, gmn);
    QFETCH(QStringList, expected);

    Score score(gmn);
    QVERIFY(score.gr);
    const Time2GraphicMap map = score.voiceMap(1);
    QVector<Entry> entries;
    // One entry per map entry, in map order, before the walk fills in the pitches.
    for (const auto& e : map)
        entries.append(Entry{segmentString(e.first)});
    PairingBrowser browser(entries);
    score.ar->armusic->goThrough(&browser);
    QCOMPARE(browser.overflow, 0);
    QStringList got;
    for (const Entry& e : entries)
        got << e.segment + QLatin1Char(' ') + e.pitch;
    QCOMPARE(got, expected);
}

void TestGuidoMaps::staffMapBands_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addRow("five lines") << "[c1/4 d _ {e, g} a/2]";
    QTest::addRow("one line") << "[\\staffFormat<\"1-line\"> \\clef<\"\"> a1/4 a _ a a/2]";
}

void TestGuidoMaps::staffMapBands()
{
    QFETCH(QString, gmn);
    Score score(gmn);
    QVERIFY(score.gr);
    const Time2GraphicMap staff = score.staffMap(1);
    const Time2GraphicMap voice = score.voiceMap(1);
    QVERIFY(!staff.empty());
    // One band may hold several notes, so a staff map never has more entries than the voice map.
    QVERIFY(staff.size() <= voice.size());
    for (const auto& band : staff) {
        // More than 50 units tall means a band spans the staff, even for the one-line staff.
        QVERIFY2(band.second.bottom - band.second.top > 50, "a staff band has no height");
        QVERIFY(band.second.right > band.second.left);
    }
    // Each note lies inside the band of its own time, vertically centred
    // within the staff.
    for (const auto& note : voice) {
        const QRectF n = toRect(note.second);
        bool found = false;
        for (const auto& band : staff) {
            // Only bands that start at the note's own start are checked.
            if (band.first.first != note.first.first)
                continue;
            const QRectF b = toRect(band.second);
            // One unit of slack on the right allows for rounding at the band's edge.
            found = b.left() <= n.left() && n.right() <= b.right() + 1;
            // The note's vertical centre may lie up to 60 units outside the band, which leaves
            // room for notes above or below the lines.
            QVERIFY(n.center().y() >= b.top() - 60 && n.center().y() <= b.bottom() + 60);
        }
        QVERIFY2(found, qPrintable(segmentString(note.first)));
    }
}

void TestGuidoMaps::mapsScaleWithTheRequestedSize()
{
    Score score(QStringLiteral("[c d e f]"));
    QVERIFY(score.gr);
    const QSizeF page = score.pageSize();
    const Time2GraphicMap one = score.voiceMap(1, 1, page);
    // The same page is requested at its own size and at twice the width and three times the
    // height.
    const Time2GraphicMap scaled = score.voiceMap(1, 1, QSizeF(page.width() * 2, page.height() * 3));
    QCOMPARE(one.size(), scaled.size());
    for (size_t i = 0; i < one.size(); ++i) {
        // Coordinates scale per axis: left doubles with the width, and bottom triples with the
        // height.
        QVERIFY(qFuzzyCompare(scaled[i].second.left, one[i].second.left * 2));
        QVERIFY(qFuzzyCompare(scaled[i].second.bottom, one[i].second.bottom * 3));
    }
}

void TestGuidoMaps::mapErrors()
{
    Score score(QStringLiteral("[c d]"));
    Time2GraphicMap map;
    // A dummy entry shows that the failing call clears the output map.
    map.emplace_back(TimeSegment(), FloatRect{0, 0, 1, 1});
    QCOMPARE(GuidoGetVoiceMap(nullptr, 1, 100, 100, 1, map), guidoErrInvalidHandle);
    QVERIFY(map.empty());
    // The score has one voice on one page, so 0 and 2 are refused. A zero width is refused too.
    QCOMPARE(GuidoGetVoiceMap(score.gr, 0, 100, 100, 1, map), guidoErrBadParameter);
    QCOMPARE(GuidoGetVoiceMap(score.gr, 2, 100, 100, 1, map), guidoErrBadParameter);
    QCOMPARE(GuidoGetVoiceMap(score.gr, 1, 0, 100, 1, map), guidoErrBadParameter);
    QCOMPARE(GuidoGetStaffMap(score.gr, 1, 100, 100, 0, map), guidoErrBadParameter);
    QCOMPARE(GuidoGetPageCount(nullptr), int(guidoErrInvalidHandle));
    GuidoDate date;
    QCOMPARE(GuidoDuration(nullptr, &date), guidoErrInvalidHandle);
}

void TestGuidoMaps::pagesOfALongScore()
{
    QString gmn = QStringLiteral("[\\meter<\"4/4\"> ");
    // Each bar is c d e f at 1/8 and g a at 1/4: 4/8 + 2/4 = 1, one full 4/4 bar of six events.
    for (int m = 0; m < 200; ++m)
        gmn += QStringLiteral("c1/8 d e f g/4 a | ");
    gmn += QLatin1Char(']');
    Score score(gmn);
    QVERIFY(score.gr);
    const int pages = GuidoGetPageCount(score.gr);
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));

    // The pages' voice maps together hold every event once, in time order.
    Fraction previous(-1);
    int total = 0;
    for (int page = 1; page <= pages; ++page) {
        const QSizeF size = score.pageSize(page);
        QVERIFY(size.width() > 0 && size.height() > 0);
        for (const auto& entry : score.voiceMap(1, page)) {
            const Fraction start(entry.first.first.num, entry.first.first.denom);
            // Strictly rising starts across pages mean no event repeats or goes back in time, and
            // the final total confirms none is lost.
            QVERIFY(previous < start);
            previous = start;
            ++total;
            // Each page's map uses that page's own size, so every rectangle must end within its
            // height.
            QVERIFY(entry.second.bottom <= size.height());
        }
    }
    QCOMPARE(total, 200 * 6);
}

void TestGuidoMaps::pageFormatAndResize()
{
    GuidoPageFormat defaults;
    GuidoGetDefaultPageFormat(&defaults);
    // The default page is 210 by 297 mm.
    QCOMPARE(GuidoUnit2CM(defaults.width) * 10, 210.0f);
    QCOMPARE(GuidoUnit2CM(defaults.height) * 10, 297.0f);

    const QString gmn = QStringLiteral("[\\meter<\"4/4\"> c d e f | g/1]");
    Score resized(gmn);
    QVERIFY(resized.gr);
    const QSizeF fitted = resized.pageSize();
    // With resizing, this two-bar score gets a page narrower than the default and less than a
    // third of its height.
    QVERIFY(fitted.width() < defaults.width && fitted.height() < defaults.height / 3);

    // Without margins the fitted page shrinks by exactly the margins.
    GuidoPageFormat compact = defaults;
    compact.marginleft = compact.margintop = compact.marginright = compact.marginbottom = 0;
    Score tight(gmn, &compact);
    QVERIFY(tight.gr);
    // The sizes are floats, so they are compared in whole units after rounding.
    QCOMPARE(qRound(fitted.width() - tight.pageSize().width()),
             qRound(defaults.marginleft + defaults.marginright));
    QCOMPARE(qRound(fitted.height() - tight.pageSize().height()),
             qRound(defaults.margintop + defaults.marginbottom));

    // Laid out without resizing, the page keeps the format; resizing later fits it.
    GuidoLayoutSettings settings;
    GuidoGetDefaultLayoutSettings(&settings);
    // With resizing off, the page keeps the format until GuidoResizePageToMusic is called.
    settings.resizePage2Music = 0;
    GRHandler gr = nullptr;
    // Lays out the same AR again into a separate handle, which is freed at the end.
    QCOMPARE(GuidoAR2GR(resized.ar, &settings, &gr), guidoNoErr);
    GuidoPageFormat format;
    QCOMPARE(GuidoGetPageFormat(gr, 1, &format), guidoNoErr);
    QCOMPARE(format.width, defaults.width);
    QCOMPARE(format.height, defaults.height);
    QCOMPARE(GuidoResizePageToMusic(gr), guidoNoErr);
    QCOMPARE(GuidoGetPageFormat(gr, 1, &format), guidoNoErr);
    // Resizing afterwards gives exactly the size the resized layout had.
    QCOMPARE(QSizeF(format.width, format.height), fitted);

    // A wider spacing gives a wider page.
    settings.spring = 1.5f;
    // The update keeps the page fitted to the music, so wider spacing makes a wider page.
    QCOMPARE(GuidoUpdateGR(gr, &settings), guidoNoErr);
    QCOMPARE(GuidoGetPageFormat(gr, 1, &format), guidoNoErr);
    QVERIFY(format.width > fitted.width());
    // The score has one page, so page 2 is refused.
    QCOMPARE(GuidoGetPageFormat(gr, 2, &format), guidoErrBadParameter);
    GuidoFreeGR(gr);
}

void TestGuidoMaps::layoutErrors_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("margin");

    // Margins of 1100 on each side of a 2100-wide page leave -100 for music. The other rows are
    // too narrow, flat, negative or not a number.
    QTest::newRow("margins wider than the page") << 2100.0f << 2970.0f << 1100.0f;
    QTest::newRow("too narrow for one note") << 250.0f << 2970.0f << 50.0f;
    QTest::newRow("no height") << 2100.0f << 0.0f << 0.0f;
    QTest::newRow("negative size") << -100.0f << -100.0f << 0.0f;
    QTest::newRow("not a number") << std::nanf("") << 2970.0f << 0.0f;
}

void TestGuidoMaps::layoutErrors()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, margin);

    // Aggregate order is width, height, then the four margins, all set to margin.
    GuidoPageFormat format{width, height, margin, margin, margin, margin};
    Score score(QStringLiteral("[\\meter<\"4/4\"> c d e f]"), &format);
    QVERIFY(score.ar);
    QCOMPARE(score.layoutError, guidoErrActionFailed);
    QVERIFY(!score.gr);
    // The error text for this code mentions layout.
    QVERIFY(QByteArray(GuidoGetErrorString(guidoErrActionFailed)).contains("layout"));
    // The default format was restored and still lays out.
    Score again(QStringLiteral("[c d e f]"));
    QCOMPARE(again.layoutError, guidoNoErr);
}

void TestGuidoMaps::noClefMeansNoClef()
{
    // Collects the glyph codes drawn on the first page.
    auto glyphs = [](const Score& score) {
        QSet<unsigned int> result;
        for (const GRPrimitive& p : score.gr->pages[0].primitives) {
            if (p.type == GRPrimitive::Glyph)
                result.insert(p.glyph);
        }
        return result;
    };
    const unsigned int gClef = 0xE050, percussionClef = 0xE069;
    // An empty clef name must draw neither clef glyph, "perc" draws the percussion one, and a
    // staff without a clef tag draws gClef.
    Score none(QStringLiteral("[ \\staffFormat<\"1-line\"> \\clef<\"\"> a1/4 a ]"));
    QVERIFY(none.gr);
    QVERIFY(!glyphs(none).contains(gClef));
    QVERIFY(!glyphs(none).contains(percussionClef));
    Score percussion(QStringLiteral("[ \\staffFormat<\"1-line\"> \\clef<\"perc\"> a1/4 a ]"));
    QVERIFY(glyphs(percussion).contains(percussionClef));
    Score plain(QStringLiteral("[ a1/4 a ]"));
    QVERIFY(glyphs(plain).contains(gClef));

    // One line only: every horizontal line of the staff lies at one height.
    QSet<int> heights;
    for (const GRPrimitive& p : none.gr->pages[0].primitives) {
        // Horizontal lines longer than 100 units count as staff lines. Rounding groups them by
        // height, and a single height means a single staff line.
        if (p.type == GRPrimitive::Line && p.y == p.y2 && p.x2 - p.x > 100)
            heights.insert(qRound(p.y));
    }
    QCOMPARE(heights.size(), 1);
}

void TestGuidoMaps::keysBeyondSevenAreClamped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("same");
    // A count past the int range, and 8, must lay out the same as the clamped value of 7 or -7.
    QTest::newRow("huge flat count") << "-1777777777777" << "-7";
    QTest::newRow("huge sharp count") << "99999999999" << "7";
    QTest::newRow("eight sharps") << "8" << "7";
}

// A number far outside the int range once overflowed on its way to the key.
void TestGuidoMaps::keysBeyondSevenAreClamped()
{
    QFETCH(QString, key);
    QFETCH(QString, same);
    Score written(QStringLiteral("[\\key<%1> \\meter<\"4/4\"> c1 d e f]").arg(key));
    Score clamped(QStringLiteral("[\\key<%1> \\meter<\"4/4\"> c1 d e f]").arg(same));
    QVERIFY(written.gr);
    QVERIFY(clamped.gr);
    // Equal primitive counts on page 1 stand in for identical drawings of the two keys.
    QCOMPARE(written.gr->pages[0].primitives.size(), clamped.gr->pages[0].primitives.size());
}

QTEST_MAIN(TestGuidoMaps)
#include "tst_guidomaps.moc"
