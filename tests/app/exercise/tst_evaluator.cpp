/*
 * Tests how the Evaluator grades input against an answer score. In RHYTHM mode it grades the
 * distance between a tap and a note's start against the perfect, slight and severe thresholds. In
 * PITCH mode it grades the semitone distance from the written note. finalize() settles every
 * sounding note not yet graded. evaluate() returns whether the answer is complete, and
 * getGmnBasedOnInput() gives the answer text with coloured notes. Grades are read through
 * GradeLog, which spies on inputEvaluated, so each check sees the emitted signals in the order
 * they were sent.
 */
#include "evaluatortestsupport.h"

#include <QCoreApplication>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

using namespace EvaluatorTest;

using Taps = QList<double>;

// One sung note: pitch class and octave in the detector's numbering.
struct Sung
{
    Pitch::Note note;
    int octave;
};
using Sungs = QList<Sung>;
// Registering the list type is what lets Sungs be used as a QTest data column and fetched with
// QFETCH.
Q_DECLARE_METATYPE(Sungs)

class TestEvaluator : public QObject
{
    Q_OBJECT

private slots:
    // The notation engine is started once, before any Score is given text, because every test
    // below builds its answer by parsing GMN.
    void initTestCase();

    void rhythmGradesOneNote_data();
    void rhythmGradesOneNote();
    void rhythmMatching_data();
    void rhythmMatching();
    void rhythmLeavesTheTextAlone();

    void pitchGrades_data();
    void pitchGrades();
    void pitchFollowsSoundingNotes_data();
    void pitchFollowsSoundingNotes();
    void pitchIgnoresNoneAndTimes();

    void settlingMarksEveryUngradedNoteWrong_data();
    void settlingMarksEveryUngradedNoteWrong();
    void answerWithoutSoundingNotes_data();
    void answerWithoutSoundingNotes();
    void resetRestoresTheText();
    void percussiveColouredTextShowsTheAnswer();
    void textTheEngineRefusedIsNotColoured();

    void thresholdsAreChecked();
    void entryText();
    void gradesTravelQueuedFromAnotherThread();
};

void TestEvaluator::initTestCase()
{
    startEngine();
}

// One expected note at 1.0 s (a rest before it).
void TestEvaluator::rhythmGradesOneNote_data()
{
    QTest::addColumn<QList<double>>("thresholds");  // perfect, slight, severe; empty: defaults
    QTest::addColumn<double>("tap");
    QTest::addColumn<QString>("grades");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<double>("outcome");

    // With the defaults, the rows show that 0.07 s off is still PERFECT, 0.1 s is LATE or EARLY,
    // and 0.2 s is VERY_LATE or VERY_EARLY. An offset of exactly 0.25 s is already WRONG. Outcomes
    // step 1.0, 0.75, 0.5 and 0.0.
    const QList<double> defaults;
    QTest::newRow("perfect") << defaults << 1.0 << "1:PERFECT" << true << 1.0;
    QTest::newRow("late within perfect") << defaults << 1.07 << "1:PERFECT" << true << 1.0;
    QTest::newRow("late") << defaults << 1.1 << "1:LATE" << true << 0.75;
    QTest::newRow("very late") << defaults << 1.2 << "1:VERY_LATE" << true << 0.5;
    QTest::newRow("exactly severe late") << defaults << 1.25 << "1:WRONG" << true << 0.0;
    QTest::newRow("early") << defaults << 0.9 << "1:EARLY" << true << 0.75;
    QTest::newRow("very early") << defaults << 0.8 << "1:VERY_EARLY" << true << 0.5;
    QTest::newRow("overflow") << defaults << 2.01 << "1:WRONG*" << true << 0.0;
    QTest::newRow("before anything is expected") << defaults << -0.3 << "" << false << 0.0;

    // Thresholds exact in binary, so that every bound is hit exactly.
    const QList<double> exact{0.0625, 0.125, 0.25};
    QTest::newRow("exactly perfect late") << exact << 1.0625 << "1:LATE" << true << 0.75;
    QTest::newRow("exactly perfect early") << exact << 0.9375 << "1:EARLY" << true << 0.75;
    QTest::newRow("exactly slight late") << exact << 1.125 << "1:VERY_LATE" << true << 0.5;
    QTest::newRow("exactly slight early") << exact << 0.875 << "1:VERY_EARLY" << true << 0.5;
    QTest::newRow("exactly severe early") << exact << 0.75 << "1:WRONG" << true << 0.0;
    QTest::newRow("just inside severe early") << exact << 0.7500001 << "1:VERY_EARLY" << true << 0.5;
}

void TestEvaluator::rhythmGradesOneNote()
{
    QFETCH(QList<double>, thresholds);
    QFETCH(double, tap);
    QFETCH(QString, grades);
    QFETCH(bool, complete);
    QFETCH(double, outcome);

    // At 60 bpm a quarter lasts 1 s, so the rest is entry 0 and the note, entry 1, starts at 1.0
    // s. That is why grades read "1:...". A tap at -0.3 s is 1.3 s before the note and grades
    // nothing.
    auto score = answer("[ \\bpm<60> _/4 c1/4 ]");
    QCOMPARE(score->noteInfoList().size(), 2);
    QCOMPARE(score->noteInfoList().at(1).start, 1.0);
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::RHYTHM);
    if (!thresholds.isEmpty())
        evaluator.setRhythmThresholds(thresholds.at(0), thresholds.at(1), thresholds.at(2));
    GradeLog log(evaluator);

    // The octave is -1 because rhythm mode grades only the time. The return value is true once
    // every sounding note has a grade.
    QCOMPARE(evaluator.evaluate(Pitch::C, -1, tap), complete);
    QCOMPARE(log.take(), grades);
    QCOMPARE(evaluator.getOutcome(), outcome);
}

void TestEvaluator::rhythmMatching_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<Taps>("taps");
    // Each overflow row taps just past the answer's end: 2.0 s in the one-note test, 4.0 s for
    // four quarters, and 4.2 s for the 13/8 answer. An overflowing tap settles every note left as
    // WRONG and skipped.
    QTest::addColumn<QString>("grades");     // including what finalize() settles
    QTest::addColumn<int>("completingTap");  // index of the first tap that completes; -1 none
    QTest::addColumn<double>("outcome");

    // Quarters of 1 s at 60 bpm; at 75 bpm sixteenths are 0.2 s apart.
    const QString fourQuarters = "[ \\bpm<60> c1/4 d e f ]";
    const QString sixteenths = "[ \\bpm<75> c1/16 d/16 e/8 ]";
    const QString twoQuarters = "[ \\bpm<60> c1/4 d/4 ]";

    QTest::newRow("in time") << fourQuarters << Taps{0, 1, 2, 3}
                             << "0:PERFECT 1:PERFECT 2:PERFECT 3:PERFECT" << 3 << 1.0;
    QTest::newRow("one of each mark") << fourQuarters << Taps{0, 1.1, 2.2}
                                      << "0:PERFECT 1:LATE 2:VERY_LATE 3:WRONG*" << -1 << 0.5625;
    QTest::newRow("missing in the middle") << fourQuarters << Taps{0, 2, 3}
                                           << "0:PERFECT 2:PERFECT 3:PERFECT 1:WRONG*" << 2 << 0.75;
    QTest::newRow("nothing tapped") << fourQuarters << Taps{}
                                    << "0:WRONG* 1:WRONG* 2:WRONG* 3:WRONG*" << -1 << 0.0;
    // At 75 bpm a sixteenth lasts 0.2 s, so notes start at 0, 0.2 and 0.4 s. A tap at 0.19 s is
    // nearest note 1 but goes to note 0, the first ungraded note within severe, as VERY_LATE. A
    // second tap at 0.1 s lands 0.1 early on note 1, giving EARLY; the outcome is (0.75 + 0.75) /
    // 3 = 0.5.
    QTest::newRow("first ungraded within severe, not the nearest")
        << sixteenths << Taps{0.19, 0.2, 0.4} << "0:VERY_LATE 1:PERFECT 2:PERFECT" << 2 << (0.5 + 1 + 1) / 3;
    QTest::newRow("same place twice goes to the next note")
        << sixteenths << Taps{0.1, 0.1} << "0:LATE 1:EARLY 2:WRONG*" << -1 << (0.75 + 0.75) / 3;
    // A tap at 0.3 s is nearest the graded note 0 and is dropped. A tap at 0.6 s is 0.4 s before
    // the ungraded note 1, beyond severe, yet it takes that note as WRONG and completes the answer
    // at tap index 1.
    QTest::newRow("nearest note already graded: ignored")
        << twoQuarters << Taps{0, 0.3, 1} << "0:PERFECT 1:PERFECT" << 2 << 1.0;
    QTest::newRow("extra tap nearest an ungraded note takes it")
        << twoQuarters << Taps{0, 0.6, 1} << "0:PERFECT 1:WRONG" << 1 << 0.5;
    // -0.3 s is beyond severe before note 0 and is ignored. -0.2 s is within severe and so
    // VERY_EARLY; the outcome is (0.5 + 1) / 2 = 0.75.
    QTest::newRow("too early is ignored, just in time is very early")
        << twoQuarters << Taps{-0.3, -0.2, 1} << "0:VERY_EARLY 1:PERFECT" << 2 << 0.75;
    // 13/8 whole notes at 100 bpm: the last note starts at 3.9 s.
    QTest::newRow("late after the last note") << "[ \\bpm<100> _*13/8 c1/8 ]" << Taps{4.0}
                                              << "1:LATE" << 0 << 0.75;
    QTest::newRow("far after the last note overflows") << "[ \\bpm<100> _*13/8 c1/8 ]" << Taps{5.0}
                                                       << "1:WRONG*" << 0 << 0.0;
    QTest::newRow("overflow settles what is left") << fourQuarters << Taps{0, 1, 4.01}
                                                   << "0:PERFECT 1:PERFECT 2:WRONG* 3:WRONG*" << 2 << 0.5;
    // A rest or tied continuation 0.25 s before a note would otherwise take
    // a perfect tap of that note and leave the note wrong.
    QTest::newRow("rest before a note does not take its tap")
        << "[ \\bpm<60> c1/4 _/16 d*3/16 ]" << Taps{0, 1.24} << "0:PERFECT 2:PERFECT" << 1 << 1.0;
    QTest::newRow("tied continuation does not take the next note's tap")
        << "[ \\bpm<60> \\tie(c1/4 c/16) d*3/16 ]" << Taps{0, 1.24} << "0:PERFECT 2:PERFECT" << 1 << 1.0;
    // Here the rest at 1.0 s is logged as PERFECT for the tap 0.05 s after it, and d keeps its own
    // perfect tap at 2 s.
    QTest::newRow("extra tap in a rest is absorbed by it")
        << "[ \\bpm<60> c1/4 _/4 d/4 ]" << Taps{0, 1.05, 2} << "0:PERFECT 1:PERFECT 2:PERFECT" << 2 << 1.0;
    QTest::newRow("answer ending in a rest completes at its last note")
        << "[ \\bpm<60> c1/4 d/4 _/4 ]" << Taps{0, 1} << "0:PERFECT 1:PERFECT" << 1 << 1.0;
}

void TestEvaluator::rhythmMatching()
{
    QFETCH(QString, gmn);
    QFETCH(Taps, taps);
    QFETCH(QString, grades);
    QFETCH(int, completingTap);
    QFETCH(double, outcome);

    auto score = answer(gmn);
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::RHYTHM);
    GradeLog log(evaluator);

    // completingTap turns into the expected return of every call, false before that index and true
    // from it on. The NONE call 1 ms after each tap must return the same value and emit nothing.
    for (int i = 0; i < taps.size(); ++i) {
        const bool complete = completingTap >= 0 && i >= completingTap;
        QCOMPARE(evaluator.evaluate(Pitch::C, -1, taps.at(i)), complete);
        // A keyboard tap is followed by a note of NONE, which changes nothing.
        QCOMPARE(evaluator.evaluate(Pitch::NONE, -1, taps.at(i) + 0.001), complete);
    }
    evaluator.finalize();
    QCOMPARE(log.take(), grades);
    QCOMPARE(evaluator.getOutcome(), outcome);
}

void TestEvaluator::rhythmLeavesTheTextAlone()
{
    auto score = answer("[ \\bpm<60> c1/4 d e ]");
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::RHYTHM);
    // Even with a wrong pitch and a late tap, rhythm mode leaves the input text identical to the
    // answer's.
    evaluator.evaluate(Pitch::D, 4, 0.0);
    evaluator.evaluate(Pitch::C, 4, 1.2);
    evaluator.finalize();
    QCOMPARE(evaluator.getGmnBasedOnInput(), score->gmnCode());
}

// The expected note is the detector's C of octave 4 (MIDI 60).
void TestEvaluator::pitchGrades_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<double>("outcome");
    QTest::addColumn<QString>("text");

    const QString correct = "[ " + green("c1/4") + " ]";
    QTest::newRow("0") << int(Pitch::C) << 4 << "PERFECT" << 1.0 << correct;
    QTest::newRow("-1") << int(Pitch::B) << 3 << "LOW" << 0.75 << "[ " + red("b0/4") + " ]";
    QTest::newRow("-2") << int(Pitch::ASharp) << 3 << "LOW" << 0.75 << "[ " + red("a#0/4") + " ]";
    QTest::newRow("-3") << int(Pitch::A) << 3 << "VERY_LOW" << 0.5 << "[ " + red("a0/4") + " ]";
    QTest::newRow("-4") << int(Pitch::GSharp) << 3 << "VERY_LOW" << 0.5 << "[ " + red("g#0/4") + " ]";
    QTest::newRow("-5") << int(Pitch::G) << 3 << "WRONG" << 0.0 << "[ " + red("g0/4") + " ]";
    QTest::newRow("+1") << int(Pitch::CSharp) << 4 << "HIGH" << 0.75 << "[ " + red("c#1/4") + " ]";
    QTest::newRow("+2") << int(Pitch::D) << 4 << "VERY_HIGH" << 0.5 << "[ " + red("d1/4") + " ]";
    QTest::newRow("+3") << int(Pitch::DSharp) << 4 << "VERY_HIGH" << 0.5 << "[ " + red("d#1/4") + " ]";
    QTest::newRow("+4") << int(Pitch::E) << 4 << "VERY_HIGH" << 0.5 << "[ " + red("e1/4") + " ]";
    QTest::newRow("+5") << int(Pitch::F) << 4 << "WRONG" << 0.0 << "[ " + red("f1/4") + " ]";
    QTest::newRow("an octave up") << int(Pitch::C) << 5 << "WRONG" << 0.0 << "[ " + red("c2/4") + " ]";
    QTest::newRow("an octave down") << int(Pitch::C) << 3 << "WRONG" << 0.0 << "[ " + red("c0/4") + " ]";
    // An octave the notation engine cannot read is written as the nearest it can.
    QTest::newRow("beyond the written range") << int(Pitch::C) << 11 << "WRONG" << 0.0
                                              << "[ " + red("c6/4") + " ]";
}

void TestEvaluator::pitchGrades()
{
    QFETCH(int, note);
    QFETCH(int, octave);
    QFETCH(QString, grade);
    QFETCH(double, outcome);
    QFETCH(QString, text);

    auto score = answer("[ c1/4 ]");
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);
    GradeLog log(evaluator);

    // One note with any pitch completes the answer. The coloured text is then parsed again to
    // prove the colour tags left it readable GMN.
    QVERIFY(evaluator.evaluate(static_cast<Pitch::Note>(note), octave, 0.0));
    QCOMPARE(log.take(), "0:" + grade);
    QCOMPARE(evaluator.getOutcome(), outcome);
    QCOMPARE(evaluator.getGmnBasedOnInput(), text);

    Score input;
    QVERIFY2(input.setGMNCode(evaluator.getGmnBasedOnInput()), "the coloured text must stay readable");
}

void TestEvaluator::pitchFollowsSoundingNotes_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<Sungs>("sung");
    QTest::addColumn<QString>("grades");
    QTest::addColumn<int>("completingNote");
    QTest::addColumn<QString>("text");

    const Sung c4{Pitch::C, 4}, d4{Pitch::D, 4}, e4{Pitch::E, 4}, c5{Pitch::C, 5}, f4{Pitch::F, 4};

    // Only sounding notes are graded: the rest (index 1) and the tie's second d (index 3) are
    // skipped, so grades land on 0, 2 and 4. Only the tie's first note is coloured.
    QTest::newRow("rests and ties are passed over")
        << "[ c1/4 _/4 \\tie(d/4 d/4) e/4 ]" << Sungs{c4, d4, e4} << "0:PERFECT 2:PERFECT 4:PERFECT" << 2
        << "[ " + green("c1/4") + " _/4 \\tie(" + green("d/4") + " d/4) " + green("e/4") + " ]";
    QTest::newRow("answer ending in a tie completes at its last sung note")
        << "[ c1/4 \\tie(d/4 d/4) ]" << Sungs{c4, d4} << "0:PERFECT 1:PERFECT" << 1
        << "[ " + green("c1/4") + " \\tie(" + green("d/4") + " d/4) ]";
    QTest::newRow("answer ending in a rest completes at its last sung note")
        << "[ c1/4 d/4 _/2 ]" << Sungs{c4, d4} << "0:PERFECT 1:PERFECT" << 1
        << "[ " + green("c1/4") + " " + green("d/4") + " _/2 ]";
    // Sung a C of octave 5, the note is written c2. The next note then gets its octave written out
    // as d1, so that GMN's carried-over octave does not move the following notes up.
    QTest::newRow("a written-in octave does not move the next notes")
        << "[ c1/4 d e ]" << Sungs{c5} << "0:WRONG 1:WRONG* 2:WRONG*" << -1
        << "[ " + red("c2/4") + " d1 e ]";
    // d4 against c is +2, VERY_HIGH; f4 against e is +1, HIGH. The multiplier and the dot stay on
    // the rewritten notes, and only a changed note gets its octave spelled out.
    QTest::newRow("duration multiplier and dots stay")
        << "[ c1*3/8 d. e/8 ]" << Sungs{d4, d4, f4} << "0:VERY_HIGH 1:PERFECT 2:HIGH" << 2
        << "[ " + red("d1*3/8") + " " + green("d.") + " " + red("f1/8") + " ]";
    QTest::newRow("a note joined to its neighbours")
        << "[\\meter<\"2/4\">c1/4|d/4]" << Sungs{c4, e4} << "0:PERFECT 1:VERY_HIGH" << 1
        << "[\\meter<\"2/4\">" + green("c1/4") + "|" + red("e1/4") + "]";
    // Only the first voice is graded. The "d e" after % is a comment, not notes, and the tag text
    // containing ">" is left untouched.
    QTest::newRow("tags, comments and a second voice stay")
        << "{ [ \\clef<\"g\"> \\text<\"a > b c\">(c1/4) % d e\n d/4 ], [ {c0/2, g0/2} ] }" << Sungs{d4, d4}
        << "0:VERY_HIGH 1:PERFECT" << 1
        << "{ [ \\clef<\"g\"> \\text<\"a > b c\">(" + red("d1/4") + ") % d e\n " + green("d/4")
               + " ], [ {c0/2, g0/2} ] }";
    QTest::newRow("solfege and accidental spellings")
        << "[ sol1/4 fis& des2 ]" << Sungs{{Pitch::G, 4}, {Pitch::F, 4}, {Pitch::CSharp, 5}}
        << "0:PERFECT 1:PERFECT 2:PERFECT" << 2
        << "[ " + green("sol1/4") + " " + green("fis&") + " " + green("des2") + " ]";
}

void TestEvaluator::pitchFollowsSoundingNotes()
{
    QFETCH(QString, gmn);
    QFETCH(Sungs, sung);
    QFETCH(QString, grades);
    QFETCH(int, completingNote);
    QFETCH(QString, text);

    auto score = answer(gmn);
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);
    GradeLog log(evaluator);

    // Sung notes are 0.5 s apart, which pitch mode ignores. evaluate() must return true exactly at
    // completingNote and false on every other call.
    for (int i = 0; i < sung.size(); ++i)
        QCOMPARE(evaluator.evaluate(sung.at(i).note, sung.at(i).octave, 0.5 * i), i == completingNote);
    evaluator.finalize();
    QCOMPARE(log.take(), grades);
    QCOMPARE(evaluator.getGmnBasedOnInput(), text);

    // What the input score shows must read as the same music where it was
    // sung right, and stay a text the notation engine accepts.
    Score input;
    QVERIFY(input.setGMNCode(evaluator.getGmnBasedOnInput()));
    // The coloured text must yield as many notes as the answer, so no colour tag adds or loses an
    // event.
    QCOMPARE(input.noteInfoList().size(), score->noteInfoList().size());
}

void TestEvaluator::pitchIgnoresNoneAndTimes()
{
    auto score = answer("[ \\bpm<60> c1/4 d/4 ]");
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);
    GradeLog log(evaluator);

    // NONE and a value past the last pitch class, 13, are both ignored without a grade.
    QVERIFY(!evaluator.evaluate(Pitch::NONE, 4, 0.0));
    QVERIFY(!evaluator.evaluate(static_cast<Pitch::Note>(13), 4, 0.0));
    QCOMPARE(log.take(), QString());
    // Pitch mode has no overflow: a note at 100 s simply grades entry 0, and one at -5 s grades
    // entry 1 and completes the answer.
    QVERIFY(!evaluator.evaluate(Pitch::C, 4, 100.0));  // far after the answer: no overflow in pitch mode
    QVERIFY(!evaluator.evaluate(Pitch::NONE, 4, 0.1));
    QVERIFY(evaluator.evaluate(Pitch::D, 4, -5.0));
    QCOMPARE(log.take(), QString("0:PERFECT 1:PERFECT"));
    // Complete: later notes change nothing.
    QVERIFY(evaluator.evaluate(Pitch::E, 4, 2.0));
    QCOMPARE(log.take(), QString());
    QCOMPARE(evaluator.getOutcome(), 1.0);
}

void TestEvaluator::settlingMarksEveryUngradedNoteWrong_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rhythm");
    QTest::addColumn<int>("pitch");

    // Each mode sets WRONG only on the aspect it grades and leaves the other aspect NONE.
    QTest::newRow("rhythm") << int(Evaluator::RHYTHM) << int(Evaluator::WRONG) << int(Evaluator::NONE);
    QTest::newRow("pitch") << int(Evaluator::PITCH) << int(Evaluator::NONE) << int(Evaluator::WRONG);
    QTest::newRow("both") << int(Evaluator::RHYTHM_AND_PITCH) << int(Evaluator::WRONG) << int(Evaluator::WRONG);
}

void TestEvaluator::settlingMarksEveryUngradedNoteWrong()
{
    QFETCH(int, mode);
    QFETCH(int, rhythm);
    QFETCH(int, pitch);

    // The sounding entries are 0, 2 and 4. Entry 1 is the rest and entry 3 the tie's continuation.
    auto score = answer("[ \\bpm<60> c1/4 _/4 \\tie(d/4 d/4) e/4 ]");
    Evaluator evaluator(*score);
    evaluator.setMode(static_cast<Evaluator::mode_e>(mode));
    GradeLog log(evaluator);

    // finalize() runs before any input, so every sounding note is settled, skipped and marked
    // evaluated. The silent entries are evaluated too but not skipped, with both grades NONE, and
    // they are never emitted.
    evaluator.finalize();
    const auto emitted = log.entries();
    QCOMPARE(emitted.size(), 3);
    const QList<int> soundingIndices{0, 2, 4};
    for (int i = 0; i < emitted.size(); ++i) {
        QCOMPARE(emitted.at(i).first, soundingIndices.at(i));
        QCOMPARE(int(emitted.at(i).second.rhythmAccuracy), rhythm);
        QCOMPARE(int(emitted.at(i).second.pitchAccuracy), pitch);
        QVERIFY(emitted.at(i).second.skipped);
        QVERIFY(emitted.at(i).second.evaluated);
    }
    const QList<Evaluator::EvaluationEntry> entries = evaluator.evaluationList();
    QCOMPARE(entries.size(), 5);
    for (int silent : {1, 3}) {
        QVERIFY(entries.at(silent).evaluated);
        QVERIFY(!entries.at(silent).skipped);
        QCOMPARE(entries.at(silent).rhythmAccuracy, Evaluator::NONE);
        QCOMPARE(entries.at(silent).pitchAccuracy, Evaluator::NONE);
    }
    QCOMPARE(evaluator.getOutcome(), 0.0);
    // Once settled, the answer counts as complete: evaluate() returns true and emits nothing
    // further.
    QVERIFY(evaluator.evaluate(Pitch::C, 4, 0.0));
    QCOMPARE(log.entries().size(), 3);
}

void TestEvaluator::answerWithoutSoundingNotes_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("mode");

    // Each empty answer is tried in all three modes. The mode's number is put in the row name to
    // keep the names distinct.
    for (int mode : {int(Evaluator::RHYTHM), int(Evaluator::PITCH), int(Evaluator::RHYTHM_AND_PITCH)}) {
        const QByteArray suffix = " mode " + QByteArray::number(mode);
        QTest::newRow(("rests only" + suffix).constData()) << "[ _/4 _/4 ]" << mode;
        QTest::newRow(("no event" + suffix).constData()) << "[ \\meter<\"4/4\"> ]" << mode;
        QTest::newRow(("no text" + suffix).constData()) << QString() << mode;
    }
}

void TestEvaluator::answerWithoutSoundingNotes()
{
    QFETCH(QString, gmn);
    QFETCH(int, mode);

    Score score;
    if (!gmn.isEmpty())
        QVERIFY(score.setGMNCode(gmn));
    Evaluator evaluator(score);
    evaluator.setMode(static_cast<Evaluator::mode_e>(mode));
    GradeLog log(evaluator);

    QCOMPARE(evaluator.getOutcome(), 0.0);
    // With no sounding note the answer is complete from the start. The outcome must still be a
    // real 0.0: NaN is checked first, since a NaN could not match the comparison that follows.
    QVERIFY(evaluator.evaluate(Pitch::C, 4, 0.0));
    evaluator.finalize();
    QCOMPARE(log.take(), QString());
    const double outcome = evaluator.getOutcome();
    QVERIFY(!std::isnan(outcome));
    QCOMPARE(outcome, 0.0);
    QCOMPARE(evaluator.getGmnBasedOnInput(), score.gmnCode());
}

void TestEvaluator::resetRestoresTheText()
{
    auto score = answer("[ c1/4 d e ]");
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);
    GradeLog log(evaluator);

    evaluator.evaluate(Pitch::F, 5, 0.0);
    evaluator.evaluate(Pitch::D, 4, 0.5);
    evaluator.finalize();
    // F of octave 5 is 17 semitones over c1 and is written f2. d is written d1 because it follows
    // a note whose octave changed.
    QCOMPARE(evaluator.getGmnBasedOnInput(), "[ " + red("f2/4") + " " + green("d1") + " e ]");
    log.take();

    // reset() brings back the answer text, clears every entry's evaluated flag and returns the
    // outcome to 0. The next attempt therefore starts from the answer, not from the earlier
    // coloured text.
    evaluator.reset();
    QCOMPARE(evaluator.getGmnBasedOnInput(), score->gmnCode());
    for (const Evaluator::EvaluationEntry& entry : evaluator.evaluationList())
        QVERIFY(!entry.evaluated);
    QCOMPARE(evaluator.getOutcome(), 0.0);

    // A new attempt is graded and coloured from the answer itself.
    QVERIFY(!evaluator.evaluate(Pitch::C, 4, 0.0));
    QVERIFY(!evaluator.evaluate(Pitch::D, 4, 0.5));
    QVERIFY(evaluator.evaluate(Pitch::E, 4, 1.0));
    QCOMPARE(log.take(), QString("0:PERFECT 1:PERFECT 2:PERFECT"));
    // When coloured fresh from the answer, d and e keep their bare spelling, since no octave
    // before them changed.
    QCOMPARE(evaluator.getGmnBasedOnInput(), "[ " + green("c1/4") + " " + green("d") + " " + green("e") + " ]");
    QCOMPARE(evaluator.getOutcome(), 1.0);
}

// The coloured copy of a percussive answer, set on the input score, shows the
// answer's music on the answer's one-line staff.
void TestEvaluator::percussiveColouredTextShowsTheAnswer()
{
    auto score = answer("[ \\percussive \\meter<\"4/4\"> x/4 x/8 x/8 _/4 x/4 ]");
    // The answer holds exactly one staffFormat. The coloured copy must keep exactly one, with one
    // clef, survive a parse round trip unchanged, and keep every note's time segment.
    QCOMPARE(score->gmnCode().count("staffFormat"), 1);
    Evaluator evaluator(*score);
    // Percussion is shown as a1 (the detector's A of octave 4).
    evaluator.setMode(Evaluator::PITCH);
    evaluator.evaluate(Pitch::A, 4, 0.0);
    evaluator.finalize();
    const QString coloured = evaluator.getGmnBasedOnInput();
    QVERIFY(coloured.contains("color"));

    Score input;
    QVERIFY(input.setGMNCode(coloured));
    QCOMPARE(input.gmnCode(), coloured);
    QCOMPARE(input.gmnCode().count("staffFormat"), 1);
    QCOMPARE(input.gmnCode().count("clef"), 1);
    QCOMPARE(input.noteCount(), score->noteCount());
    for (int i = 0; i < score->noteCount(); ++i)
        QCOMPARE(input.noteInfoList().at(i).timeSegment, score->noteInfoList().at(i).timeSegment);
}

// The score keeps the notes of its last good text while gmnCode() holds the
// refused one: the notes are graded, nothing is coloured.
void TestEvaluator::textTheEngineRefusedIsNotColoured()
{
    auto score = answer("[ c1/4 d/4 ]");
    // The refused text stays in gmnCode() while the notes of "[ c1/4 d/4 ]" are kept. E against d
    // is therefore +2, VERY_HIGH.
    QVERIFY(!score->setGMNCode("[ e1/4 f/4 q/4 ]"));
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);
    GradeLog log(evaluator);

    QVERIFY(!evaluator.evaluate(Pitch::C, 4, 0.0));
    QVERIFY(evaluator.evaluate(Pitch::E, 4, 0.5));
    QCOMPARE(log.take(), QString("0:PERFECT 1:VERY_HIGH"));
    QCOMPARE(evaluator.getGmnBasedOnInput(), score->gmnCode());
}

void TestEvaluator::thresholdsAreChecked()
{
    auto score = answer("[ \\bpm<60> c1/4 ]");
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::RHYTHM);
    {
        AssertRecorder asserts;
        // These calls break the order rules. Rhythm needs perfect > 0, while pitch allows perfect
        // = 0. The second pitch call fails only because severe equals slight.
        evaluator.setRhythmThresholds(0.2, 0.1, 0.3);
        evaluator.setPitchThresholds(-1, 2, 4);
        evaluator.setPitchThresholds(0, 2, 2);
        QCOMPARE(asserts.expressions(),
                 QStringList({"perfect > 0 && slight > perfect && severe > slight",
                              "perfect >= 0 && slight > perfect && severe > slight",
                              "perfect >= 0 && slight > perfect && severe > slight"}));
    }
    // Stored anyway, as after the user chose to go on.
    GradeLog log(evaluator);
    // The rhythm thresholds were stored despite the assertion. With perfect at 0.2, a tap 0.15 s
    // late is PERFECT.
    evaluator.evaluate(Pitch::C, 4, 0.15);
    QCOMPARE(log.take(), QString("0:PERFECT"));
}

void TestEvaluator::entryText()
{
    Evaluator::EvaluationEntry entry;
    // toString() writes fixed-width columns, so the blank or "(skipped)" prefix and each grade
    // name are padded to the same width.
    QCOMPARE(entry.toString(), QString("                Rhythm:NONE       Pitch:NONE      "));
    entry.rhythmAccuracy = Evaluator::VERY_EARLY;
    entry.pitchAccuracy = Evaluator::WRONG;
    entry.skipped = true;
    QCOMPARE(entry.toString(), QString("(skipped)       Rhythm:VERY_EARLY Pitch:WRONG     "));
}

// Grades made on a worker thread (the detector's) reach an object of the main
// thread queued, in order and intact.
void TestEvaluator::gradesTravelQueuedFromAnotherThread()
{
    auto score = answer("[ c1/4 d e f ]");
    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);
    // The entry type must be registered with the meta-type system before it can travel as a queued
    // signal argument.
    QVERIFY(QMetaType::type("Evaluator::EvaluationEntry") != QMetaType::UnknownType);

    QObject receiver;
    QStringList received;
    // The receiver lives on the main thread, so the queued connection delivers each grade there.
    // The lambda asserts this on every call.
    connect(&evaluator, &Evaluator::inputEvaluated, &receiver,
            [&](int index, const Evaluator::EvaluationEntry& entry) {
                QCOMPARE(QThread::currentThread(), qApp->thread());
                received << QString("%1:%2").arg(index).arg(gradeName(entry.pitchAccuracy));
            },
            Qt::QueuedConnection);

    std::thread worker([&] {
        evaluator.evaluate(Pitch::C, 4, 0.0);
        evaluator.evaluate(Pitch::E, 4, 0.5);
    });
    worker.join();
    // The queued grades wait for the main thread's event loop, which has not run yet. Nothing has
    // arrived even though the worker has joined.
    QVERIFY(received.isEmpty());
    evaluator.finalize();
    // finalize() on the main thread queues entries 2 and 3 behind the worker's 0 and 1.
    // QTRY_COMPARE spins the event loop until all four arrive, in order, with E against d read as
    // VERY_HIGH.
    QTRY_COMPARE(received.size(), 4);
    QCOMPARE(received.join(' '), QString("0:PERFECT 1:VERY_HIGH 2:WRONG 3:WRONG"));
}

QTEST_MAIN(TestEvaluator)
#include "tst_evaluator.moc"
