// The microphone calibration: the peak capture and what it stores, the level
// meter's averaging and hand-over to the main thread, and the streams of the
// capture and the meter on a private JACK dummy server.

#include "assertrecorder.h"
#include "audio.h"
#include "database.h"
#include "frameworkmanager.h"
#include "inputcalibrator.h"
#include "inputlevelmeter.h"
#include "jackdummyserver.h"
#include "logrecorder.h"
#include "micnoteinputsource.h"
#include "noteinputmanager.h"
#include "pitchcalibrationlistener.h"
#include "pitchcalibrator.h"
#include "pitchdetector.h"
#include "pitchtesterlistener.h"
#include "settings.h"
#include "testskip.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TestSupport::AssertRecorder;
using TestSupport::LogRecorder;

namespace {

// The fail reason the calibrator gives when the peak is too small. It is compared word for word,
// double blank after the full stop included.
const QString kFailure = QStringLiteral("Could not detect your input.  Is the microphone working?");

// Reads a setting as the framework's database holds it, not through Settings, so tests check what
// was written. value starts empty and is returned as getSetting leaves it.
QString storedSetting(const QString& name)
{
    QString value;
    didevevu::FrameworkManager::getInstance()->getDatabase()->getSetting(name, value);
    return value;
}

// The detector of the note-input manager's microphone source. It is only there after initTestCase
// has initialized the manager.
PitchDetector* micDetector()
{
    return NoteInputManager::getInstance()->micSource()->detector();
}

} // namespace

// init() clears the log and assertion recorders before each test, so each test sees only the lines
// and assertions it caused.
class TestCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void calibrateStoresWhatThePeakGives_data();
    void calibrateStoresWhatThePeakGives();
    void calibratedFromQmlTouchesNoSetting();
    void loadTakesTheStoredValues();
    void levelIsTheMeanOf250Samples();
    void levelsWaitingTooLongAreDropped();
    void newMaxIsLoggedOnTheMainThread();
    void everyCalibratorHasItsOwnDetector();
    void streamsStartStopAndStartAgain();

private:
    // A throwaway home, used as HOME and XDG_DATA_HOME, so that settings and the database written
    // by these tests go into a directory removed afterwards.
    QTemporaryDir m_home;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestCalibration::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The environment is set before the framework and the note-input manager are initialized, so
    // that both start from the temporary home.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
    QCOMPARE(didevevu::FrameworkManager::getInstance()->initialize("CalibrationTest", "1"), int(RC_OK));
    Debugging::setLoggingLevel(QsLogging::TraceLevel);
    // The recorder is created after the level is raised to trace, so it can catch trace lines such
    // as the "new max" message checked below.
    LogRecorder::instance();
    QVERIFY(NoteInputManager::getInstance()->initialize());
    m_asserts = std::make_unique<AssertRecorder>();
}

void TestCalibration::init()
{
    LogRecorder::instance().clear();
    m_asserts->clear();
}

void TestCalibration::cleanupTestCase()
{
    // Any assertion left outside a test fails the run here, before audio is shut down.
    QCOMPARE(m_asserts->take(), QStringList());
    Audio::terminate();
}

void TestCalibration::calibrateStoresWhatThePeakGives_data()
{
    QTest::addColumn<QVector<short>>("samples");
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<double>("peakAmplitude");

    // Failed rows expect 1.0 to be stored as the peak amplitude. 327 and 328 mark the lowest
    // passing peak. A negative sample counts by its magnitude, and both 32767 and -32768 are
    // capped at 1.0.
    QTest::newRow("16384") << QVector<short>{100, 16384, -300} << true << 0.75;
    QTest::newRow("8192") << QVector<short>{8192, -8000} << true << 0.5;
    QTest::newRow("200") << QVector<short>{-200, 150} << false << 1.0;
    QTest::newRow("327 just fails") << QVector<short>{327} << false << 1.0;
    QTest::newRow("328 just passes") << QVector<short>{328} << true << 2.0 * 328 / 32768;
    QTest::newRow("32767 capped") << QVector<short>{32767} << true << 1.0;
    QTest::newRow("-20000 counts as 20000") << QVector<short>{-20000, 19999} << true << 1.5 * 20000 / 32768;
    QTest::newRow("-32768") << QVector<short>{-32768} << true << 1.0;
    QTest::newRow("nothing captured") << QVector<short>{} << false << 1.0;
}

void TestCalibration::calibrateStoresWhatThePeakGives()
{
    QFETCH(QVector<short>, samples);
    QFETCH(bool, calibrated);
    QFETCH(double, peakAmplitude);

    PitchCalibrator calibrator;
    // The peak is cleared and samples are fed straight to the listener, with no stream running.
    // The noise floor is set to 0.25 so the test can see calibrate() write 0 for it.
    calibrator.calibrationListener()->clearPeak();
    for (short sample : samples)
        calibrator.calibrationListener()->newSample(0.0, sample);
    micDetector()->m_noiseFloor = 0.25;
    // The spies are made after the samples, so they count only what calibrate() emits.
    QSignalSpy calibratedChanged(&calibrator, &PitchCalibrator::calibratedChanged);
    QSignalSpy failReasonChanged(&calibrator, &PitchCalibrator::failReasonChanged);
    QSignalSpy progressChanged(&calibrator, &PitchCalibrator::progressChanged);

    calibrator.calibrate();

    QCOMPARE(calibrator.calibrated(), calibrated);
    QCOMPARE(calibratedChanged.count(), calibrated ? 1 : 0);
    QCOMPARE(calibrator.failReason(), calibrated ? QString() : kFailure);
    QCOMPARE(failReasonChanged.count(), calibrated ? 0 : 1);
    // Progress ends at 100 whether or not calibration passed, and it changes once.
    QCOMPARE(calibrator.progress(), 100);
    QCOMPARE(progressChanged.count(), 1);

    // Stored, and applied to the microphone's detector.
    Settings* settings = Settings::instance();
    QCOMPARE(settings->input_mic_peak_amplitude(), peakAmplitude);
    // The stored text is QVariant's string form of the double, so this comparison follows its
    // formatting.
    QCOMPARE(storedSetting("input_mic_peak_amplitude"), QVariant(peakAmplitude).toString());
    QCOMPARE(storedSetting("input_mic_noise_floor"), QString("0"));
    QCOMPARE(storedSetting("input_mic_calibrated"), QString(calibrated ? "true" : "false"));
    QCOMPARE(micDetector()->m_peakAmplitude.load(), peakAmplitude);
    QCOMPARE(micDetector()->m_noiseFloor.load(), 0.0);
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestCalibration::calibratedFromQmlTouchesNoSetting()
{
    Settings::instance()->set_input_mic_calibrated(false);
    PitchCalibrator calibrator;
    QSignalSpy changed(&calibrator, &PitchCalibrator::calibratedChanged);
    QSignalSpy settingChanged(Settings::instance(), &Settings::changed_input_mic_calibrated);
    // Setting the property as QML would changes the calibrator's own flag and emits once. The
    // stored setting stays false and its changed signal stays silent.
    QVERIFY(calibrator.setProperty("calibrated", true));
    QCOMPARE(calibrator.calibrated(), true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(settingChanged.count(), 0);
    QCOMPARE(storedSetting("input_mic_calibrated"), QString("false"));
    QCOMPARE(calibrator.property("gmnCode").toString(), QString("[]"));
}

void TestCalibration::loadTakesTheStoredValues()
{
    Settings* settings = Settings::instance();
    settings->set_input_mic_noise_floor(0.125);
    settings->set_input_mic_peak_amplitude(0.5);
    settings->set_input_mic_calibrated(true);
    PitchCalibrator calibrator;
    // Values put into Settings are not applied on construction. Only load() applies them, and it
    // applies them to the calibrator's own detector.
    QCOMPARE(calibrator.calibrated(), false);
    QCOMPARE(calibrator.load(), true);
    QCOMPARE(calibrator.calibrated(), true);
    QCOMPARE(calibrator.detector()->m_noiseFloor.load(), 0.125);
    QCOMPARE(calibrator.detector()->m_peakAmplitude.load(), 0.5);
    // Its own detector, not the microphone source's.
    QVERIFY(calibrator.detector() != micDetector());
}

void TestCalibration::levelIsTheMeanOf250Samples()
{
    InputLevelMeter meter;
    QSignalSpy levels(&meter, &InputLevelMeter::newInputLevel);
    // Each level is the mean magnitude of 250 samples, so 249 samples give no level.
    for (int i = 0; i < 249; ++i)
        meter.newSample(0.0, 16384);
    meter.poll();
    QCOMPARE(levels.count(), 0);

    meter.newSample(0.0, 16384);
    // A second meter keeps a sum of its own.
    InputLevelMeter other;
    for (int i = 0; i < 125; ++i)
        other.newSample(0.0, -32767);
    meter.poll();
    QCOMPARE(levels.count(), 1);
    // The level is divided by 32767 here, while the listener's peak amplitude below is divided by
    // 32768.
    QCOMPARE(levels.at(0).at(0).toDouble(), 16384.0 / 32767);

    // Half loud, half silent; then the sum starts again.
    for (int i = 0; i < 250; ++i)
        meter.newSample(0.0, i < 125 ? -32767 : 0);
    for (int i = 0; i < 250; ++i)
        meter.newSample(0.0, 0);
    meter.poll();
    QCOMPARE(levels.count(), 3);
    QCOMPARE(levels.at(1).at(0).toDouble(), 0.5);
    QCOMPARE(levels.at(2).at(0).toDouble(), 0.0);
}

void TestCalibration::levelsWaitingTooLongAreDropped()
{
    InputLevelMeter meter;
    QSignalSpy levels(&meter, &InputLevelMeter::newInputLevel);
    // Each block of 250 samples carries its own level equal to the block index. Only kRingSize
    // blocks are delivered, ending at kRingSize - 1, so the newest ten are the ones dropped.
    for (int level = 0; level < InputLevelMeter::kRingSize + 10; ++level) {
        for (int i = 0; i < 250; ++i)
            meter.newSample(0.0, short(level));
    }
    meter.poll();
    QCOMPARE(levels.count(), InputLevelMeter::kRingSize);
    // The oldest are kept, in order.
    QCOMPARE(levels.last().at(0).toDouble(), (InputLevelMeter::kRingSize - 1) / 32767.0);
    // Once poll() has emptied the ring, new levels are taken again.
    for (int i = 0; i < 250; ++i)
        meter.newSample(0.0, 7);
    meter.poll();
    QCOMPARE(levels.last().at(0).toDouble(), 7 / 32767.0);
}

void TestCalibration::newMaxIsLoggedOnTheMainThread()
{
    PitchCalibrationListener listener;
    // newSample() only records the peak; the log line is written by poll(). The second poll finds
    // no new maximum, so exactly one line appears, with -900 counted as 900.
    listener.newSample(0.0, 300);
    listener.newSample(0.0, -900);
    listener.newSample(0.0, 500);
    QVERIFY(LogRecorder::instance().linesContaining("new max").isEmpty());
    listener.poll();
    listener.poll();
    QCOMPARE(LogRecorder::instance().linesContaining("new max").size(), 1);
    QVERIFY(LogRecorder::instance().linesContaining("new max").first().contains("new max: 900"));
    QCOMPARE(listener.peak(), 900);
    QCOMPARE(listener.peakAmplitude(), 900 / 32768.0);
}

void TestCalibration::everyCalibratorHasItsOwnDetector()
{
    InputCalibrator* calibration = InputCalibrator::getInstance();
    // The singleton's calibrator and its tester share one detector.
    QVERIFY(calibration->calibrator()->detector());
    QCOMPARE(calibration->calibrator()->tester()->detector(), calibration->calibrator()->detector());
    QCOMPARE(InputCalibrator::getInstance(), calibration);

    // As QML makes one: a detector of its own, so its test mode can run.
    PitchCalibrator made;
    QVERIFY(made.detector());
    QVERIFY(made.detector() != calibration->calibrator()->detector());
    QCOMPARE(made.tester()->detector(), made.detector());

    // A tester without a detector refuses to start.
    PitchTesterListener bare;
    // A tester without a detector asserts on mp_detector and stays stopped.
    bare.start();
    QCOMPARE(m_asserts->take(), QStringList{"mp_detector"});
    QVERIFY(!bare.sequencer().isPlaying());
}

void TestCalibration::streamsStartStopAndStartAgain()
{
    JackDummyServer server;
    QString reason;
    // With no dummy server the test is skipped, not failed.
    if (!server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));
    QVERIFY(Audio::initialize());

    // The meter hands the stream's levels to the main thread, about 176 a second.
    InputLevelMeter meter;
    QSignalSpy levels(&meter, &InputLevelMeter::newInputLevel);
    meter.start();
    QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 20, 10000);
    meter.stop();
    QVERIFY(!meter.sequencer().isPlaying());
    const int after = levels.count();
    // After stop(), a 100 ms wait must bring no further level.
    QTest::qWait(100);
    QCOMPARE(levels.count(), after);

    PitchCalibrator calibrator;
    calibrator.setCalibrated(true);
    calibrator.calibrationListener()->newSample(0.0, 20000);
    QSignalSpy failReason(&calibrator, &PitchCalibrator::failReasonChanged);
    // startCapture() resets the state: calibrated off, progress 0, fail reason changed once, and
    // the peak of 20000 fed before it cleared.
    calibrator.startCapture();
    QCOMPARE(calibrator.calibrated(), false);
    QCOMPARE(calibrator.progress(), 0);
    QCOMPARE(failReason.count(), 1);
    QCOMPARE(calibrator.calibrationListener()->peak(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator.calibrationListener()->sequencer().isPlaying(), 10000);
    calibrator.stopCapture();
    QVERIFY(!calibrator.calibrationListener()->sequencer().isPlaying());
    // The dummy device captures silence.
    calibrator.calibrate();
    QCOMPARE(calibrator.failReason(), kFailure);

    // Capturing a second time must start the stream again after the stop.
    calibrator.startCapture();
    QTRY_VERIFY_WITH_TIMEOUT(calibrator.calibrationListener()->sequencer().isPlaying(), 10000);
    calibrator.stopCapture();
    server.stop();
}

QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
