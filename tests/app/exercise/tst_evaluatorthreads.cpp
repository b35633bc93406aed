#include "evaluatortestsupport.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace EvaluatorTest;

// Notes graded on a worker thread (as the detector's are) while the main
// thread reads the coloured text, the entries and the outcome. Run under the
// thread sanitizer; a slot connected directly that calls back into the
// evaluator would hang if a signal were emitted under its lock.
class TestEvaluatorThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startEngine(); }
    void gradingWhileReading();
};

void TestEvaluatorThreads::gradingWhileReading()
{
    const QStringList names{"c", "d", "e", "f", "g", "a", "b"};
    const QList<Pitch::Note> pitches{Pitch::C, Pitch::D, Pitch::E, Pitch::F, Pitch::G, Pitch::A, Pitch::B};
    QStringList notes;
    QList<Pitch::Note> expected;
    for (int i = 0; i < 140; ++i) {
        notes << names.at(i % 7) + (i == 0 ? "1/8" : "");
        expected << pitches.at(i % 7);
    }
    auto score = answer("[ \\meter<\"4/4\"> " + notes.join(' ') + " ]");
    const int count = score->noteInfoList().size();
    QCOMPARE(count, 140);

    Evaluator evaluator(*score);
    evaluator.setMode(Evaluator::PITCH);

    std::atomic<int> graded{0};
    std::atomic<int> textLength{0};
    connect(&evaluator, &Evaluator::inputEvaluated, &evaluator,
            [&](int, const Evaluator::EvaluationEntry&) {
                textLength = evaluator.getGmnBasedOnInput().size();
                ++graded;
            },
            Qt::DirectConnection);

    // The worker stops halfway until the main thread has read once, so at
    // least one read lands in the middle of the grading however the threads
    // are scheduled.
    std::atomic<bool> done{false};
    std::atomic<bool> halfway{false};
    std::atomic<bool> readMidway{false};
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            if (i == count / 2) {
                halfway = true;
                while (!readMidway)
                    std::this_thread::yield();
            }
            evaluator.evaluate(expected.at(i), 4 + (i % 2), 0.1 * i);  // every other note an octave off
        }
        done = true;
    });
    // Checked after the join: returning early would leave the worker waiting.
    bool outcomeInRange = true;
    bool entriesComplete = true;
    bool textWellFormed = true;
    while (!done) {
        const bool midway = halfway;
        const QString text = evaluator.getGmnBasedOnInput();
        const double outcome = evaluator.getOutcome();
        const QList<Evaluator::EvaluationEntry> entries = evaluator.evaluationList();
        outcomeInRange = outcomeInRange && outcome >= 0.0 && outcome <= 1.0;
        entriesComplete = entriesComplete && entries.size() == count;
        textWellFormed = textWellFormed && text.startsWith("[ ");
        if (midway)
            readMidway = true;
    }
    worker.join();
    QVERIFY(readMidway);
    QVERIFY(outcomeInRange);
    QVERIFY(entriesComplete);
    QVERIFY(textWellFormed);

    QCOMPARE(graded.load(), count);
    const QString text = evaluator.getGmnBasedOnInput();
    QCOMPARE(textLength.load(), text.size());
    QCOMPARE(text.count("color=\"green\""), (count + 1) / 2);
    QCOMPARE(text.count("color=\"red\""), count / 2);
    QCOMPARE(evaluator.getOutcome(), double((count + 1) / 2) / count);
}

QTEST_MAIN(TestEvaluatorThreads)
#include "tst_evaluatorthreads.moc"
