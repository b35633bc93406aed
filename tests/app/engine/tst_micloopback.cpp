// The microphone road end to end on a private JACK dummy server with loopback
// ports: the settings select the "loopback" devices, so what the engine plays
// comes back as what the microphone captures. The student's take is laid on
// the engine's own time line, so every true start is known exactly.
// Skipped when jackd is not installed or does not come up.

#include "audio.h"
#include "audiobuffer.h"
#include "audiosequencer.h"
#include "audiosequencerinputlistener.h"
#include "evaluator.h"
#include "frameworkmanager.h"
#include "heardposition.h"
#include "imitationquestionengine.h"
#include "jackdummyserver.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "micsignals.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchcalibrationlistener.h"
#include "pitchcalibrator.h"
#include "pitchdetector.h"
#include "pitchtesterlistener.h"
#include "roleitemmodel.h"
#include "scorefixtures.h"
#include "turnstudent.h"
#include "settings.h"
#include "testskip.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

using EngineTest::AssertRecorder;
using EngineTest::MicTake;

namespace {

// Four quarter notes at 120 bpm last 0.5 s each, so they start at 0, 0.5, 1.0 and 1.5 s, the
// values in kStepTimes. Each frequency goes with the step at the same index.
const QString kSteps = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";
const QList<double> kStepFrequencies{261.63, 293.66, 329.63, 349.23};
const QList<double> kStepTimes{0.0, 0.5, 1.0, 1.5};
// Takes made at most, when the server runs late in them.
const int kTakes = 10;

// All metronomes and capture playback are off, so the only sound played is the student's take.
// Only captureType varies: the tests pass 2 for singing and 1 for clapping.
QVariantMap settingsMap(int captureType)
{
    return QVariantMap{{"playbackMetronomeCountIn", false}, {"playbackMetronome", false},
                       {"captureMetronomeCountIn", false},  {"captureMetronome", false},
                       {"capturePlayback", false},          {"captureType", captureType}};
}

// Mean magnitude of what was captured, per time-line window.
class LevelProbe : public AudioSequencerInputListener
{
public:
    // 100 windows of 0.05 s cover the first 5 s of the time line. Samples outside that span are
    // dropped.
    static constexpr int kWindows = 100;
    static constexpr double kWindow = 0.05;

    void newSample(double time, short sample) override
    {
        // For example, a sample at 1.23 s falls in window 24.
        const int window = int(time / kWindow);
        if (window < 0 || window >= kWindows)
            return;
        // The totals are atomic, so level() can read them while samples are still being added
        // without a lock.
        m_sum[window].fetch_add(std::abs(int(sample)), std::memory_order_relaxed);
        m_count[window].fetch_add(1, std::memory_order_relaxed);
    }

    // Mean over the windows from `from` to `to` seconds.
    double level(double from, double to) const
    {
        double sum = 0.0;
        double count = 0.0;
        // This is a half-open range of windows with no bounds check, so `to` must not go past 5 s.
        for (int w = int(from / kWindow); w < int(to / kWindow); ++w) {
            sum += m_sum[w].load();
            count += m_count[w].load();
        }
        // Returns 0 when no sample fell in the range.
        return count > 0 ? sum / count : 0.0;
    }

private:
    std::atomic<long long> m_sum[kWindows] = {};
    std::atomic<long long> m_count[kWindows] = {};
};

} // namespace

class TestMicLoopback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void singingQuestion_data();
    void singingQuestion();
    void clappingQuestion_data();
    void clappingQuestion();
    void keyAndClapMadeTogetherAreGradedTogether();
    void outputVolumeHalvesTheCapturedLevel();
    void calibrationAndTestMode();

private:
    // rows holds the grade of each row of the outcome model. outcome is the value carried by
    // finished, or -1 if it never came. times holds the offsets passed to the evaluator's input
    // probe, and inputText is the input score's GMN code.
    struct Result
    {
        QList<int> rows;
        double outcome = -1.0;
        QList<double> times;
        QString inputText;
    };
    Result play(int captureType, const MicTake& take);

    QTemporaryDir m_home;
    JackDummyServer m_server;
    std::unique_ptr<AssertRecorder> m_asserts;
    // Set only once the server is up and a first capture stream has run. Each test skips without
    // it.
    bool m_ready = false;
};

void TestMicLoopback::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Both variables point into the temporary directory before the framework initializes, so
    // settings are loaded and stored there.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
    QCOMPARE(didevevu::FrameworkManager::getInstance()->initialize("LoopbackTest", "1"), int(RC_OK));
    EngineTest::startEngine(QsLogging::InfoLevel);
    QString reason;
    // If the dummy server does not come up, the test case ends here with the reason it gave.
    if (!m_server.start(true, &reason))
        MISSING_DEVICE(qPrintable(reason));
    // Created once the server runs. cleanupTestCase fails if anything was recorded by the end.
    m_asserts = std::make_unique<AssertRecorder>();
    QVERIFY(Audio::initialize());
    QVERIFY(NoteInputManager::getInstance()->initialize());

    Settings* settings = Settings::instance();
    settings->load();
    // The device names are read back to confirm that both streams will use the loopback ports.
    settings->set_input_device("loopback");
    settings->set_output_device("loopback");
    settings->set_output_volume(1.0);
    settings->set_input_default_clapping("mic");
    QCOMPARE(Audio::inputDeviceName(), QString("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QString("loopback"));

    // Shows the ports PortAudio's JACK host connects while a stream runs.
    AudioSequencer sequencer;
    LevelProbe probe;
    // A 0.5 s capture stream. While it plays, jack_lsp -c logs which ports are connected.
    sequencer.addInput(&probe, 0.5, 0.0, true);
    sequencer.prepare();
    QCOMPARE(sequencer.play(), 0);
    QTest::qWait(200);
    QProcess lsp;
    lsp.start("jack_lsp", {"-c"});
    if (lsp.waitForFinished(5000))
        qInfo("jack_lsp -c:\n%s", lsp.readAllStandardOutput().constData());
    // The stream must end before the tests open their own streams on the same devices.
    QTRY_VERIFY_WITH_TIMEOUT(!sequencer.isPlaying(), 10000);
    m_ready = true;
}

void TestMicLoopback::cleanupTestCase()
{
    if (m_asserts)
        QCOMPARE(m_asserts->take(), QStringList());
    m_server.stop();
}

TestMicLoopback::Result TestMicLoopback::play(int captureType, const MicTake& take)
{
    Result result;
    // The question and answer are the same steps, so a take that follows the steps matches the
    // answer.
    auto question = EngineTest::makeScore(kSteps);
    auto answer = EngineTest::makeScore(kSteps);
    Score input;
    ImitationQuestionEngine engine;
    engine.setSettingsMap(settingsMap(captureType));
    engine.setQuestionScore(question.get());
    engine.setAnswerScore(answer.get());
    engine.setInputScore(&input);
    auto buffer = toBuffer(take);
    // The take is laid at 0 s on the engine's time line, so the true time of each note is the time
    // it was written at in the MicTake.
    engine.setStudentTake(buffer.get(), 0.0);

    QSignalSpy started(&engine, &ImitationQuestionEngine::started);
    QSignalSpy finished(&engine, &ImitationQuestionEngine::finished);
    engine.start();
    // wait() returns false if started came before the wait began. The isEmpty check accepts that
    // case and gives up only when the signal never came.
    if (!started.wait(5000) && started.isEmpty())
        return result;
    std::mutex mutex;
    // The probe is set after started and adds each graded input's offset. The mutex guards
    // result.times for the calls the probe receives.
    engine.evaluator()->setInputProbe([&](Pitch::Note, int, double offset) {
        std::lock_guard<std::mutex> lock(mutex);
        result.times << offset;
    });
    finished.wait(60000);
    // The probe is cleared before play() returns, so it is no longer installed with references to
    // the local mutex and result.
    engine.evaluator()->setInputProbe(nullptr);
    if (!finished.isEmpty())
        result.outcome = finished.first().at(0).toDouble();
    for (int i = 0; i < engine.outcomeModel()->rowCount(); ++i)
        result.rows << engine.outcomeModel()->get(i).value("outcome").toInt();
    result.inputText = input.gmnCode();
    return result;
}

void TestMicLoopback::singingQuestion_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("grade");
    QTest::addColumn<double>("outcome");

    QTest::newRow("in tune") << 1.0 << int(Evaluator::PERFECT) << 1.0;
    // Folded to the nearest octave, a fifth high is a fourth low.
    QTest::newRow("a fifth high") << 1.5 << int(Evaluator::WRONG) << 0.0;
}

void TestMicLoopback::singingQuestion()
{
    if (!m_ready)
        MISSING_DEVICE("no loopback server");
    QFETCH(double, ratio);
    QFETCH(int, grade);
    QFETCH(double, outcome);

    // A 3 s take with a 0.35 s tone at each step time, every frequency multiplied by ratio.
    MicTake take(3.0);
    for (int i = 0; i < kStepTimes.size(); ++i)
        take.tone(kStepFrequencies.at(i) * ratio, kStepTimes.at(i), 0.35);
    const Result result = play(2, take);

    // Every row must carry the same grade, one row per step.
    QCOMPARE(result.rows, QVector<int>(kStepTimes.size(), grade).toList());
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.times.size(), kStepTimes.size());
    // The input score is expected to colour all four notes green when perfect and red otherwise.
    QCOMPARE(result.inputText.count(grade == Evaluator::PERFECT ? "color=\"green\"" : "color=\"red\""),
             kStepTimes.size());
    // Timing is checked only for the in-tune row: each graded note must be within 50 ms of its
    // step.
    if (ratio == 1.0) {
        for (int i = 0; i < kStepTimes.size(); ++i)
            QVERIFY2(qAbs(result.times.at(i) - kStepTimes.at(i)) < 0.05,
                     qPrintable(QString("note %1 at %2").arg(i).arg(result.times.at(i))));
    }
}

void TestMicLoopback::clappingQuestion_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<int>("grade");

    QTest::newRow("on time") << 0.0 << int(Evaluator::PERFECT);
    // Claps 0.1 s after each step are expected to be graded LATE.
    QTest::newRow("0.1 s late") << 0.1 << int(Evaluator::LATE);
}

void TestMicLoopback::clappingQuestion()
{
    if (!m_ready)
        MISSING_DEVICE("no loopback server");
    QFETCH(double, shift);
    QFETCH(int, grade);

    MicTake take(3.0);
    for (double t : kStepTimes)
        take.clap(t + shift);
    const Result result = play(1, take);

    QCOMPARE(result.rows, QVector<int>(kStepTimes.size(), grade).toList());
    QCOMPARE(result.times.size(), kStepTimes.size());
    double sum = 0.0;
    for (int i = 0; i < kStepTimes.size(); ++i) {
        // error is the graded time minus the true clap time. For example, a clap at 1.0 + 0.1
        // graded at 1.103 s gives +3 ms.
        const double error = result.times.at(i) - kStepTimes.at(i) - shift;
        qInfo("clap %d: graded %.4f s (%+.2f ms)", i, result.times.at(i), error * 1000.0);
        QVERIFY2(qAbs(error) < 0.03, qPrintable(QString("clap %1 at %2").arg(i).arg(result.times.at(i))));
        sum += error;
    }
    // Dated where they begin: a clap dated a hop off is off by 11.6 ms.
    const double systematic = sum / kStepTimes.size();
    // Each clap may be off by up to 30 ms, but the mean error must stay under 2 ms.
    QVERIFY2(qAbs(systematic) < 0.002, qPrintable(QString("claps %1 ms off").arg(systematic * 1000.0)));
}

void TestMicLoopback::keyAndClapMadeTogetherAreGradedTogether()
{
    if (!m_ready)
        TEST_SKIP("no loopback server");
    // Claps at the steps' times, played into the loopback: the microphone
    // hears each at its place on the time line.
    MicTake take(3.0);
    for (double t : kStepTimes)
        take.clap(t);
    // This clap take is the reference the key presses are compared with.
    const Result claps = play(1, take);
    QCOMPARE(claps.times.size(), kStepTimes.size());

    // The same rhythm on the keyboard, each key pressed as the loopback's
    // capture port carries the step: what the microphone would hear then.
    Settings::instance()->set_input_default_clapping("keyboard");
    // Puts the mic back as the clapping input even if a check below returns early.
    auto restoreMic = qScopeGuard([] { Settings::instance()->set_input_default_clapping("mic"); });
    std::mutex mutex;
    QList<double> keys;
    QList<bool> stalled;
    // Key takes are repeated until enough presses are free of server stalls. The check at the
    // loop's end limits this to kTakes attempts.
    for (int keyTake = 1;; ++keyTake) {
        keys.clear();
        stalled.clear();
        auto question = EngineTest::makeScore(kSteps);
        auto answer = EngineTest::makeScore(kSteps);
        ImitationQuestionEngine engine;
        TestSupport::HeardPosition heard;
        QString reason;
        // heard follows the loopback capture port, and the engine's time line clock is set to it.
        QVERIFY2(heard.open("loopback:capture_1", &reason), qPrintable(reason));
        engine.setTimeLineClock(&heard);
        engine.setSettingsMap(settingsMap(1));
        engine.setQuestionScore(question.get());
        engine.setAnswerScore(answer.get());
        QSignalSpy started(&engine, &ImitationQuestionEngine::started);
        QSignalSpy finished(&engine, &ImitationQuestionEngine::finished);
        engine.start();
        QVERIFY(started.wait(5000) || !started.isEmpty());
        engine.evaluator()->setInputProbe([&](Pitch::Note note, int, double offset) {
            std::lock_guard<std::mutex> lock(mutex);
            if (note != Pitch::NONE)
                keys << offset;
        });
        // c is the start of the student's turn on that clock, and it must be positive for the
        // presses to be timed from it.
        const double c = TestSupport::turnStart(engine);
        QVERIFY(c > 0.0);
        KeyboardNoteInputSource* keyboard = NoteInputManager::getInstance()->keyboardSource();
        std::atomic<bool> cancel{false};
        std::vector<TestSupport::HeardPosition::Tap> made;
        std::thread student([&] {
            // On its own thread, a key is pressed each time a step time after c is heard on the
            // capture port. The taps are collected in made.
            made = heard.tapWhenHeard(c, kStepTimes, cancel, [keyboard] { keyboard->keyPressEvent(nullptr); });
        });
        // If a check returns early, the guard cancels and joins the student thread. Destroying a
        // joinable std::thread would terminate the program.
        auto joinStudent = qScopeGuard([&] {
            cancel.store(true);
            student.join();
        });
        QVERIFY(finished.wait(30000) || !finished.isEmpty());
        // On the normal path the guard is dismissed and the thread is cancelled and joined here
        // instead.
        joinStudent.dismiss();
        cancel.store(true);
        student.join();
        engine.evaluator()->setInputProbe(nullptr);

        // The ear cannot tell what was heard while the server stalled: half
        // the keys at least are judged, or the take is made again.
        for (const auto& tap : made)
            stalled << heard.stalledNear(tap.at);
        // With four steps this needs at least two presses away from a stall.
        if (stalled.count(false) >= kStepTimes.size() / 2)
            break;
        QVERIFY2(keyTake < kTakes, "the JACK server stalled around most keys of every take: nothing to judge them by");
        qInfo("the JACK server stalled in take %d (cycles late or off JACK's clock, ms: %s), taken again", keyTake,
              qPrintable(heard.stallLog()));
        // The sequencer must stop before this take's engine is destroyed and the next take opens a
        // stream.
        QTRY_VERIFY(!engine.sequencer().isPlaying());
    }

    QCOMPARE(keys.size(), kStepTimes.size());
    QCOMPARE(stalled.size(), kStepTimes.size());
    double difference = 0.0;
    for (int i = 0; i < kStepTimes.size(); ++i) {
        qInfo("step %d: clap graded %.4f s, key %.4f s%s", i, claps.times.at(i), keys.at(i),
              stalled.at(i) ? ", not judged: the server stalled" : "");
        if (!stalled.at(i))
            difference += keys.at(i) - claps.times.at(i);
    }
    // The benchmark holds them within 2 ms; a loaded machine may run the
    // callbacks late, while a key dated a buffer off is 11.6 ms off.
    difference /= stalled.count(false);
    // Mean key-minus-clap difference must stay under 5 ms.
    QVERIFY2(qAbs(difference) < 0.005, qPrintable(QString("keys %1 ms after the claps").arg(difference * 1000.0)));
}

void TestMicLoopback::outputVolumeHalvesTheCapturedLevel()
{
    if (!m_ready)
        MISSING_DEVICE("no loopback server");
    MicTake take(3.0);
    // A 441 Hz tone at amplitude 0.5 fills the whole 3 s buffer.
    take.tone(441.0, 0.0, 3.0, 0.5);
    auto buffer = toBuffer(take);
    AudioSequencer sequencer;
    LevelProbe probe;
    sequencer.addOutput(buffer.get(), 0.0, true, false);
    // While the tone plays, 3 s of capture go into the probe.
    sequencer.addInput(&probe, 3.0, 0.0, true);
    sequencer.prepare();

    QSignalSpy started(&sequencer, &AudioSequencer::started);
    QCOMPARE(sequencer.play(), 0);
    QVERIFY(started.wait(10000) || !started.isEmpty());
    // Well inside the tone, whatever the stream's latency.
    QTest::qWait(1500);
    // The volume is halved mid-tone, around 1.5 s into the stream.
    Settings::instance()->set_output_volume(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(!sequencer.isPlaying(), 10000);
    // Full volume is restored for the tests that follow.
    Settings::instance()->set_output_volume(1.0);

    // The before window is at full volume and the after window is at half volume. Both stay away
    // from the change and from the tone's ends.
    const double before = probe.level(0.2, 0.8);
    const double after = probe.level(2.4, 2.9);
    // A level above 10000 shows the tone really came back through the loopback before the ratio is
    // judged.
    QVERIFY2(before > 10000.0, qPrintable(QString::number(before)));
    // The after/before ratio must be within 1% of 0.5.
    QVERIFY2(qAbs(after / before - 0.5) < 0.01, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
}

void TestMicLoopback::calibrationAndTestMode()
{
    if (!m_ready)
        MISSING_DEVICE("no loopback server");
    // A tone whose crest falls on a sample: its peak is 8192 exactly. (Near a
    // peak of 16384 the stored value jumps between 1.0 and 0.75.)
    MicTake take(2.0);
    take.tone(441.0, 0.0, 2.0, 0.25);
    auto buffer = toBuffer(take);

    PitchCalibrator calibrator;
    // The calibrator's capture is running before the player starts, so the whole tone reaches it
    // through the loopback.
    calibrator.startCapture();
    QTRY_VERIFY_WITH_TIMEOUT(calibrator.calibrationListener()->sequencer().isPlaying(), 10000);
    AudioSequencer player;
    player.addOutput(buffer.get(), 0.0, true, false);
    player.prepare();
    QCOMPARE(player.play(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    // Capture stops before calibrate(), which reads the peak it collected.
    calibrator.stopCapture();
    calibrator.calibrate();

    const int peak = calibrator.calibrationListener()->peak();
    // Within the converters' rounding of the full-scale 16-bit value.
    QVERIFY2(qAbs(peak - 8192) <= 2, qPrintable(QString::number(peak)));
    QVERIFY(calibrator.calibrated());
    // The stored peak amplitude must come from peakAmplitudeFor applied to the peak as a fraction
    // of 32768, about 0.5 here. The mic source's detector must hold the same value.
    QCOMPARE(Settings::instance()->input_mic_peak_amplitude(), PitchCalibrator::peakAmplitudeFor(peak / 32768.0));
    QVERIFY(qAbs(Settings::instance()->input_mic_peak_amplitude() - 0.5) < 0.001);
    QCOMPARE(NoteInputManager::getInstance()->micSource()->detector()->m_peakAmplitude.load(),
             Settings::instance()->input_mic_peak_amplitude());

    // Test mode names what it hears.
    MicTake a4(2.5);
    a4.tone(440.0, 0.0, 2.5, 0.5);
    auto a4Buffer = toBuffer(a4);
    QSignalSpy notes(&calibrator, &PitchCalibrator::testNote);
    calibrator.startTest();
    // Test mode's own capture must be running before the A4 tone is played into the loopback.
    QTRY_VERIFY_WITH_TIMEOUT(calibrator.tester()->sequencer().isPlaying(), 10000);
    AudioSequencer singer;
    singer.addOutput(a4Buffer.get(), 0.0, true, false);
    singer.prepare();
    QCOMPARE(singer.play(), 0);
    // At least one note must be reported before the player ends and test mode is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!singer.isPlaying(), 10000);
    calibrator.stopTest();
    QVERIFY(!calibrator.tester()->sequencer().isPlaying());
    // Every note reported during the tone must be A in octave 4.
    for (const QList<QVariant>& note : notes)
        QCOMPARE((QPair<QString, int>(note.at(0).toString(), note.at(1).toInt())), (QPair<QString, int>("A", 4)));

    // A later test runs again.
    calibrator.startTest();
    // After stopTest(), a second startTest() must start the tester's sequencer again.
    QTRY_VERIFY_WITH_TIMEOUT(calibrator.tester()->sequencer().isPlaying(), 10000);
    calibrator.stopTest();
}

QTEST_MAIN(TestMicLoopback)
#include "tst_micloopback.moc"
