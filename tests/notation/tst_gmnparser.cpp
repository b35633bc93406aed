// GMN parsing: exact dates, note names and octaves, tags, the walk over the
// music, syntax errors with their positions, and inputs built to exhaust
// the parser.

#include "notationtesthelpers.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace NotationTest;

namespace {

// "start+length" of every note, rest and empty event of a voice.
QStringList eventDates(const ARMusic& music, int voice = 0)
{
    QStringList result;
    // Objects come back in the order the voice stores them. Tags are skipped, so only events with
    // a place in time are listed, which the "bars and tags take no time" row depends on.
    for (const auto& object : music.voices()[size_t(voice)]->objects()) {
        if (dynamic_cast<const ARMusicalTag*>(object.get()))
            continue;
        // Both parts go through dateString, so a zero date reads "0/1" and a whole note reads
        // "1/1", as the expected rows show.
        result << dateString(object->getDate()) + QLatin1Char('+') + dateString(object->getDuration());
    }
    return result;
}

// Returns the first ARNote of the first voice, passing over tags and any other object, or nullptr
// when that voice holds no note.
const ARNote* firstNote(const ARMusic& music)
{
    for (const auto& object : music.voices()[0]->objects()) {
        if (auto note = dynamic_cast<const ARNote*>(object.get()))
            return note;
    }
    return nullptr;
}

// Records what the walk hands over, in order.
class Recorder : public TimeUnwrap
{
public:
    // Filled in the order goThrough calls back, so the expected lists in walk_data are exact
    // sequences, not sets.
    QStringList calls;

    // Only tie, chord and bar events are recorded, and every other event type leaves no trace. In
    // the rows a tie marker comes just before each bound note, and a chord marker comes before its
    // members.
    void Event(const ARMusicalObject* object, EventType type) override
    {
        if (type == kTie)
            calls << QStringLiteral("tie");
        else if (type == kChord)
            calls << QStringLiteral("chord");
        else if (type == kBar)
            calls << QStringLiteral("bar");
        Q_UNUSED(object);
    }
    // Prints name and octave, for example c1, and an object that is not an ARNote shows as a
    // question mark. Empty events also arrive here as ARNote objects, and walk rewrites their text
    // afterwards.
    void Note(const ARMusicalObject* object) override
    {
        auto note = dynamic_cast<const ARNote*>(object);
        calls << (note ? QString::fromStdString(note->getName()) + QString::number(note->getOctave())
                       : QStringLiteral("?"));
    }
    // Each rest shows as an underscore, the same sign the input uses.
    void Rest(const ARMusicalObject*) override { calls << QStringLiteral("_"); }
};

} // namespace

class TestGmnParser : public QObject
{
    Q_OBJECT

private slots:
    void dates_data();
    void dates();
    void names_data();
    void names();
    void octaveAndDurationCarryOver();
    void tagsAreAccepted();
    void walk_data();
    void walk();
    void syntaxErrors_data();
    void syntaxErrors();
    void hostileInput_data();
    void hostileInput();
    void thousandsOfNotes();
    void parseStringAndStreams();
};

void TestGmnParser::dates_data()
{
    // Each row gives the input, the start+length of every event of voice 0, and the total length
    // GuidoDuration reports for the laid-out score.
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("duration");

    QTest::newRow("quarters") << "[c d e f]"
                              << QStringList{"0/1+1/4", "1/4+1/4", "1/2+1/4", "3/4+1/4"} << "1/1";
    // A dot adds half the value and a second dot a quarter. So e/4.. lasts 1/4+1/8+1/16 = 7/16
    // from 1/2, which puts f at 15/16.
    QTest::newRow("dots") << "[c/4. d/8 e/4.. f/16]"
                          << QStringList{"0/1+3/8", "3/8+1/8", "1/2+7/16", "15/16+1/16"} << "1/1";
    // A length without a slash carries over from the note before. d and e keep 1/12, so f starts
    // at 3/12 = 1/4, and the group from g ends at 1/2 + 3/12 = 3/4.
    QTest::newRow("triplets add up exactly")
        << "[c/12 d e f/4 g/12 a b]"
        << QStringList{"0/1+1/12", "1/12+1/12", "1/6+1/12", "1/4+1/4", "1/2+1/12", "7/12+1/12", "2/3+1/12"}
        << "3/4";
    QTest::newRow("quintuplet and sextuplet")
        << "[c/20 d e f g a/24 b c d e f]"
        << QStringList{"0/1+1/20", "1/20+1/20", "1/10+1/20", "3/20+1/20", "1/5+1/20", "1/4+1/24",
                       "7/24+1/24", "1/3+1/24", "3/8+1/24", "5/12+1/24", "11/24+1/24"}
        << "1/2";
    // The star form multiplies: c*3/8 lasts 3/8 and e*2 lasts two wholes, so the total is 1/2 + 2
    // = 5/2.
    QTest::newRow("star form") << "[c*3/8 d*1/8 e*2]"
                               << QStringList{"0/1+3/8", "3/8+1/8", "1/2+2/1"} << "5/2";
    QTest::newRow("rest carries the duration") << "[c/8 _ d _/2]"
                                               << QStringList{"0/1+1/8", "1/8+1/8", "1/4+1/8", "3/8+1/2"}
                                               << "7/8";
    QTest::newRow("chord members share the start")
        << "[{c/2, e, g} d/4]" << QStringList{"0/1+1/2", "0/1+1/2", "0/1+1/2", "1/2+1/4"} << "3/4";
    // The event after a chord starts where the longest member ends: c/2 outlasts e/4, so d starts
    // at 1/2.
    QTest::newRow("chord of mixed lengths lasts its longest")
        << "[{c/2, e/4} d/4]" << QStringList{"0/1+1/2", "0/1+1/4", "1/2+1/4"} << "3/4";
    QTest::newRow("empty event") << "[empty/4 c/4]" << QStringList{"0/1+1/4", "1/4+1/4"} << "1/2";
    QTest::newRow("empty voice") << "[]" << QStringList{} << "0/1";
    // Only voice 0 is listed, but the score lasts as long as its longest voice: d/1 plus e/2 gives
    // 3/2.
    QTest::newRow("longest voice") << "{[c/4], [d/1 e/2]}" << QStringList{"0/1+1/4"} << "3/2";
    QTest::newRow("bars and tags take no time")
        << "[\\meter<\"2/4\"> c/4 d | \\clef<\"f\"> e f |]"
        << QStringList{"0/1+1/4", "1/4+1/4", "1/2+1/4", "3/4+1/4"} << "1/1";
}

void TestGmnParser::dates()
{
    QFETCH(QString, gmn);
    QFETCH(QStringList, events);
    QFETCH(QString, duration);

    // ar supplies the event list, and gr is what GuidoDuration measures, so both parsing and
    // layout must succeed.
    Score score(gmn);
    QVERIFY2(score.ar, qPrintable(score.errorMessage));
    QCOMPARE(eventDates(*score.ar->armusic), events);
    // Starting from -1/-1 makes a call that returns without writing the date fail the last
    // comparison.
    GuidoDate length{-1, -1};
    QCOMPARE(GuidoDuration(score.gr, &length), guidoNoErr);
    QCOMPARE(dateString(length), duration);
}

void TestGmnParser::names_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("accidentals");
    QTest::addColumn<int>("octave");
    QTest::addColumn<int>("midi");

    // A note without an octave gets octave 1, which the rows pair with MIDI 60 for c.
    QTest::newRow("c") << "c" << "c" << 0 << 1 << 60;
    QTest::newRow("sharp sign") << "c#1" << "c" << 1 << 1 << 61;
    QTest::newRow("flat sign") << "d&1" << "d" << -1 << 1 << 61;
    QTest::newRow("double sharp") << "c##1" << "c" << 2 << 1 << 62;
    QTest::newRow("double flat") << "g&&1" << "g" << -2 << 1 << 65;
    // Names like cis and des become a sharp name with no accidental, so the sign is folded into
    // the name instead of being counted in accidentals.
    QTest::newRow("cis") << "cis1" << "c#" << 0 << 1 << 61;
    QTest::newRow("des") << "des1" << "c#" << 0 << 1 << 61;
    QTest::newRow("es") << "es2" << "d#" << 0 << 2 << 75;
    // The octave is the octave of the name, so name and octave give the key.
    QTest::newRow("ces") << "ces1" << "b" << 0 << 0 << 59;
    QTest::newRow("his") << "his1" << "c" << 0 << 2 << 72;
    // fis with a flat keeps f# as its name and -1 as its accidental: f#1 is 66, and 66 - 1 = 65.
    QTest::newRow("fis with a flat") << "fis&1" << "f#" << -1 << 1 << 65;
    QTest::newRow("h") << "h1" << "b" << 0 << 1 << 71;
    QTest::newRow("b flat octave 0") << "b&0" << "b" << -1 << 0 << 58;
    QTest::newRow("do") << "do1" << "c" << 0 << 1 << 60;
    QTest::newRow("re sharp") << "re#1" << "d" << 1 << 1 << 63;
    QTest::newRow("sol") << "sol2" << "g" << 0 << 2 << 79;
    QTest::newRow("ti") << "ti1" << "b" << 0 << 1 << 71;
    QTest::newRow("si") << "si1" << "b" << 0 << 1 << 71;
    QTest::newRow("upper case") << "E1" << "e" << 0 << 1 << 64;
    // Octaves can be negative: d#1 is 63, and d#-1 lies two octaves lower at 63 - 24 = 39.
    QTest::newRow("negative octave") << "d#-1" << "d" << 1 << -1 << 39;
    QTest::newRow("low octave") << "a-3" << "a" << 0 << -3 << 21;
}

void TestGmnParser::names()
{
    QFETCH(QString, note);
    QFETCH(QString, name);
    QFETCH(int, accidentals);
    QFETCH(int, octave);
    QFETCH(int, midi);

    // The note is wrapped in brackets so it forms a one-voice score, and only the AR is inspected.
    Score score(QLatin1Char('[') + note + QLatin1Char(']'), nullptr, false);
    QVERIFY2(score.ar, qPrintable(score.errorMessage));
    const ARNote* n = firstNote(*score.ar->armusic);
    QVERIFY(n);
    QCOMPARE(QString::fromStdString(n->getName()), name);
    QCOMPARE(n->getAccidentals(), accidentals);
    QCOMPARE(n->getOctave(), octave);
    QCOMPARE(n->midiPitch(), midi);

    // The score's pitch-class rule, name row plus accidentals, never counts twice.
    int row = -1;
    // Finds the table row equal to the note's name. The last match wins, and -1 means the name is
    // not in the table, which the next check rejects.
    for (int i = 0; i < 12; ++i) {
        if (ARNoteName::names[i] == n->getName())
            row = i;
    }
    QVERIFY(row >= 0);
    // The double modulo keeps negative sums in range: row 0 with -1 accidentals gives -1 % 12 =
    // -1, then (-1 + 12) % 12 = 11.
    QCOMPARE(((row + n->getAccidentals()) % 12 + 12) % 12, midi % 12);
}

void TestGmnParser::octaveAndDurationCarryOver()
{
    // Octave and length both carry forward. d keeps octave 2 and 1/8, and e1 changes only the
    // octave. f/2 sets 1/2 for everything after it, including both chord members and the final a,
    // which keeps b0's octave 0.
    Score score(QStringLiteral("[c2/8 d e1 f/2 {g, b0} a]"), nullptr, false);
    QVERIFY(score.ar);
    QStringList seen;
    // The input has no tags, so every object in the voice is expected to be a note.
    for (const auto& object : score.ar->armusic->voices()[0]->objects()) {
        auto note = dynamic_cast<const ARNote*>(object.get());
        seen << QString::fromStdString(note->getName()) + QString::number(note->getOctave()) +
                    QLatin1Char('/') + dateString(note->getDuration());
    }
    QCOMPARE(seen, (QStringList{"c2/1/8", "d2/1/8", "e1/1/8", "f1/1/2", "g1/1/2", "b0/1/2", "a0/1/2"}));
}

void TestGmnParser::tagsAreAccepted()
{
    // The text mixes line and block comments, nested block comments, a tag with a range, escaped
    // quotes and arguments of several forms. The test checks only that parsing and layout succeed
    // and that the five notes c d e f g remain as events.
    const QString gmn = QStringLiteral(
        "% the system's own tags and tags the engine does not draw\n"
        "[ \\key<-2> \\solfege<\"minor\"> \\bpm<90> \\percussive \\countingOverlay \\solfegeOverlay\n"
        "  \\metronome<accented> \\countIn \\countingScheme<\"2+2+3\"> \\title<\"x\", dy=2cm>\n"
        "  \\unknownTag:3<a=1, -2.5mm, word, \"s \\\"q\\\"\"> \\text<\"hi\">(c d) (* a (* nested *) comment *)\n"
        "  \\beamsOff \\slurBegin e \\slurEnd \\accent(f) \\staffFormat<style=\"1-line\", size=1.2> \\noteFormat<color=\"nonsense\"> g ]");
    Score score(gmn);
    // On failure the message carries the line and column, so the offending tag can be found.
    QVERIFY2(score.ar, qPrintable(QStringLiteral("%1:%2 %3").arg(score.errorLine).arg(score.errorColumn).arg(score.errorMessage)));
    QCOMPARE(score.layoutError, guidoNoErr);
    QCOMPARE(eventDates(*score.ar->armusic).size(), 5);
}

void TestGmnParser::walk_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QStringList>("calls");

    // Each row lists the calls goThrough makes, as Recorder prints them.
    QTest::newRow("tie marks every bound note, the first included")
        << "[\\tie(c1/4 c/2) d/4]" << QStringList{"tie", "c1", "tie", "c1", "d1"};
    QTest::newRow("tie chain of three")
        << "[\\tie(e1 e e) f]" << QStringList{"tie", "e1", "tie", "e1", "tie", "e1", "f1"};
    QTest::newRow("begin and end form")
        << "[\\tieBegin:1 g1/2 g/4 \\tieEnd:1 a]" << QStringList{"tie", "g1", "tie", "g1", "a1"};
    // A tie between different pitches produces no tie events at all.
    QTest::newRow("no tie between different pitches")
        << "[\\tie(c1 d)]" << QStringList{"c1", "d1"};
    QTest::newRow("rests and bars")
        << "[c1 _ | d]" << QStringList{"c1", "_", "bar", "d1"};
    QTest::newRow("chord members in the order written")
        << "[{e1, c, g} a]" << QStringList{"chord", "e1", "c1", "g1", "a1"};
    // In a tied chord the chord marker comes first, then a tie marker before every member.
    QTest::newRow("tied chord")
        << "[\\tie({c1, e} {c, e})]" << QStringList{"chord", "tie", "c1", "tie", "e1", "chord", "tie", "c1", "tie", "e1"};
    QTest::newRow("empty event reaches Note with the empty name")
        << "[empty c1]" << QStringList{"?", "c1"};
    QTest::newRow("voices one after the other")
        << "{[c1 d], [e1 _ f]}" << QStringList{"c1", "d1", "e1", "_", "f1"};
}

void TestGmnParser::walk()
{
    QFETCH(QString, gmn);
    QFETCH(QStringList, calls);

    Score score(gmn, nullptr, false);
    QVERIFY2(score.ar, qPrintable(score.errorMessage));
    Recorder recorder;
    score.ar->armusic->goThrough(&recorder);
    // An empty event prints as ARNoteName::empty followed by octave 1. Mapping that text to a
    // question mark keeps the expected rows free of the empty name.
    for (QString& call : recorder.calls) {
        if (call == QString::fromStdString(ARNoteName::empty) + QLatin1String("1"))
            call = QStringLiteral("?");
    }
    QCOMPARE(recorder.calls, calls);
}

void TestGmnParser::syntaxErrors_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    // Line and column are 1-based. The column is where the parser stopped: at x for an unknown
    // note, and one past the end when a closing bracket is missing.
    QTest::newRow("empty text") << "" << 1 << 1;
    QTest::newRow("no voice") << "c d e" << 1 << 1;
    QTest::newRow("missing bracket") << "[c d" << 1 << 5;
    QTest::newRow("unknown note") << "[c x d]" << 1 << 4;
    QTest::newRow("word that is no note") << "[c dx]" << 1 << 4;
    QTest::newRow("division by zero") << "[c d/0]" << 1 << 5;
    QTest::newRow("star over zero") << "[c*1/0]" << 1 << 3;
    QTest::newRow("zero length note") << "[c*0/4]" << 1 << 2;
    QTest::newRow("octave out of range") << "[c99]" << 1 << 2;
    QTest::newRow("text after the score") << "[c d] e" << 1 << 7;
    QTest::newRow("segment without voice") << "{[c], d}" << 1 << 7;
    QTest::newRow("unterminated comment") << "[c (* open" << 1 << 4;
    QTest::newRow("tag without name") << "[\\ c]" << 1 << 2;
    QTest::newRow("chord in a chord") << "[{c, {d}}]" << 1 << 6;
    QTest::newRow("comma outside a chord") << "[c, d]" << 1 << 3;
    QTest::newRow("unterminated string") << "[\\key<\"D>]" << 1 << 11;
    QTest::newRow("unclosed arguments on a later line") << "[c d\n  e \\clef<\"g\"\n f]" << 3 << 2;
    QTest::newRow("columns count characters") << "[% \xc3\xa9\xc3\xa9\nc \xc3\xbc]" << 2 << 3;
    QTest::newRow("voice inside a voice") << "[c [d]]" << 1 << 4;
    QTest::newRow("unclosed range") << "[\\tie(c d]" << 1 << 10;
}

void TestGmnParser::syntaxErrors()
{
    QFETCH(QString, gmn);
    QFETCH(int, line);
    QFETCH(int, column);

    // One parser object handles both the failing text and the text after it, which is how recovery
    // is checked.
    GuidoParser* parser = GuidoOpenParser();
    // The text is handed over as UTF-8, so the columns in the rows refer to characters of that
    // encoding.
    ARHandler ar = GuidoString2AR(parser, gmn.toUtf8().constData());
    QVERIFY(!ar);
    int l = 0, c = 0;
    const char* message = nullptr;
    // Code, position and message are read back together, and a parse failure must also leave a
    // non-empty message.
    QCOMPARE(GuidoParserGetErrorCode(parser, &l, &c, &message), guidoErrParse);
    QVERIFY(message && *message);
    QCOMPARE(l, line);
    QCOMPARE(c, column);

    // The parser recovers: the next text parses and reports no error.
    ar = GuidoString2AR(parser, "[c d]");
    QVERIFY(ar);
    QCOMPARE(GuidoParserGetErrorCode(parser, &l, &c, nullptr), guidoNoErr);
    // The AR and the parser are released here because no Score owns them.
    GuidoFreeAR(ar);
    GuidoCloseParser(parser);
}

void TestGmnParser::hostileInput_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<bool>("parses");

    // At 200000 levels, nested ranges must be refused with an error, while block comments this
    // deep are accepted. Fifty levels of ranges still parse.
    const int deep = 200000;
    QTest::newRow("deeply nested ranges")
        << QStringLiteral("[") + QStringLiteral("\\slur(").repeated(deep) + QStringLiteral("c") +
               QStringLiteral(")").repeated(deep) + QStringLiteral("]")
        << false;
    QTest::newRow("deeply nested comments")
        << QStringLiteral("[c ") + QStringLiteral("(*").repeated(deep) + QStringLiteral("*)").repeated(deep) +
               QStringLiteral(" d]")
        << true;
    QTest::newRow("nesting within the limit")
        << QStringLiteral("[") + QStringLiteral("\\slur(").repeated(50) + QStringLiteral("c") +
               QStringLiteral(")").repeated(50) + QStringLiteral("]")
        << true;
    // A 23-digit divisor does not fit in 64 bits, and the row expects the text to be refused.
    QTest::newRow("number too large") << "[c/99999999999999999999999]" << false;
    // 3000 notes of 1000000 wholes each add up to 3 000 000 000, past the 32-bit signed limit of 2
    // 147 483 647, and the row expects a refusal.
    QTest::newRow("huge lengths overflow the dates")
        << QStringLiteral("[") + QStringLiteral("c*1000000 ").repeated(3000) + QStringLiteral("]") << false;
    QString fine = QStringLiteral("[");
    // Denominators run from 999999 down to 999001, giving 999 notes. Their exact sum needs a
    // common denominator far too large to store, and the row expects that to be refused.
    for (int d = 999999; d > 999000; --d)
        fine += QStringLiteral("c/%1 ").arg(d);
    QTest::newRow("lengths whose sum has no common denominator") << fine + QStringLiteral("]") << false;
    // 100001 notes in one voice are expected to be refused.
    QTest::newRow("too many events")
        << QStringLiteral("[") + QStringLiteral("c ").repeated(100001) + QStringLiteral("]")
        << false;
    QTest::newRow("binary bytes") << QString::fromLatin1("[c \x01\x02\xff d]") << false;
}

void TestGmnParser::hostileInput()
{
    QFETCH(QString, gmn);
    QFETCH(bool, parses);

    QElapsedTimer timer;
    timer.start();
    Score score(gmn, nullptr, false);
    QCOMPARE(score.ar != nullptr, parses);
    // A refused text must still report a line of at least 1 and a message.
    if (!parses) {
        QVERIFY(score.errorLine >= 1);
        QVERIFY(!score.errorMessage.isEmpty());
    }
}

void TestGmnParser::thousandsOfNotes()
{
    QString gmn = QStringLiteral("[\\meter<\"4/4\"> ");
    // Each of the 5000 repeats adds seven notes, and every fourth repeat also closes a bar.
    for (int i = 0; i < 5000; ++i)
        gmn += QStringLiteral("c/8 d e/16 f g/12 a b%1 ").arg(i % 4 == 0 ? QStringLiteral("|") : QString());
    gmn += QLatin1Char(']');
    Score score(gmn);
    QVERIFY(score.ar);
    QCOMPARE(score.layoutError, guidoNoErr);
    // A score this long must lay out on more than one page.
    QVERIFY(GuidoGetPageCount(score.gr) > 1);
    GuidoDate length;
    QCOMPARE(GuidoDuration(score.gr, &length), guidoNoErr);
    // 5000 x (1/8 + 1/8 + 1/16 + 1/16 + 3/12) = 5000 x 5/8
    QCOMPARE(dateString(length), QStringLiteral("3125/1"));
}

void TestGmnParser::parseStringAndStreams()
{
    ARHandler ar = nullptr;
    // GuidoParseString returns the error code and fills ar. After a failure ar is null, and a null
    // text fails as a parse error.
    QCOMPARE(GuidoParseString("[c d e]", &ar), guidoNoErr);
    QVERIFY(ar);
    GuidoFreeAR(ar);
    QCOMPARE(GuidoParseString("[c d e", &ar), guidoErrParse);
    QVERIFY(!ar);
    QCOMPARE(GuidoParseString(nullptr, &ar), guidoErrParse);

    // A stream can be filled in pieces. The two writes together form "[c d]", which lasts 1/2 at
    // the default quarter length.
    GuidoStream* stream = GuidoOpenStream();
    GuidoWriteStream(stream, "[c ");
    GuidoWriteStream(stream, "d]");
    GuidoParser* parser = GuidoOpenParser();
    ar = GuidoStream2AR(parser, stream);
    QVERIFY(ar);
    QCOMPARE(ar->armusic->duration(), Fraction(1, 2));
    GuidoFreeAR(ar);
    GuidoCloseParser(parser);
    // The stream is closed after the parser, and the AR was already freed.
    GuidoCloseStream(stream);
}

QTEST_MAIN(TestGmnParser)
#include "tst_gmnparser.moc"
