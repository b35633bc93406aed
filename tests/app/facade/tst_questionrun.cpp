// The state of a run of questions, driven as a question page drives it: the
// engine's markers, the student's choices and moves, without a page.

#include "qmlglobals.h"
#include "questionrun.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The imitation question that most tests begin. It has no captureMetronomeCountIn, so
// countInTakesTapsOnItsLastBeat adds one to a copy for each row. The captureType value is passed
// through as it stands.
const QVariantMap kImitation{{"question", "[ c d e f ]"}, {"answer", "[ c d e f ]"}, {"captureType", 1}};
// A choice question with three choices, and the answer is index 1. In the choice test, choose(1)
// grades 1.0 and choose(0) grades 0.0.
const QVariantMap kChoice{{"question", "[ c e g ]"}, {"choices", QVariantList{"minor", "major", "diminished"}},
                          {"answer", 1}};

// A run that holds the lock disables interaction on the global instance. So "locked" means
// interactionEnabled is false, whichever run set it.
bool locked()
{
    return !QmlGlobals::getInstance()->interactionEnabled();
}

// One step of a question as the page passes it on.
void apply(QuestionRun& run, const QString& step)
{
    const QStringList parts = step.split(' ');
    const QString name = parts.first();
    // A step is a name with an optional number, e.g. "countIn 4" gives name "countIn" and value
    // 4.0. A bare name such as "playbackEnd" gets 0.0.
    const double value = parts.size() > 1 ? parts.at(1).toDouble() : 0.0;
    // "turnBeat" always passes 8 as the turn's beat count, which is why imitationFollowsTheEngine
    // expects turnBeats() to be 8. An unknown name records a failure with QFAIL, which returns
    // from apply only.
    if (name == "countIn")
        run.noteCountInBeat(int(value));
    else if (name == "playbackBegin")
        run.notePlaybackBegin();
    else if (name == "playbackEnd")
        run.notePlaybackEnd();
    else if (name == "preCapture")
        run.notePreCapture();
    else if (name == "captureBegin")
        run.noteCaptureBegin();
    else if (name == "userInputBegin")
        run.noteUserInputBegin();
    else if (name == "turnBeat")
        run.noteTurnBeat(int(value), 8);
    else if (name == "userInputEnd")
        run.noteUserInputEnd();
    else if (name == "finished")
        run.noteFinished(value);
    else if (name == "refused")
        run.noteMusicRefused();
    else if (name == "stop")
        run.stop();
    else if (name == "retry")
        run.retry();
    else
        QFAIL(qPrintable("no such step: " + name));
}

} // namespace

class TestQuestionRun : public QObject
{
    Q_OBJECT

private slots:
    // This runs after every test function and every data row. It fails any test that leaves
    // interaction disabled, including one that ends mid-question without stop().
    void cleanup();

    void imitationFollowsTheEngine();
    void countInTakesTapsOnItsLastBeat_data();
    void countInTakesTapsOnItsLastBeat();
    void attempts_data();
    void attempts();
    void marks_data();
    void marks();
    void choice();
    void stoppedOrGoneLeavesNoLock();
};

void TestQuestionRun::cleanup()
{
    QVERIFY2(!locked(), "no lock is left behind");
}

// The phase, the taps and the lock at each marker of a 4/4 question, in the engine's order.
void TestQuestionRun::imitationFollowsTheEngine()
{
    QuestionRun run;
    QSignalSpy phases(&run, &QuestionRun::phaseChanged);
    run.load(1);
    // Loading and starting leave the run at "ready". The spy was attached before load, and it
    // counts only five changes, the first being "listen". So nothing on the way to "ready" emitted
    // phaseChanged.
    QCOMPARE(run.phase(), QStringLiteral("ready"));
    run.start();
    QVERIFY(run.beginQuestion(0, kImitation));
    QCOMPARE(run.phase(), QStringLiteral("listen"));
    // An imitation question takes the lock as soon as it begins, before any engine marker arrives.
    QVERIFY(run.holdingLock() && locked());

    // This is the state expected after one step is applied. countIn and turnBeat are the values
    // countInBeat() and turnBeat() must then report.
    struct Step
    {
        const char* step;
        const char* phase;
        bool taps;
        int countIn;
        int turnBeat;
    };
    // Count-in beats during the question pass are reported, but taps stay shut. playbackBegin and
    // userInputBegin reset the count-in beat to 0. captureBegin keeps the beat 1 from the step
    // before it. Taps open on count-in beat 4, the last of 4/4, and stay open through the turn.
    // userInputEnd shuts them and zeroes the turn beat.
    const Step steps[] = {
        {"countIn 1", "listen", false, 1, 0},
        {"countIn 4", "listen", false, 4, 0},
        {"playbackBegin", "listen", false, 0, 0},
        {"playbackEnd", "listen", false, 0, 0},
        {"preCapture", "getReady", false, 0, 0},
        {"countIn 1", "getReady", false, 1, 0},
        {"captureBegin", "getReady", false, 1, 0},
        {"countIn 3", "getReady", false, 3, 0},
        {"countIn 4", "getReady", true, 4, 0},
        {"userInputBegin", "yourTurn", true, 0, 0},
        {"turnBeat 1", "yourTurn", true, 0, 1},
        {"turnBeat 8", "yourTurn", true, 0, 8},
        {"userInputEnd", "turnOver", false, 0, 0},
        {"finished 0.5", "graded", false, 0, 0},
    };
    for (const Step& step : steps) {
        apply(run, step.step);
        QCOMPARE(run.phase(), QString(step.phase));
        QVERIFY2(run.tapsOpen() == step.taps, step.step);
        QVERIFY2(run.countInBeat() == step.countIn, step.step);
        QVERIFY2(run.turnBeat() == step.turnBeat, step.step);
        // The lock is held in every phase up to "graded" and is dropped there.
        QVERIFY2(locked() == (run.phase() != QLatin1String("graded")), step.step);
    }
    // userInputEnd zeroed turnBeat() in the table, but turnBeats() still keeps the 8 passed with
    // each turn beat.
    QCOMPARE(run.turnBeats(), 8);
    QCOMPARE(run.lastOutcome(), 0.5);
    QCOMPARE(phases.count(), 5);  // listen, getReady, yourTurn, turnOver, graded

    // A grade that arrives after the question was graded changes nothing.
    run.noteFinished(0.9);
    QCOMPARE(run.lastOutcome(), 0.5);
}

void TestQuestionRun::countInTakesTapsOnItsLastBeat_data()
{
    QTest::addColumn<QVariant>("countIn");  // the question's captureMetronomeCountIn
    QTest::addColumn<int>("beatsPerMeasure");
    QTest::addColumn<bool>("atCaptureBegin");
    QTest::addColumn<int>("fromBeat");      // 0: none of the count-in's beats opens them

    // A missing value acts like true, and the texts "true" and "false" are read as the bools. With
    // a count-in, taps open on its last beat, e.g. beat 3 in 3/4. Without one, they open at
    // captureBegin and no beat opens them.
    QTest::newRow("counted in, 4/4") << QVariant() << 4 << false << 4;
    QTest::newRow("counted in, 3/4") << QVariant(true) << 3 << false << 3;
    QTest::newRow("counted in, as text") << QVariant("true") << 4 << false << 4;
    QTest::newRow("no count-in") << QVariant(false) << 4 << true << 0;
    QTest::newRow("no count-in, as text") << QVariant("false") << 4 << true << 0;
}

void TestQuestionRun::countInTakesTapsOnItsLastBeat()
{
    QFETCH(QVariant, countIn);
    QFETCH(int, beatsPerMeasure);
    QFETCH(bool, atCaptureBegin);
    QFETCH(int, fromBeat);

    // The question is copied, so kImitation stays without a count-in for the other tests.
    QVariantMap question = kImitation;
    if (countIn.isValid())
        question.insert("captureMetronomeCountIn", countIn);
    QuestionRun run;
    // This is set before load. The beats per measure decide which count-in beat is the last one.
    run.setBeatsPerMeasure(beatsPerMeasure);
    run.load(1);
    run.start();
    QVERIFY(run.beginQuestion(0, question));
    // The question pass's count-in never opens them.
    run.noteCountInBeat(beatsPerMeasure);
    run.notePlaybackBegin();
    run.notePreCapture();
    QVERIFY(!run.tapsOpen());
    run.noteCaptureBegin();
    QCOMPARE(run.tapsOpen(), atCaptureBegin);
    // The loop runs only when fromBeat is above zero. For example, in 3/4 beats 1 and 2 keep the
    // taps shut and beat 3 opens them.
    for (int beat = 1; fromBeat > 0 && beat <= beatsPerMeasure; ++beat) {
        run.noteCountInBeat(beat);
        QVERIFY2(run.tapsOpen() == (beat >= fromBeat), qPrintable(QString::number(beat)));
    }
    // Stopping releases the lock, which cleanup checks.
    run.stop();
}

void TestQuestionRun::attempts_data()
{
    QTest::addColumn<bool>("test");
    QTest::addColumn<QList<double>>("tries");
    QTest::addColumn<double>("counts");

    // An exercise keeps the best try. For example, {0.2, 0.7, 0.5} counts 0.7, and a quiz counts
    // its single try.
    QTest::newRow("exercise, better retry") << false << QList<double>{0.4, 0.9} << 0.9;
    QTest::newRow("exercise, worse retry keeps the better") << false << QList<double>{0.8, 0.3} << 0.8;
    QTest::newRow("exercise, three tries") << false << QList<double>{0.2, 0.7, 0.5} << 0.7;
    QTest::newRow("quiz, one try") << true << QList<double>{0.4} << 0.4;
}

void TestQuestionRun::attempts()
{
    QFETCH(bool, test);
    QFETCH(QList<double>, tries);
    QFETCH(double, counts);

    QuestionRun run;
    run.setTest(test);
    run.load(1);
    run.start();
    QVERIFY(run.beginQuestion(0, kImitation));
    // A retry is allowed only when the run is not a test.
    QCOMPARE(run.retryAllowed(), !test);
    for (int i = 0; i < tries.size(); ++i) {
        if (i > 0)
            QVERIFY(run.retry());
        QCOMPARE(run.phase(), QStringLiteral("listen"));
        // Each retry goes back to "listen" and clears lastOutcome to -1, meaning not graded yet.
        // bestOutcome keeps the highest grade so far.
        QCOMPARE(run.lastOutcome(), -1.0);
        run.noteFinished(tries.at(i));
        QCOMPARE(run.lastOutcome(), tries.at(i));
    }
    QCOMPARE(run.bestOutcome(), counts);
    // A quiz is not tried again once graded; a stopped question always is.
    QCOMPARE(run.retry(), !test);
    // For an exercise, stop turns "graded" into "stopped". A quiz is not stopped and stays
    // "graded".
    if (!test)
        QVERIFY(run.stop());
    else
        QCOMPARE(run.phase(), QStringLiteral("graded"));
    QCOMPARE(run.phase(), QString(test ? "graded" : "stopped"));
    // The exercise is retried and graded 0.0. The settled value below is still counts, because the
    // best grade beats this lower one.
    if (!test) {
        QVERIFY(run.retry());
        run.noteFinished(0.0);
    }

    QSignalSpy settled(&run, &QuestionRun::questionSettled);
    // settle emits questionSettled once, with the question's index and its best grade rather than
    // its last one.
    QVERIFY(run.settle());
    QCOMPARE(settled.count(), 1);
    QCOMPARE(settled.first().at(0).toInt(), 0);
    QCOMPARE(settled.first().at(1).toDouble(), counts);
    // Only one question was loaded, so index 1 cannot begin.
    QVERIFY(!run.beginQuestion(1, QVariantMap()));
    // With one question settled, the mark is that question's best grade.
    QVERIFY(run.finish());
    QCOMPARE(run.mark(), counts);
}

// Each question's events in turn: a grade, or "refused"; the mark is the
// mean of the graded questions only.
void TestQuestionRun::marks_data()
{
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QList<double>>("settled");
    QTest::addColumn<double>("mark");
    QTest::addColumn<bool>("passed");

    // The rows put the pass line at 0.6 inclusive: a 0.6 row passes, while 0.3 and 0.4 fail.
    QTest::newRow("two graded, passes") << QStringList{"0.5", "0.9"} << QList<double>{0.5, 0.9} << 0.7 << true;
    QTest::newRow("two graded, fails") << QStringList{"0.5", "0.1"} << QList<double>{0.5, 0.1} << 0.3 << false;
    QTest::newRow("exactly the pass mark") << QStringList{"0.6"} << QList<double>{0.6} << 0.6 << true;
    QTest::newRow("a refused question is left out")
        << QStringList{"refused", "0.8", "0.4"} << QList<double>{0.8, 0.4} << 0.6 << true;
    // With no graded question there is no mark, so mark() stays -1 and finish() returns false.
    QTest::newRow("every question refused: no mark")
        << QStringList{"refused", "refused"} << QList<double>{} << -1.0 << false;
    // This choice question is refused before noteHeard. The choice test shows that a refusal after
    // hearing leaves the question in place.
    QTest::newRow("a refused choice question is left out")
        << QStringList{"0.2", "refused choice", "0.6"} << QList<double>{0.2, 0.6} << 0.4 << false;
}

void TestQuestionRun::marks()
{
    QFETCH(QStringList, questions);
    QFETCH(QList<double>, settled);
    QFETCH(double, mark);
    QFETCH(bool, passed);

    QuestionRun run;
    QSignalSpy settledSpy(&run, &QuestionRun::questionSettled);
    run.load(questions.size());
    run.start();
    for (int i = 0; i < questions.size(); ++i) {
        const bool choice = questions.at(i) == QLatin1String("refused choice");
        QVERIFY(run.beginQuestion(i, choice ? kChoice : kImitation));
        // A refused question drops the lock and cannot be retried. It still settles, but it emits
        // no questionSettled, so the settled values hold the graded ones only.
        if (questions.at(i).startsWith(QLatin1String("refused"))) {
            run.noteMusicRefused();
            QCOMPARE(run.phase(), QStringLiteral("refused"));
            QVERIFY(!locked());
            QVERIFY(!run.retry());
        } else {
            run.noteFinished(questions.at(i).toDouble());
        }
        QVERIFY(run.settle());
    }
    QVERIFY(!run.beginQuestion(questions.size(), QVariantMap()));
    QList<double> seen;
    for (const QList<QVariant>& args : qAsConst(settledSpy))
        seen << args.at(1).toDouble();
    QCOMPARE(seen, settled);
    // finish() returns true only when there is a mark, and it moves to "result" either way.
    QCOMPARE(run.finish(), mark >= 0.0);
    QCOMPARE(run.phase(), QStringLiteral("result"));
    // The mark is a mean of doubles, e.g. (0.5 + 0.9) / 2, so it is compared with a tolerance.
    QVERIFY(qAbs(run.mark() - mark) < 1e-9);
    QCOMPARE(run.passed(), passed);

    // The next run starts afresh.
    run.start();
    // start() clears the mark back to -1 and empties the outcomes.
    QCOMPARE(run.mark(), -1.0);
    QVERIFY(run.outcomes().isEmpty());
}

void TestQuestionRun::choice()
{
    QuestionRun run;
    run.load(2);
    run.start();
    QVERIFY(run.beginQuestion(0, kChoice));
    QVERIFY(run.choiceQuestion());
    QCOMPARE(run.phase(), QStringLiteral("choice"));
    // A choice question goes straight to "choice" and takes no lock, unlike an imitation question.
    QVERIFY(!run.holdingLock() && !locked());
    QVERIFY(run.choicePlayable());
    QVERIFY(!run.retryAllowed());
    // Not answered before it was heard, nor by a choice it does not have.
    QVERIFY(!run.choose(1));
    run.noteHeard();
    QVERIFY(run.questionHeard());
    // Its music was accepted when it was shown: the question stays.
    run.noteMusicRefused();
    QCOMPARE(run.phase(), QStringLiteral("choice"));
    // The valid choices are indices 0 to 2, so 3 and -1 are both rejected and the phase is
    // unchanged.
    QVERIFY(!run.choose(3));
    QVERIFY(!run.choose(-1));
    QCOMPARE(run.phase(), QStringLiteral("choice"));
    // Choice 0 is not the answer (1), so the question is graded 0.0.
    QVERIFY(run.choose(0));
    QCOMPARE(run.phase(), QStringLiteral("graded"));
    QCOMPARE(run.lastOutcome(), 0.0);
    QCOMPARE(run.chosenAnswer(), 0);
    // Heard again once answered; answered once only.
    QVERIFY(run.choicePlayable());
    QVERIFY(!run.choose(1));
    QVERIFY(!run.retry());
    // An engine's grade is not the student's answer.
    run.noteFinished(1.0);
    QCOMPARE(run.lastOutcome(), 0.0);
    QVERIFY(run.settle());

    // The next question starts afresh: it is not heard yet and has no chosen answer, shown as -1.
    QVERIFY(run.beginQuestion(1, kChoice));
    QVERIFY(!run.questionHeard());
    QCOMPARE(run.chosenAnswer(), -1);
    run.noteHeard();
    QVERIFY(run.choose(1));
    QCOMPARE(run.lastOutcome(), 1.0);
    QVERIFY(run.settle());
    QVERIFY(!run.beginQuestion(2, QVariantMap()));
    QVERIFY(run.finish());
    // The mark is the mean of 0.0 and 1.0.
    QCOMPARE(run.mark(), 0.5);
    // After finish() the choice can no longer be played.
    QVERIFY(!run.choicePlayable());
}

void TestQuestionRun::stoppedOrGoneLeavesNoLock()
{
    // The run is held by a pointer so it can be destroyed while it still holds the lock.
    auto run = std::make_unique<QuestionRun>();
    run->load(1);
    run->start();
    QVERIFY(run->beginQuestion(0, kImitation));
    // userInputBegin alone, with no earlier markers, takes the phase to the turn with taps open.
    apply(*run, "userInputBegin");
    QVERIFY(locked() && run->tapsOpen());
    QVERIFY(run->stop());
    QCOMPARE(run->phase(), QStringLiteral("stopped"));
    QVERIFY(!locked() && !run->tapsOpen());
    // A second stop returns false because the question is already stopped.
    QVERIFY(!run->stop());
    // Refused music and grades reach no stopped question.
    run->noteMusicRefused();
    run->noteFinished(1.0);
    QCOMPARE(run->phase(), QStringLiteral("stopped"));
    // A stopped question cannot be settled.
    QVERIFY(!run->settle());

    // A retry from "stopped" takes the lock again.
    QVERIFY(run->retry());
    QVERIFY(locked());
    // Destroying a run that holds the lock releases it, so cleanup passes.
    run.reset();
    QVERIFY(!locked());
}

QTEST_MAIN(TestQuestionRun)
#include "tst_questionrun.moc"
