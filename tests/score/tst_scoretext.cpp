/*
 * Checks what Score makes of a text: how setGMNCode rewrites <b> highlights and percussive x notes
 * before parsing, which tags it reads from anywhere in the text, and which signals each text or
 * setter emits. Spies attaches one QSignalSpy per signal when it is built, so only emissions after
 * that point count. inkedPixels draws the score onto a white image to tell drawn music from none.
 * Each test starts with a cleared LogRecorder so it can count the warnings it causes. The failure
 * cases show which state a refused, empty or unlayoutable text keeps from the previous one.
 */
#include "score.h"
#include "scoretestsupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A tagless four-note text in 4/4, used where a test needs a text known to parse.
const char* const kPlain = "[ \\meter<\"4/4\"> c1/4 d e f ]";

// Counts of every signal a text or a setter may emit.
struct Spies
{
    // The spies connect here, so a test builds Spies after its set-up text to count only what
    // follows.
    explicit Spies(Score& score)
        : gmnCode(&score, &Score::gmnCodeChanged)
        , tempo(&score, &Score::tempoChanged)
        , metronome(&score, &Score::metronomeChanged)
        , percussive(&score, &Score::playbackPercussiveChanged)
        , rhythm(&score, &Score::playbackRhythmSyllablesChanged)
        , solfege(&score, &Score::playbackSolfegeSyllablesChanged)
        , noteCount(&score, &Score::noteCountChanged)
    {
    }

    QSignalSpy gmnCode;
    QSignalSpy tempo;
    QSignalSpy metronome;
    QSignalSpy percussive;
    QSignalSpy rhythm;
    QSignalSpy solfege;
    QSignalSpy noteCount;

    // noteCount is left out, so the six entries follow the order gmnCode, tempo, metronome,
    // percussive, rhythm, solfege; tests read noteCount on its own.
    QList<int> counts() const
    {
        return { gmnCode.count(), tempo.count(), metronome.count(), percussive.count(),
                 rhythm.count(), solfege.count() };
    }
    // Clears noteCount too, unlike counts(), so a later noteCount check also starts from zero.
    void clear()
    {
        for (QSignalSpy* spy : { &gmnCode, &tempo, &metronome, &percussive, &rhythm, &solfege, &noteCount })
            spy->clear();
    }
};

// Pixels that are not white in the score drawn on a white image.
int inkedPixels(Score& score)
{
    // Anything drawn beyond 400 by 200 is clipped and does not count.
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    score.paint(&painter);
    painter.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != QColor(Qt::white).rgb();
    return count;
}

} // namespace

// Each slot builds its own Score; only the log singleton is shared between them.
class TestScoreText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void construction();
    void serialsCount();
    void rewrites_data();
    void rewrites();
    void nonPercussiveXIsWarned();
    void tagsAndTheirPersistence();
    void tagWordsWithoutQuotes();
    void unknownTagWordsKeepTheOldValue();
    void sameTextTwiceIsNotParsedAgain();
    void syntaxErrorKeepsThePreviousScore();
    void failedTextSetAgainIsParsedAgain();
    void emptyTextShowsNoMusic_data();
    void emptyTextShowsNoMusic();
    void layoutErrorSwitchesTheAnalysesOff();
    void tempoBelowOneIsIgnored_data();
    void tempoBelowOneIsIgnored();
    void setters();

private:
    ScoreTest::LogRecorder& log() { return ScoreTest::LogRecorder::instance(); }
};

void TestScoreText::initTestCase()
{
    // Warning level keeps routine trace lines out of the recorder, which the log counts below
    // depend on; serialsCount raises it briefly.
    ScoreTest::startEngine(QsLogging::WarnLevel);
}

void TestScoreText::init()
{
    // Each test counts only the log lines it causes.
    log().clear();
}

void TestScoreText::construction()
{
    Score score;
    QCOMPARE(score.tempo(), 100);
    QCOMPARE(score.key(), 0);
    QCOMPARE(score.scalingFactor(), 2.0);
    // With no text laid out, the first page size reads as -1 by -1.
    QCOMPARE(score.page1Size(), QSizeF(-1, -1));
    QCOMPARE(score.metronomeMode(), Metronome::ModeMonotone);
    QVERIFY(score.playbackEnabled());
    QVERIFY(!score.playbackPercussive());
    QVERIFY(score.antialiasing());
    QVERIFY(score.gmnCode().isEmpty());
    // An empty text counts as valid.
    QVERIFY(score.isGMNValid());
}

void TestScoreText::serialsCount()
{
    // Trace level only while the two scores are built, so their creation lines reach the log.
    Debugging::setLoggingLevel(QsLogging::TraceLevel);
    auto first = std::make_unique<Score>();
    Score second;
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    // Serials rise by one per Score built: second, built right after first, gets the next one.
    QCOMPARE(second.serial(), first->serial() + 1);
    QVERIFY(!log().linesContaining(QString("[%1] created").arg(second.serial())).isEmpty());

    // Every line of a score carries its serial.
    log().clear();
    // A non-percussive x is refused with a warning, which gives log lines to check for the serial
    // prefix.
    second.setGMNCode("[ c x ]");
    const QStringList lines = log().lines();
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines)
        QVERIFY2(line.contains(QString("[%1] ").arg(second.serial())), qPrintable(line));
}

void TestScoreText::rewrites_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<bool>("accepted");

    // The opening <b> becomes a coloured noteFormat and the closing </b> a black one; each
    // inserted tag carries a blank of its own, hence two blanks before e.
    QTest::newRow("highlight")
        << "[ <b>c1/4 d</b> e ]"
        << "[ \\noteFormat<color=\"0x1b7edb\"> c1/4 d\\noteFormat<color=\"black\">  e ]" << true;
    // Upper-case markers are left alone, and the parser refuses them.
    QTest::newRow("markers are case-sensitive") << "[ <B>c1/4 d</B> e ]" << "[ <B>c1/4 d</B> e ]" << false;
    // In percussive mode each voice's opening bracket gets the one-line staff and an empty clef,
    // and each x becomes a1, keeping any duration written after it.
    QTest::newRow("percussive")
        << "[ \\percussive x/4 x _ x ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 a1 _ a1 ]" << true;
    QTest::newRow("every voice gets the one-line staff")
        << "{ [ \\percussive x/4 x ], [ x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 a1 ], "
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }" << true;
    // The bracket is rewritten first and leaves a blank before the x.
    QTest::newRow("x right after a bracket follows the rewrite order")
        << "[x/4 x] % percussive"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\"> a1/4 a1] % percussive" << true;
    // An x before the first bracket is not rewritten, though the voice still gets its staff, and
    // the text is refused.
    QTest::newRow("x at the very start stays")
        << "x [ c ] % percussive" << "x [ \\staffFormat<\"1-line\"> \\clef<\"\">  c ] % percussive" << false;
    // Only the lower-case word switches percussion on; the text is left as it is and refused.
    QTest::newRow("upper-case percussive is not percussive")
        << "[ c1/4 PERCUSSIVE ]" << "[ c1/4 PERCUSSIVE ]" << false;
    // A voice that has the one-line staff keeps it alone; every other voice
    // gets it, and every x is rewritten.
    QTest::newRow("one voice has the one-line staff already")
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive x/4 x ], [ x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive a1/4 a1 ], "
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }" << true;
    // A staff written in a comment outside the voice does not count as that voice's own, so the
    // voice still gets one.
    QTest::newRow("the one-line staff in a comment is no voice's")
        << "[ \\percussive x/4 x ] (* \\staffFormat<\"1-line\"> \\clef<\"\"> *)"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 a1 ] "
           "(* \\staffFormat<\"1-line\"> \\clef<\"\"> *)" << true;
    // Comments inside a voice do not count, however they are written; quoted
    // text opens no comment.
    QTest::newRow("the one-line staff in a comment inside the voice")
        << "[ \\percussive (* \\staffFormat<\"1-line\"> \\clef<\"\"> *) x/4 x ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive "
           "(* \\staffFormat<\"1-line\"> \\clef<\"\"> *) a1/4 a1 ]" << true;
    QTest::newRow("the one-line staff in a nested comment")
        << "[ \\percussive (* (* *) \\staffFormat<\"1-line\"> \\clef<\"\"> *) x/4 ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive "
           "(* (* *) \\staffFormat<\"1-line\"> \\clef<\"\"> *) a1/4 ]" << true;
    QTest::newRow("the one-line staff in a line comment")
        << "[ \\percussive % \\staffFormat<\"1-line\"> \\clef<\"\">\n x/4 ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive "
           "% \\staffFormat<\"1-line\"> \\clef<\"\">\n a1/4 ]" << true;
    // The staff after the quoted text still counts as the voice's own, so nothing is added; the x
    // is still rewritten.
    QTest::newRow("a quoted comment mark opens no comment")
        << "[ \\text<\"50% (*\"> \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive x/4 ]"
        << "[ \\text<\"50% (*\"> \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive a1/4 ]" << true;
    // Quoted text holds no voice bracket either.
    QTest::newRow("a quoted [ before the notes opens no voice")
        << "[ \\title<\"a [b\"> \\percussive x/4 ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\title<\"a [b\"> \\percussive a1/4 ]" << true;
    QTest::newRow("a quoted [ after the notes opens no voice")
        << "[ \\percussive x/4 \\text<\"c [d\"> x ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 \\text<\"c [d\"> a1 ]" << true;
    QTest::newRow("a quoted ] hides no staff written after it")
        << "[ \\title<\"a ]\"> \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive x/4 ]"
        << "[ \\title<\"a ]\"> \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive a1/4 ]" << true;
    // Both quoted ] leave the voices as two, each given the staff.
    QTest::newRow("a quoted ] ends no voice before the next")
        << "{ [ \\percussive x/4 \\text<\"]\"> ], [ \\title<\"][\"> x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 \\text<\"]\"> ], "
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\title<\"][\"> a1/2 ] }" << true;
    QTest::newRow("a quoted [ after a voice's staff opens no voice")
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive x/4 \\text<\"[\"> ], [ x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\"> \\percussive a1/4 \\text<\"[\"> ], "
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }" << true;
    // The escaped quotes do not close the string; the escaped backslash before the last quote
    // leaves that quote free to close it.
    QTest::newRow("escaped quotes keep the bracket quoted")
        << "[ \\title<\"a \\\"[\\\" \\\\\"> \\percussive x/4 ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\title<\"a \\\"[\\\" \\\\\"> \\percussive a1/4 ]"
        << true;
    QTest::newRow("quoted comment marks and brackets")
        << "{ [ \\title<\"(* [\"> \\percussive x/4 ], [ \\text<\"% ]\"> x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\title<\"(* [\"> \\percussive a1/4 ], "
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\text<\"% ]\"> a1/2 ] }" << true;
    // A quote in a comment opens no quoted text.
    QTest::newRow("a quote in a line comment")
        << "{ [ \\percussive x/4 ], % \"a\n[ x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 ], % \"a\n"
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }" << true;
    QTest::newRow("a quote in a block comment")
        << "{ [ \\percussive x/4 ], (* \" *) [ x/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 ], (* \" *) "
           "[ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }" << true;
    // The text is refused; the bracket inside the open quote gets nothing.
    QTest::newRow("an unterminated quote runs to the end")
        << "[ \\percussive x/4 \\title<\"a [b> ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive a1/4 \\title<\"a [b> ]" << false;
    // The evaluator's coloured copy of a rewritten answer.
    QTest::newRow("a rewritten text stays as it is")
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive \\noteFormat<color=\"green\"> a1/4 "
           "\\noteFormat<color=\"black\"> a1 ], [ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }"
        << "{ [ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive \\noteFormat<color=\"green\"> a1/4 "
           "\\noteFormat<color=\"black\"> a1 ], [ \\staffFormat<\"1-line\"> \\clef<\"\">  a1/2 ] }" << true;
    // Both rewrites apply; the black tag follows a1/4 directly because </b> sat right after the
    // note.
    QTest::newRow("highlighted percussion")
        << "[ \\percussive <b>x/4</b> ]"
        << "[ \\staffFormat<\"1-line\"> \\clef<\"\">  \\percussive \\noteFormat<color=\"0x1b7edb\"> a1/4"
           "\\noteFormat<color=\"black\">  ]" << true;
}

void TestScoreText::rewrites()
{
    QFETCH(QString, text);
    QFETCH(QString, rewritten);
    QFETCH(bool, accepted);

    Score score;
    // The return value tells whether the rewritten text parsed.
    QCOMPARE(score.setGMNCode(text), accepted);
    // The painter keeps the rewritten text whether it parsed or not.
    QCOMPARE(score.gmnCode(), rewritten);
}

void TestScoreText::nonPercussiveXIsWarned()
{
    Score score;
    // In non-percussive mode an x is neither rewritten nor accepted, and a single warning names
    // the problem.
    QVERIFY(!score.setGMNCode("[ c1/4 x ]"));
    QCOMPARE(score.gmnCode(), QString("[ c1/4 x ]"));
    QCOMPARE(log().linesContaining("percussive note(s) in non-percussive mode").size(), 1);
}

void TestScoreText::tagsAndTheirPersistence()
{
    Score score;
    Spies spies(score);

    QVERIFY(score.setGMNCode("[ \\key<3> \\solfege<\"minor\"> \\bpm<80> \\countingOverlay \\solfegeOverlay "
                             "\\metronome<\"accented\"> \\countIn \\meter<\"4/4\"> c1/4 d e f ]"));
    QCOMPARE(score.key(), 3);
    QCOMPARE(score.scaleType(), Music::Minor);
    QCOMPARE(score.tempo(), 80);
    QVERIFY(score.playbackRhythmSyllables());
    QVERIFY(score.playbackSolfegeSyllables());
    QCOMPARE(score.metronomeMode(), Metronome::ModeAccented);
    QVERIFY(score.metronomeScore());
    QVERIFY(score.metronomeCountIn());
    QVERIFY(!score.playbackPercussive());
    // gmnCode, tempo, metronome (mode, score, count-in), percussive, rhythm, solfege
    QCOMPARE(spies.counts(), QList<int>({ 1, 1, 3, 0, 1, 1 }));

    // A text without tags: key 0, the three flags off, the rest kept.
    spies.clear();
    // Key falls back to 0 and the overlay flags go off, while scale, tempo and metronome settings
    // stay; the rhythm and solfege flags each signal once as they flip.
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> c1/4 d e ]"));
    QCOMPARE(score.key(), 0);
    QCOMPARE(score.scaleType(), Music::Minor);
    QCOMPARE(score.tempo(), 80);
    QVERIFY(!score.playbackRhythmSyllables());
    QVERIFY(!score.playbackSolfegeSyllables());
    QCOMPARE(score.metronomeMode(), Metronome::ModeAccented);
    QVERIFY(score.metronomeScore());
    QVERIFY(score.metronomeCountIn());
    QCOMPARE(spies.counts(), QList<int>({ 1, 0, 0, 0, 1, 1 }));

    // Tags are found anywhere in the text, comments included.
    spies.clear();
    // Words in a % comment are read as tags too; rhythm stays off yet still signals, as its setter
    // emits on every write.
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> x/4 x x ] % percussive solfegeOverlay"));
    QVERIFY(score.playbackPercussive());
    QVERIFY(score.playbackSolfegeSyllables());
    QCOMPARE(spies.counts(), QList<int>({ 1, 0, 0, 1, 1, 1 }));

    spies.clear();
    // Back to a text with no tags: percussion and solfege switch off, and all three flags signal
    // again.
    QVERIFY(score.setGMNCode(kPlain));
    QVERIFY(!score.playbackPercussive());
    QCOMPARE(spies.counts(), QList<int>({ 1, 0, 0, 1, 1, 1 }));
}

void TestScoreText::tagWordsWithoutQuotes()
{
    Score score;
    QVERIFY(score.setGMNCode("[ \\key<-2> \\solfege<minor> \\metronome<talking> c1/4 d e f ]"));
    QCOMPARE(score.key(), -2);
    QCOMPARE(score.scaleType(), Music::Minor);
    QCOMPARE(score.metronomeMode(), Metronome::ModeTalking);
    QVERIFY(score.metronomeScore());
}

void TestScoreText::unknownTagWordsKeepTheOldValue()
{
    Score score;
    QVERIFY(score.setGMNCode("[ \\solfege<\"minor\"> \\metronome<\"talking\"> c1/4 ]"));
    score.setMetronomeScore(false);
    Spies spies(score);

    QVERIFY(score.setGMNCode("[ \\solfege<\"dorian\"> \\metronome<\"loud\"> c1/4 d ]"));
    QCOMPARE(score.scaleType(), Music::Minor);
    QCOMPARE(score.metronomeMode(), Metronome::ModeTalking);
    // The overlay is still switched on.
    QVERIFY(score.metronomeScore());
    QCOMPARE(spies.metronome.count(), 1);
    QCOMPARE(log().linesContaining("unknown scale type dorian").size(), 1);
    QCOMPARE(log().linesContaining("unknown metronome mode loud").size(), 1);
}

void TestScoreText::sameTextTwiceIsNotParsedAgain()
{
    Score score;
    QVERIFY(score.setGMNCode("[ <b>c1/4</b> \\bpm<90> d e f ]"));
    Spies spies(score);
    // The same input again, <b> markers and all, is not parsed anew: no signal of any kind.
    QVERIFY(score.setGMNCode("[ <b>c1/4</b> \\bpm<90> d e f ]"));
    QCOMPARE(spies.counts(), QList<int>({ 0, 0, 0, 0, 0, 0 }));
    QCOMPARE(spies.noteCount.count(), 0);
}

void TestScoreText::syntaxErrorKeepsThePreviousScore()
{
    Score score;
    QVERIFY(score.setGMNCode("[ \\key<2> \\meter<\"3/4\"> c1/4 d e ]"));
    const auto notes = score.noteInfoList();
    Spies spies(score);
    log().clear();

    // The missing ] makes this text fail.
    QVERIFY(!score.setGMNCode("[ \\key<-4> c1/4 d e"));
    // gmnCode reports the refused text, but validity, key, notes and the one measure all stay
    // those of the previous text, and nothing signals.
    QCOMPARE(score.gmnCode(), QString("[ \\key<-4> c1/4 d e"));
    QVERIFY(score.isGMNValid());
    QCOMPARE(score.key(), 2);
    QCOMPARE(score.noteInfoList().size(), notes.size());
    QCOMPARE(score.measureInfoList().size(), 1);
    QCOMPARE(spies.counts(), QList<int>({ 0, 0, 0, 0, 0, 0 }));

    // The warning tells what the parser found and where.
    const QStringList warnings = log().linesContaining("could not set GMN code");
    QCOMPARE(warnings.size(), 1);
    // The warning carries the parser's message and its line and column.
    QVERIFY2(warnings.first().contains("missing ']'") && warnings.first().contains("(line 1, col"),
             qPrintable(warnings.first()));
}

void TestScoreText::failedTextSetAgainIsParsedAgain()
{
    Score score;
    QVERIFY(score.setGMNCode(kPlain));
    QVERIFY(!score.setGMNCode("[ c1/4 d"));
    // Still the old score on show: the same failed text must not succeed.
    QVERIFY(!score.setGMNCode("[ c1/4 d"));
    // Both attempts reach the parser, so a refused text is not skipped as a repeat.
    QCOMPARE(log().linesContaining("could not set GMN code").size(), 2);

    QSignalSpy changed(&score, &Score::gmnCodeChanged);
    // kPlain differs from the failed text held now, so it is parsed and signals again even though
    // it was the last text accepted.
    QVERIFY(score.setGMNCode(kPlain));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(score.gmnCode(), QString(kPlain));
}

void TestScoreText::emptyTextShowsNoMusic_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    // Blanks only count as empty too.
    QTest::newRow("blanks") << " \n\t ";
}

void TestScoreText::emptyTextShowsNoMusic()
{
    QFETCH(QString, text);
    Score score;
    // A percussive, tagged score with drawn notes, so the test can see each of these go away.
    QVERIFY(score.setGMNCode("[ \\key<-2> \\countingOverlay \\solfegeOverlay \\percussive \\meter<\"4/4\"> "
                             "x/4 x x x ]"));
    QCOMPARE(score.noteCount(), 4);
    QVERIFY(inkedPixels(score) > 0);
    QVERIFY(score.width() > 0 && score.height() > 0);
    QCOMPARE(score.noteBoundingRects().size(), 4);
    Spies spies(score);

    // The empty text is accepted and emits one text and one note-count signal.
    QVERIFY(score.setGMNCode(text));
    QCOMPARE(spies.gmnCode.count(), 1);
    QCOMPARE(spies.noteCount.count(), 1);
    QCOMPARE(score.noteCount(), 0);
    QVERIFY(score.measureInfoList().isEmpty());
    QVERIFY(score.countingSyllables().isEmpty());
    QCOMPARE(score.duration(), 0.0);
    QCOMPARE(score.gmnCode(), text);
    QVERIFY(score.isGMNValid());
    // Nothing left to draw, nor anything of the earlier text in force: as a
    // text without tags, and the size of a score that was never given one.
    QCOMPARE(inkedPixels(score), 0);
    QCOMPARE(score.key(), 0);
    QVERIFY(!score.playbackRhythmSyllables());
    QVERIFY(!score.playbackSolfegeSyllables());
    QVERIFY(!score.playbackPercussive());
    QCOMPARE(QSizeF(score.width(), score.height()), QSizeF(0, 0));
    QVERIFY(score.noteBoundingRects().isEmpty());

    // The setters that rework the music find none to rework, and say nothing.
    log().clear();
    // Tempo and scaling are stored, yet with no music they change neither duration nor size and
    // log nothing.
    score.setTempo(120);
    score.setScalingFactor(3.0);
    QCOMPARE(log().lines(), QStringList());
    QCOMPARE(score.tempo(), 120);
    QCOMPARE(score.duration(), 0.0);
    QCOMPARE(QSizeF(score.width(), score.height()), QSizeF(0, 0));

    // Said once; and the music comes back with the next text.
    spies.clear();
    // The same empty text a second time emits nothing.
    QVERIFY(score.setGMNCode(text));
    QCOMPARE(spies.gmnCode.count(), 0);
    // kPlain brings the notes and a nonzero size back.
    QVERIFY(score.setGMNCode(kPlain));
    QCOMPARE(score.noteCount(), 4);
    QCOMPARE(spies.gmnCode.count(), 1);
    QVERIFY(score.width() > 0 && score.height() > 0);
}

void TestScoreText::layoutErrorSwitchesTheAnalysesOff()
{
    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> c1/4 d e ]"));
    QCOMPARE(score.noteInfoList().size(), 3);
    const QString goodText = score.gmnCode();

    // Margins wider than the page leave no room for the music.
    GuidoPageFormat format = score.guidoPageFormat();
    // A left margin as wide as the page leaves no width for music, so laying out fails and the
    // score turns invalid.
    format.marginleft = format.width;
    score.setGuidoPageFormat(format);
    QVERIFY(!score.isGMNValid());
    // While invalid, a new text is refused too.
    QVERIFY(!score.setGMNCode("[ c1/4 d e f g ]"));

    log().clear();
    // Each analysis logs its bail-out once, two lines in all, and the note list keeps the three
    // notes from before.
    score.analyzeMeasures();
    score.acquireNoteInfoList();
    QCOMPARE(log().linesContaining("gmn not valid; bailing out").size(), 2);
    QCOMPARE(score.noteInfoList().size(), 3);

    // A text that lays out again switches them back on.
    GuidoGetDefaultPageFormat(&format);
    score.setGuidoPageFormat(format);
    QVERIFY(score.setGMNCode("[ c1/4 d e f g ]"));
    QVERIFY(score.isGMNValid());
    QCOMPARE(score.noteInfoList().size(), 5);
    Q_UNUSED(goodText);
}

void TestScoreText::tempoBelowOneIsIgnored_data()
{
    QTest::addColumn<bool>("byTag");
    QTest::newRow("setter") << false;
    QTest::newRow("tag") << true;
}

void TestScoreText::tempoBelowOneIsIgnored()
{
    QFETCH(bool, byTag);

    Score score;
    // At 120 bpm four quarters last 4 × 0.5 s = 2.0 s, the duration checked below.
    QVERIFY(score.setGMNCode("[ \\bpm<120> c1/4 d e f ]"));
    QSignalSpy tempo(&score, &Score::tempoChanged);
    // Zero via tag or setter and -5 via setter are each ignored: tempo stays 120 and never
    // signals.
    if (byTag)
        QVERIFY(score.setGMNCode("[ \\bpm<0> c1/4 d e f ]"));
    else
        score.setTempo(0);
    score.setTempo(-5);
    QCOMPARE(score.tempo(), 120);
    QCOMPARE(tempo.count(), 0);
    QCOMPARE(score.duration(), 2.0);
    // The notes keep finite times, laid out at 120 rather than 0.
    for (const Score::NoteInfo& note : score.noteInfoList())
        QVERIFY(std::isfinite(note.start) && std::isfinite(note.end));
}

void TestScoreText::setters()
{
    Score score;
    QSignalSpy metronome(&score, &Score::metronomeChanged);
    QSignalSpy enabled(&score, &Score::playbackEnabledChanged);
    QSignalSpy rhythm(&score, &Score::playbackRhythmSyllablesChanged);

    score.setMetronomeMode(Metronome::ModeMonotone);  // signals even without a change
    score.setMetronomeCountIn(false);                 // no change: no signal
    // Switching the score overlay on signals, which with the mode's signal makes two.
    score.setMetronomeScore(true);
    QCOMPARE(metronome.count(), 2);
    QCOMPARE(score.metronome().mode(), Metronome::ModeMonotone);

    // Playback starts enabled, so only the switch to false signals.
    score.setPlaybackEnabled(true);
    score.setPlaybackEnabled(false);
    QCOMPARE(enabled.count(), 1);

    // The rhythm flag signals on every write, even the repeated false.
    score.setPlaybackRhythmSyllables(false);
    score.setPlaybackRhythmSyllables(false);
    QCOMPARE(rhythm.count(), 2);
}

QTEST_MAIN(TestScoreText)
#include "tst_scoretext.moc"
