// A key tap is dated at the position heard when it was made, on a private JACK
// dummy server (real time) at several period sizes. The truth is the test's own
// ear: the time line's input clock moved on by the capture latency that JACK
// reports for its port and by JACK's frame clock since the cycle began; the
// stream's reported latencies play no part in it. The student taps from a
// thread of its own, as key events reach the input from the main thread while
// the callback publishes its clock: run under ThreadSanitizer as well.

#include "audio.h"
#include "audiosequencer.h"
#include "evaluator.h"
#include "heardposition.h"
#include "jackdummyserver.h"
#include "keyboardnoteinputsource.h"
#include "noteinput.h"
#include "scorefixtures.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

using EngineTest::AssertRecorder;
using TestSupport::HeardPosition;

namespace {

// Sixteen quarters at 240 bpm: notes every 0.25 s from the zero point.
const QString kRhythm = "[ \\meter<\"4/4\"> \\bpm<240> c1/4 d e f g a b c2 c1 d e f g a b c2 ]";
const int kNotes = 16;
const double kSpacing = 0.25;
// The zero point on the time line, after a lead-in that lets the clock settle.
const double kZero = 0.5;
// Takes made at most, when the server stalls around most taps.
const int kTakes = 10;

} // namespace

class TestTapDating : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tapIsDatedAtTheHeardPosition_data();
    void tapIsDatedAtTheHeardPosition();

private:
    JackDummyServer m_server;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestTapDating::initTestCase()
{
    EngineTest::startEngine(QsLogging::WarnLevel);
    m_asserts = std::make_unique<AssertRecorder>();
}

void TestTapDating::cleanupTestCase()
{
    m_server.stop();
    if (m_asserts)
        QCOMPARE(m_asserts->take(), QStringList());
}

void TestTapDating::tapIsDatedAtTheHeardPosition_data()
{
    QTest::addColumn<int>("period"); // frames per JACK cycle, and so per callback
    QTest::newRow("256 frames") << 256;
    QTest::newRow("512 frames") << 512;
    QTest::newRow("1024 frames") << 1024;
}

void TestTapDating::tapIsDatedAtTheHeardPosition()
{
    QFETCH(int, period);
    // What was heard just before and just after each tap, whether the server
    // stalled around it, and when it was graded.
    std::vector<HeardPosition::Tap> truth;
    std::vector<bool> stalled;
    std::vector<double> graded;
    QString serverLog;
    for (int take = 1;; ++take) {
        truth.clear();
        stalled.clear();
        graded.clear();
        m_server.stop();
        QString reason;
        QVERIFY2(m_server.start(false, &reason, 2, period), qPrintable(reason));
        QVERIFY(Audio::initialize());

        HeardPosition heard;
        QVERIFY2(heard.open("system:capture_1", &reason), qPrintable(reason));
        QCOMPARE(int(heard.period()), period);

        auto answer = EngineTest::makeScore(kRhythm);
        QCOMPARE(answer->noteInfoList().size(), kNotes);
        Evaluator evaluator(*answer);
        evaluator.setMode(Evaluator::RHYTHM);
        std::mutex gradedMutex;
        evaluator.setInputProbe([&](Pitch::Note note, int, double offset) {
            if (note == Pitch::NONE)
                return;
            std::lock_guard<std::mutex> lock(gradedMutex);
            graded.push_back(offset);
        });
        KeyboardNoteInputSource keyboard;
        NoteInput input;
        input.registerSource(&keyboard);
        input.setEvaluator(&evaluator);

        const double length = kZero + kNotes * kSpacing + 0.5;
        AudioSequencer sequencer;
        sequencer.addSilence(length, 0.0, true);
        sequencer.addInput(&heard, length, 0.0, true);
        QCOMPARE(sequencer.prepare(), 0);
        input.setTimeLine(&sequencer.clock(), kZero);
        input.start(0.0);
        QCOMPARE(sequencer.play(), 0);

        // The student taps when it hears each note.
        std::atomic<bool> cancel{false};
        std::thread student([&] {
            truth = heard.tapWhenHeard(kZero, kSpacing, kNotes, cancel, [&] { keyboard.keyPressEvent(nullptr); });
        });
        auto joinStudent = qScopeGuard([&] {
            cancel.store(true);
            student.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!sequencer.isPlaying(), 30000);
        joinStudent.dismiss();
        cancel.store(true);
        student.join();
        input.stop();
        input.setTimeLine(nullptr, 0.0);

        // The ear cannot tell what was heard while the server stalled: half
        // the taps at least are judged, or the take is made again.
        int judged = 0;
        for (const auto& tap : truth) {
            stalled.push_back(heard.stalledNear(tap.at));
            judged += stalled.back() ? 0 : 1;
        }
        if (!truth.empty()) {
            using Seconds = std::chrono::duration<double>;
            const auto zero = truth.front().at
                              - std::chrono::duration_cast<HeardPosition::Clock::duration>(Seconds(truth.front().before - kZero));
            serverLog = heard.stallLog(zero);
        }
        if (judged >= kNotes / 2)
            break;
        QVERIFY2(take < kTakes, "the JACK server stalled around most taps of every take: nothing to judge the dating by");
        qInfo("%d frames: the JACK server stalled in take %d (cycles late or off JACK's clock, ms: %s), taken again", period, take,
              qPrintable(serverLog));
    }

    QCOMPARE(int(truth.size()), kNotes);
    QCOMPARE(int(graded.size()), kNotes);
    qInfo("%d frames: cycles late or off JACK's clock, in ms at s on the time line: %s", period,
          qPrintable(serverLog));
    // A tap graded between what was heard before and after it is exact; one
    // graded outside is off by its distance from the nearer of the two.
    std::vector<double> errors;
    for (int i = 0; i < kNotes; ++i) {
        const double time = graded[size_t(i)];
        const HeardPosition::Tap& tap = truth[size_t(i)];
        const double error = tap.offBy(time, kZero) * 1000.0;
        qInfo("%d frames, tap %d: graded %.4f s, heard %.4f to %.4f s (%+.2f ms)%s", period, i, time,
              tap.before - kZero, tap.after - kZero, error, stalled[size_t(i)] ? ", not judged: the server stalled" : "");
        if (!stalled[size_t(i)])
            errors.push_back(error);
    }
    // A tap dated a buffer off is off by 5.8, 11.6 or 23.2 ms. The median keeps
    // a callback that a loaded machine ran late from deciding; none is grossly off.
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
#if defined(__SANITIZE_THREAD__)
    // Callbacks run several times slower under ThreadSanitizer, and the
    // cycles it makes begin late short of a stall leave the taps a few
    // milliseconds late (a 3.5 ms median and 16 ms taps seen with 1024
    // frames): here the taps are held within a quarter of a buffer on the
    // median and a buffer each, which a tap dated a buffer off still fails.
    const double buffer = 1000.0 * period / 44100.0;
    const double medianLimit = std::max(2.0, buffer / 4.0);
    const double limit = std::max(10.0, buffer);
#else
    const double medianLimit = 2.0;
    const double limit = 10.0;
#endif
    QVERIFY2(std::fabs(median) < medianLimit, qPrintable(QString("median error %1 ms").arg(median)));
    for (double error : errors)
        QVERIFY2(std::fabs(error) < limit, qPrintable(QString("a tap %1 ms off").arg(error)));
}

QTEST_MAIN(TestTapDating)
#include "tst_tapdating.moc"
