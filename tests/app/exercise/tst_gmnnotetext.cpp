/*
 * Checks a scanner of note text against the notation engine's parser: each text is given to both,
 * and their event lists for the first voice are reduced to comparable strings. The scanner's
 * events give kind, pitch class, octave, whether the octave was written, and start and end offsets
 * into the text. Rendering must give the text back unchanged until notes are coloured, and
 * clearing colours must restore it. Colouring is checked by parsing the rendered text again and
 * comparing pitches, dates and durations.
 */
#include "gmnnotetext.h"

#include "armusic.h"
#include "arnote.h"
#include "gmnparser.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Texts in the shapes exercise scores take, and the notation engine's
// corners: ties, chords, ranges, comments, strings, voices, spellings.
const char* const kCorpus[] = {
    "[ \\meter<\"4/4\"> c1/4 d e f | g a b c2 ]",
    "[ c1/4 _/8 \\tie(e&2/8 e&/4) \\tie(f/8 g) a-1/8 ]",
    "[ \\bpm<60> _*13/8 c1*3/8 d. e.. f/16 ]",
    "[ \\key<-2> \\tieBegin:1 c1/2 c/4 \\tieEnd:1 {c/4, e, g} empty/8 d/8 ]",
    "{ [ \\clef<\"g\"> \\text<\"a > b, c\">(c1/4) % d e\n d/4 ], [ {c0/2, g0/2} ] }",
    "[ sol1/4 fis& des2 cis ces his h ti ]",
    "(* a (* nested *) comment *) [\\meter<\"2/4\">c1/4|d/4 \\noteFormat<color=\"0x1b7edb\"> e f]",
    "[ \\staffFormat<\"1-line\"> \\clef<\"\"> a1/4 a a/8 a _/4 ]",
    "[ \\slur(c1/8 d e f) \\staccBegin g/4 a \\staccEnd b2/2 ]",
};

// The events of the first voice as the notation engine reads them, notes by
// pitch class and octave as the score's note list has them.
QStringList engineEvents(const std::unique_ptr<ARMusic>& music)
{
    // Only the first voice is read; objects that are neither notes nor rests, such as tags, add no
    // event.
    QStringList events;
    for (const auto& object : music->voices().front()->objects()) {
        const QString time = QString("@%1/%2+%3/%4")
                                 .arg(object->date().num())
                                 .arg(object->date().den())
                                 .arg(object->duration().num())
                                 .arg(object->duration().den());
        // Each note becomes its pitch class and written octave, and every event is followed by
        // '@', its date and its duration.
        if (const auto* note = dynamic_cast<const ARNote*>(object.get())) {
            if (note->isEmptyEvent())
                events << "empty" + time;
            else
                events << QString("n%1:%2").arg(note->pitchClass()).arg(note->writtenOctave()) + time;
        } else if (dynamic_cast<const ARRest*>(object.get())) {
            events << "r" + time;
        }
    }
    return events;
}

// The scanner gives no dates, so engine events are compared only after withoutTimes strips theirs.
QStringList scannedEvents(const GmnNoteText& text)
{
    QStringList events;
    for (const GmnNoteText::Event& e : text.events()) {
        if (e.kind == GmnNoteText::Note)
            events << QString("n%1:%2").arg(e.pitchClass).arg(e.octave);
        else
            events << (e.kind == GmnNoteText::Rest ? "r" : "empty");
    }
    return events;
}

// Keeps the text before the first '@', so "n0:1@0/1+1/4" becomes "n0:1".
QStringList withoutTimes(const QStringList& events)
{
    QStringList result;
    for (const QString& e : events)
        result << e.section('@', 0, 0);
    return result;
}

// The UTF-8 bytes stay alive for the whole parse call; callers treat a null result as a text the
// engine refused.
std::unique_ptr<ARMusic> parse(const QString& text)
{
    GuidoParser parser;
    const QByteArray utf8 = text.toUtf8();
    return parser.parse(utf8.constData());
}

} // namespace

class TestGmnNoteText : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void refusedTexts_data();
    void refusedTexts();
    void agreesWithTheNotationEngine();
    void colouringKeepsTheRestOfTheMusic();
};

void TestGmnNoteText::events_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("events");  // kind, pitch class, octave ("!" written), and the event's text

    // d and f take the octave of the note before them, so only c1 and e2 carry the "!" for a
    // written octave.
    QTest::newRow("octave carried") << "[ c1/4 d e2 f ]" << "n0:1!=c1/4 n2:1=d n4:2!=e2 n5:2=f";
    QTest::newRow("rest and empty") << "[ _/8 empty/8 c-1 ]" << "r=_/8 e=empty/8 n0:-1!=c-1";
    QTest::newRow("chord and tie") << "[ {c1/4,e} \\tie(g/2 g/4) ]" << "n0:1!=c1/4 n4:1=e n7:1=g/2 n7:1=g/4";
    // Tokens with no spaces between them must still split at each note name, rest and bar line.
    QTest::newRow("joined tokens") << "[c1/4d*3/8.|_]" << "n0:1!=c1/4 n2:1=d*3/8. r=_";
    QTest::newRow("strings and comments hide notes")
        << "[ \\text<\"c d\">(e1) % f g\n (* a b *) b ]" << "n4:1!=e1 n11:1=b";
    QTest::newRow("first voice only") << "{ [ c1 ], [ d2 e ] }" << "n0:1!=c1";
    QTest::newRow("spellings") << "[ cis1 des& HIS sol## ]" << "n1:1!=cis1 n0:1=des& n0:1=HIS n9:1=sol##";
}

void TestGmnNoteText::events()
{
    QFETCH(QString, text);
    QFETCH(QString, events);

    GmnNoteText gmn;
    QVERIFY(gmn.setText(text));
    QStringList found;
    for (const GmnNoteText::Event& e : gmn.events()) {
        // An event's start and end are offsets into the text, so the slice shows exactly what was
        // written for it.
        const QString written = text.mid(e.start, e.end - e.start);
        if (e.kind == GmnNoteText::Note)
            found << QString("n%1:%2%3=%4").arg(e.pitchClass).arg(e.octave).arg(e.explicitOctave ? "!" : "").arg(written);
        else
            found << QString(e.kind == GmnNoteText::Rest ? "r" : "e") + "=" + written;
    }
    QCOMPARE(found.join(' '), events);
    // With nothing coloured, rendering returns the text exactly as it was given.
    QCOMPARE(gmn.render(), text);
}

void TestGmnNoteText::refusedTexts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("no voice") << "c d e";
    QTest::newRow("unknown note name") << "[ c1/4 q ]";
    QTest::newRow("unterminated voice") << "[ c1/4 d";
    QTest::newRow("unterminated comment") << "[ c (* d ]";
    QTest::newRow("unterminated string") << "[ \\text<\"c d> e ]";
    QTest::newRow("octave out of range") << "[ c7 ]";
    QTest::newRow("three accidentals") << "[ c### ]";
    QTest::newRow("five dots") << "[ c..... ]";
    QTest::newRow("chord in a chord") << "[ { c, {d, e} } ]";
    // Seventy nested tag ranges must be refused rather than scanned.
    QTest::newRow("too deep") << "[ " + QString("\\a(").repeated(70) + "c" + QString(")").repeated(70) + " ]";
}

void TestGmnNoteText::refusedTexts()
{
    QFETCH(QString, text);

    GmnNoteText gmn;
    // A refused text leaves no events, so colouring index 0 must do nothing and rendering must
    // still return the text.
    QVERIFY(!gmn.setText(text));
    QVERIFY(gmn.events().isEmpty());
    gmn.colourWrong(0, 2, 1);
    QCOMPARE(gmn.render(), text);
}

// Every text the notation engine reads, the scanner reads alike: the same
// events of the first voice in the same order with the same pitches. The
// corpus and many damaged copies of it are compared.
void TestGmnNoteText::agreesWithTheNotationEngine()
{
    // At each position the test makes one deletion, plus one insertion and one replacement for
    // each of these 24 characters, which gives 49 variants per position.
    const QString damage = "c#&_/*.|{}[],()<>\"\\%1- 2";
    int compared = 0;
    for (const char* sample : kCorpus) {
        const QString original = QString::fromUtf8(sample);
        QStringList variants{original};
        for (int i = 0; i < original.size(); ++i) {
            variants << QString(original).remove(i, 1);
            for (QChar c : damage) {
                variants << QString(original).insert(i, c);
                variants << QString(original).replace(i, 1, c);
            }
        }
        for (const QString& text : qAsConst(variants)) {
            GmnNoteText gmn;
            const bool scanned = gmn.setText(text);
            // Rendering must return the text unchanged whether or not the scan succeeded.
            QCOMPARE(gmn.render(), text);
            const auto music = parse(text);
            // Only texts the engine accepts with at least one voice are compared, and the scanner
            // must accept each of those.
            if (!music || music->voices().empty())
                continue;
            QVERIFY2(scanned, qPrintable(text));
            QCOMPARE(scannedEvents(gmn), withoutTimes(engineEvents(music)));
            ++compared;
        }
    }
    // Guards against a corpus so damaged that almost nothing reaches the comparison.
    QVERIFY(compared > 1000);
}

// Coloured and re-pitched notes are the only change: every other event keeps
// its pitch, and every event its place and length.
void TestGmnNoteText::colouringKeepsTheRestOfTheMusic()
{
    // A fixed seed keeps the 50 rounds per sample reproducible.
    QRandomGenerator random(7);
    for (const char* sample : kCorpus) {
        const QString original = QString::fromUtf8(sample);
        const auto before = parse(original);
        QVERIFY(before);
        const QStringList expectedBefore = engineEvents(before);

        for (int round = 0; round < 50; ++round) {
            GmnNoteText gmn;
            QVERIFY(gmn.setText(original));
            QStringList expected = expectedBefore;
            // Event i of the scanner is taken to match event i of the engine, as the previous test
            // checks.
            for (int i = 0; i < gmn.events().size(); ++i) {
                const int choice = random.bounded(3);
                if (choice == 1) {
                    gmn.colourCorrect(i);
                } else if (choice == 2) {
                    const int pitchClass = random.bounded(12);
                    // Octaves are drawn from -4 to 6, since the upper bound is excluded.
                    const int octave = random.bounded(-4, 7);
                    gmn.colourWrong(i, pitchClass, octave);
                    // Colouring a rest or empty event wrong leaves its expected entry as it was;
                    // for a note only the pitch part changes, and its date and duration after '@'
                    // are kept.
                    if (gmn.events().at(i).kind == GmnNoteText::Note)
                        expected[i] = QString("n%1:%2").arg(pitchClass).arg(octave) + '@'
                                      + expected.at(i).section('@', 1);
                }
            }
            const QString rendered = gmn.render();
            const auto after = parse(rendered);
            QVERIFY2(after, qPrintable(rendered));
            QCOMPARE(engineEvents(after), expected);

            // Clearing must remove every colour and pitch change, giving back the original text.
            gmn.clearColours();
            QCOMPARE(gmn.render(), original);
        }
    }
}

QTEST_MAIN(TestGmnNoteText)
#include "tst_gmnnotetext.moc"
