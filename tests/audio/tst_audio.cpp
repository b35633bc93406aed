// Device selection and the stream registry on the machines this process can
// make for itself: no devices, a capture-only ALSA device (both from a private
// ALSA configuration), a private JACK dummy server, and both host APIs at once.

#include "audio.h"
#include "audiosequencer.h"
#include "audiotestsupport.h"
#include "jackdummyserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace AudioTest;

namespace {

// A capture-only default PCM: one input device and no output device.
const char* const kInputOnly = "pcm.!default {\n type asym\n capture.pcm {\n  type null\n }\n}\n";
// A duplex ALSA device that shares its name with JACK's "system" device.
const char* const kAlsaSystem = "pcm.system {\n type null\n}\n";

} // namespace

class TestAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void beforeInitialize();
    void withoutDevices();
    void withAnInputDeviceOnly();
    void onTheJackServer();
    void devicesOfTheSameName();
    void volumeAndSensitivityAreStored();
    void registryIgnoresWhatItDoesNotHold();

private:
    // Restarts the audio layer on a machine described by an ALSA configuration
    // (empty: no ALSA device at all).
    void useMachine(const char* asoundrc);

    QTemporaryDir m_home;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestAudio::initTestCase()
{
    QVERIFY(m_home.isValid());
    // ALSA reads the user's configuration from $HOME; JACK only a server of ours.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("JACK_DEFAULT_SERVER", QByteArray("arvolin-test-none-") + QByteArray::number(QCoreApplication::applicationPid()));
    qputenv("JACK_NO_START_SERVER", "1");
    m_asserts = std::make_unique<AssertRecorder>();
}

void TestAudio::cleanupTestCase()
{
    Audio::terminate();
    QCOMPARE(m_asserts->expressionsWithMessages(), QStringList());
}

void TestAudio::useMachine(const char* asoundrc)
{
    const QString path = QDir(m_home.path()).filePath(QStringLiteral(".asoundrc"));
    QFile::remove(path);
    if (asoundrc != nullptr) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(asoundrc);
    }
    Audio::terminate();
    QVERIFY(Audio::initialize());
}

void TestAudio::beforeInitialize()
{
    Audio::terminate();
    QCOMPARE(Audio::inputDeviceId(), -1);
    QCOMPARE(Audio::outputDeviceId(), -1);
    QCOMPARE(Audio::inputDeviceList(), QStringList());
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("Unknown Input Device"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("Unknown Output Device"));
}

void TestAudio::withoutDevices()
{
    useMachine(nullptr);
    if (Audio::inputDeviceId() >= 0 || Audio::outputDeviceId() >= 0)
        TEST_SKIP("this machine has audio devices of its own");

    QVERIFY(Audio::initialize());
    QCOMPARE(Audio::inputDeviceList(), QStringList());
    QCOMPARE(Audio::outputDeviceList(), QStringList());
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("Unknown Input Device"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("Unknown Output Device"));
    Audio::setInputDevice(QStringLiteral("system"));
    QCOMPARE(Audio::inputDeviceId(), -1);

    // Playing without a device fails cleanly after its recoveries.
    AudioSequencer sequencer;
    sequencer.addSilence(0.5, 0.0, true);
    sequencer.prepare();
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    QCOMPARE(sequencer.play(), 4);
    QVERIFY(!sequencer.isPlaying());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
}

void TestAudio::withAnInputDeviceOnly()
{
    useMachine(kInputOnly);
    QCOMPARE(Audio::inputDeviceList(), QStringList{QStringLiteral("default")});
    QCOMPARE(Audio::outputDeviceList(), QStringList());
    QVERIFY(Audio::inputDeviceId() >= 0);
    QCOMPARE(Audio::outputDeviceId(), -1);
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("Unknown Output Device"));
}

void TestAudio::onTheJackServer()
{
    JackDummyServer server;
    QString reason;
    if (!server.start(true, &reason))
        MISSING_DEVICE(qPrintable(reason));

    useMachine(nullptr);
    const QStringList jackDevices{QStringLiteral("system"), QStringLiteral("loopback")};
    QCOMPARE(Audio::inputDeviceList(), jackDevices);
    QCOMPARE(Audio::outputDeviceList(), jackDevices);
    // With no ALSA device, PortAudio's defaults fall to the JACK server's.
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("system"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("system"));
    const int systemId = Audio::inputDeviceId();

    Audio::setInputDevice(QStringLiteral("loopback"));
    Audio::setOutputDevice(QStringLiteral("loopback"));
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("loopback"));
    Audio::setInputDevice(QString());
    Audio::setOutputDevice(QStringLiteral("Loopback"));
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("loopback"));

    // A second initialize changes nothing; a full restart selects the defaults.
    QVERIFY(Audio::initialize());
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    Audio::terminate();
    QVERIFY(Audio::initialize());
    QCOMPARE(Audio::inputDeviceId(), systemId);
    QCOMPARE(Audio::outputDeviceId(), systemId);

    server.stop();
    useMachine(nullptr);
    QCOMPARE(Audio::inputDeviceList(), QStringList());
}

void TestAudio::devicesOfTheSameName()
{
    JackDummyServer server;
    QString reason;
    if (!server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));

    useMachine(kAlsaSystem);
    QCOMPARE(Audio::inputDeviceList(), (QStringList{QStringLiteral("system"), QStringLiteral("system")}));

    // Input takes the last device of the name, output the first.
    Audio::setInputDevice(QStringLiteral("system"));
    Audio::setOutputDevice(QStringLiteral("system"));
    QVERIFY(Audio::inputDeviceId() > Audio::outputDeviceId());
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("system"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("system"));

    server.stop();
    useMachine(nullptr);
}

void TestAudio::volumeAndSensitivityAreStored()
{
    Audio::setOutputVolume(1.5);
    QCOMPARE(Audio::outputVolume(), 1.5);
    Audio::setOutputVolume(0.0);
    QCOMPARE(Audio::outputVolume(), 0.0);
    Audio::setOutputVolume(1.0);
    Audio::setInputSensitivity(0.25);
    QCOMPARE(Audio::inputSensitivity(), 0.25);
}

void TestAudio::registryIgnoresWhatItDoesNotHold()
{
    int handle = 0;
    const int before = Audio::activeAudioHandleCount();
    Audio::addActiveAudioHandle(nullptr);
    QCOMPARE(Audio::activeAudioHandleCount(), before);
    Audio::delActiveAudioHandle(&handle);
    QCOMPARE(Audio::activeAudioHandleCount(), before);
    Audio::addActiveAudioHandle(&handle);
    QCOMPARE(Audio::activeAudioHandleCount(), before + 1);
    Audio::delActiveAudioHandle(&handle);
    Audio::delActiveAudioHandle(&handle);
    QCOMPARE(Audio::activeAudioHandleCount(), before);
}

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
