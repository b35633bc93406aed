// test-labels: tsan
// The sequencer on real PortAudio streams, against a private JACK dummy server
// (skipped when jackd is not installed).

#include "audio.h"
#include "audiobuffer.h"
#include "audiosequencer.h"
#include "audiotestsupport.h"
#include "jackdummyserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstdlib>

using namespace AudioTest;

namespace {

const int kRate = 44100;

AudioBuffer* toneBuffer(double seconds, short amplitude)
{
    auto* buffer = new AudioBuffer;
    const int frames = int(seconds * kRate);
    for (int k = 0; k < frames; ++k) {
        const short s = short(amplitude * std::sin(2.0 * M_PI * 440.0 * k / kRate));
        buffer->getSamples().push_back(s);
        buffer->getSamples().push_back(s);
    }
    return buffer;
}

} // namespace

class TestAudioSequencerStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void playsToTheEndAndClosesItsStream();
    void stopEndsAPlayingStream();
    void impulseComesBackAtItsPosition();
    void recoveryEndsOtherStreamsAndKeepsTheSelection();
    void terminateEndsEveryPlayingSequencer();

private:
    JackDummyServer m_server;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestAudioSequencerStream::initTestCase()
{
    QString reason;
    if (!m_server.start(true, &reason))
        TEST_SKIP(qPrintable(reason));
    m_asserts = std::make_unique<AssertRecorder>();
    QVERIFY(Audio::initialize());
    QVERIFY(Audio::inputDeviceId() >= 0);
    QVERIFY(Audio::outputDeviceId() >= 0);
}

void TestAudioSequencerStream::init()
{
    // Every test begins on the loopback device: what is played comes back.
    Audio::setInputDevice(QStringLiteral("loopback"));
    Audio::setOutputDevice(QStringLiteral("loopback"));
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("loopback"));
}

void TestAudioSequencerStream::cleanupTestCase()
{
    Audio::terminate();
    if (m_asserts)
        QCOMPARE(m_asserts->expressionsWithMessages(), QStringList());
    m_server.stop();
}

void TestAudioSequencerStream::playsToTheEndAndClosesItsStream()
{
    AudioSequencer sequencer;
    sequencer.addOutput(toneBuffer(0.2, 8000), 0.0, true, true);
    sequencer.addSilence(0.3, 0.0, false);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy started(&sequencer, &AudioSequencer::started);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);

    QCOMPARE(sequencer.play(), 0);
    QVERIFY(sequencer.isPlaying());
    QCOMPARE(Audio::activeAudioHandleCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(started.count(), 1);
    QVERIFY(!sequencer.isPlaying());
    QCOMPARE(Audio::activeAudioHandleCount(), 0);

    // Played again from fresh regions, on a new stream.
    sequencer.reset();
    sequencer.addSilence(0.1, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    QCOMPARE(sequencer.play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 2);
}

void TestAudioSequencerStream::stopEndsAPlayingStream()
{
    AudioSequencer sequencer;
    sequencer.addSilence(30.0, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy started(&sequencer, &AudioSequencer::started);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    QCOMPARE(sequencer.play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);

    QCOMPARE(sequencer.stop(false), 0);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!sequencer.isPlaying());
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
}

void TestAudioSequencerStream::impulseComesBackAtItsPosition()
{
    auto* impulse = new AudioBuffer;
    impulse->getSamples() = {20000, 20000};
    SampleRecorder recorder;

    AudioSequencer sequencer;
    sequencer.addOutput(impulse, 1.0, true, true);
    sequencer.addInput(&recorder, 1.5, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    QCOMPARE(sequencer.play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    const std::vector<SampleRecorder::Sample> samples = recorder.samples();
    QVERIFY(!samples.empty());
    int peaks = 0;
    double returned = -1.0;
    size_t callStart = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0 && samples[i].time != samples[i - 1].time)
            callStart = i;
        if (std::abs(samples[i].value) > 10000) {
            ++peaks;
            returned = samples[i].time + double(i - callStart) / kRate;
        }
    }
    QCOMPARE(peaks, 1);
    QVERIFY2(std::fabs(returned - 1.0) < 0.5 / kRate, qPrintable(QString::number(returned, 'f', 6)));
}

void TestAudioSequencerStream::recoveryEndsOtherStreamsAndKeepsTheSelection()
{
    const int loopbackInput = Audio::inputDeviceId();
    const int loopbackOutput = Audio::outputDeviceId();

    AudioSequencer playing;
    playing.addSilence(30.0, 0.0, true);
    playing.prepare();
    QSignalSpy playingFinished(&playing, &AudioSequencer::finished);
    QCOMPARE(playing.play(), 0);
    QCOMPARE(Audio::activeAudioHandleCount(), 1);

    // The JACK server runs at 44100 Hz, so this stream never opens: every
    // attempt is followed by a recovery that restarts the audio layer.
    AudioSequencer failing(48000, 2);
    failing.addSilence(1.0, 0.0, true);
    failing.prepare();
    QSignalSpy failingFinished(&failing, &AudioSequencer::finished);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(failing.play(), 4);
    QVERIFY(clock.elapsed() >= 5 * 250);
    QVERIFY(!failing.isPlaying());
    QCOMPARE(failingFinished.count(), 0);

    // The other sequencer's stream was closed by the recovery: it ends once
    // and holds nothing that could be touched again.
    QTRY_COMPARE(playingFinished.count(), 1);
    QVERIFY(!playing.isPlaying());
    QCOMPARE(playing.stop(false), 0);
    QCOMPARE(playing.reset(), 0);
    QCOMPARE(playingFinished.count(), 1);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);

    QCOMPARE(Audio::inputDeviceId(), loopbackInput);
    QCOMPARE(Audio::outputDeviceId(), loopbackOutput);
}

void TestAudioSequencerStream::terminateEndsEveryPlayingSequencer()
{
    AudioSequencer first, second;
    for (AudioSequencer* s : {&first, &second}) {
        s->addSilence(30.0, 0.0, true);
        s->prepare();
    }
    QSignalSpy firstFinished(&first, &AudioSequencer::finished);
    QSignalSpy secondFinished(&second, &AudioSequencer::finished);
    QCOMPARE(first.play(), 0);
    QCOMPARE(second.play(), 0);
    QCOMPARE(Audio::activeAudioHandleCount(), 2);

    Audio::terminate();
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QTRY_COMPARE(firstFinished.count(), 1);
    QTRY_COMPARE(secondFinished.count(), 1);
    QCOMPARE(first.stop(false), 0);
    QCOMPARE(second.stop(false), 0);

    // And the audio layer comes back for the next user.
    QVERIFY(Audio::initialize());
    QVERIFY(Audio::inputDeviceId() >= 0);
    first.reset();
    first.addSilence(0.1, 0.0, true);
    first.prepare();
    QCOMPARE(first.play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(firstFinished.count(), 2, 10000);
    QCOMPARE(secondFinished.count(), 1);
}

QTEST_GUILESS_MAIN(TestAudioSequencerStream)
#include "tst_audiosequencerstream.moc"
