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

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

using namespace AudioTest;

namespace {

// The test's sample rate. It must match the JACK dummy server's rate, as the failing-stream test
// relies on. It also turns frame counts into seconds in the impulse timing check.
const int kRate = 44100;

// The result is owned by the caller until it is handed to a sequencer. For example, 0.2 s gives
// 8820 frames and 17640 interleaved shorts.
AudioBuffer* toneBuffer(double seconds, short amplitude)
{
    auto* buffer = new AudioBuffer;
    const int frames = int(seconds * kRate);
    for (int k = 0; k < frames; ++k) {
        // Each frame is a 440 Hz sine value. The same value goes to left and right, so both
        // channels are identical.
        const short s = short(amplitude * std::sin(2.0 * M_PI * 440.0 * k / kRate));
        buffer->getSamples().push_back(s);
        buffer->getSamples().push_back(s);
    }
    return buffer;
}

// A JACK client of the test that listens to what reaches two playback ports:
// every port connected to them is also connected to its own inputs, and its
// process callback notes, per ear, the first loud frame and the peak.
class Ears
{
public:
    // The client is deactivated before it is closed, so the process callback no longer runs while
    // the client is torn down.
    ~Ears()
    {
        if (m_client != nullptr) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }

    // Returns false if the client cannot be made, either of the two input ports is missing, or
    // activation fails. Registering the callback before activation means it sees every period from
    // the first one.
    bool open()
    {
        jack_status_t status;
        // JackNoStartServer makes the open fail instead of launching a server, so the client only
        // joins the dummy server already running.
        m_client = jack_client_open(jackClientName("arvolin-ears").constData(), JackNoStartServer, &status);
        if (m_client == nullptr)
            return false;
        m_ports[0] = jack_port_register(m_client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        m_ports[1] = jack_port_register(m_client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &Ears::listenToPorts, this);
        // The callback only reads the ports once the client is active. Both ports must exist
        // before that, or the callback would get buffers of null ports.
        return m_ports[0] != nullptr && m_ports[1] != nullptr && jack_activate(m_client) == 0;
    }

    // Listens on `ear` to whatever feeds the playback port; the names of the
    // ports found there, empty when nothing feeds it.
    QStringList listenTo(int ear, const QString& playbackPort)
    {
        QStringList feeding;
        jack_port_t* port = jack_port_by_name(m_client, playbackPort.toUtf8().constData());
        if (port == nullptr)
            return feeding;
        // This lists the ports already connected to the playback port. Anything connected to it
        // later is not heard, so this must be called after the stream has opened.
        const char** sources = jack_port_get_all_connections(m_client, port);
        // The null check on the array covers a playback port with no connections. The result is
        // then an empty list, which the test reports as silence on that port.
        for (const char** source = sources; source != nullptr && *source != nullptr; ++source) {
            feeding << QString::fromUtf8(*source);
            // This mirrors each source onto this ear's input, so the ear receives the same signal
            // the playback port receives.
            jack_connect(m_client, *source, jack_port_name(m_ports[ear]));
        }
        jack_free(sources);
        return feeding;
    }

    long long firstLoudFrame(int ear) const { return m_firstLoud[ear].load(); }
    float peak(int ear) const { return m_peak[ear].load(); }

private:
    // Runs on JACK's process thread. It reads each ear's buffer for this period and updates that
    // ear's first loud frame and running peak. Both ears share one frame counter, so their first
    // loud frames can be compared directly.
    static int listenToPorts(jack_nframes_t frames, void* self)
    {
        auto* ears = static_cast<Ears*>(self);
        for (int ear = 0; ear < 2; ++ear) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(ears->m_ports[ear], frames));
            // The peak carries over between periods, so after playback it holds the maximum over
            // the whole run.
            float peak = ears->m_peak[ear].load(std::memory_order_relaxed);
            for (jack_nframes_t i = 0; i < frames; ++i) {
                const float level = std::fabs(in[i]);
                // Above 0.05 counts as loud. Only the first such frame is kept, as an absolute
                // index: the frames of earlier periods plus i.
                if (level > 0.05f && ears->m_firstLoud[ear].load(std::memory_order_relaxed) < 0)
                    ears->m_firstLoud[ear].store(ears->m_frames + i);
                peak = std::max(peak, level);
            }
            ears->m_peak[ear].store(peak);
        }
        // m_frames is touched only by this callback, so it needs no atomic. It advances once per
        // period, after both ears are processed.
        ears->m_frames += frames;
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_ports[2] = {nullptr, nullptr};
    long long m_frames = 0;
    // -1 means no loud frame yet. The test checks for this value to detect a silent ear.
    std::atomic<long long> m_firstLoud[2] = {{-1}, {-1}};
    std::atomic<float> m_peak[2] = {{0.0f}, {0.0f}};
};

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
    void clickReachesBothPlaybackPorts_data();
    void clickReachesBothPlaybackPorts();

private:
    // A private JACK server, started once for the whole test case and stopped in cleanupTestCase.
    JackDummyServer m_server;
    // Made only after the server starts, so cleanupTestCase checks it only when it exists.
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestAudioSequencerStream::initTestCase()
{
    QString reason;
    // The boolean argument is passed as given. When the server cannot start, the reason becomes
    // the message of the missing-device skip.
    if (!m_server.start(true, &reason))
        MISSING_DEVICE(qPrintable(reason));
    m_asserts = std::make_unique<AssertRecorder>();
    // The audio layer must come up after the server, so it finds the JACK devices. Both a default
    // input and a default output must exist.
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
    // The audio layer is terminated before the server stops, so no stream is still open on a
    // vanishing server.
    Audio::terminate();
    // Any assertion recorded during the run fails the test case here, listed by expression and
    // message.
    if (m_asserts)
        QCOMPARE(m_asserts->expressionsWithMessages(), QStringList());
    m_server.stop();
}

void TestAudioSequencerStream::playsToTheEndAndClosesItsStream()
{
    AudioSequencer sequencer;
    // 0.2 s of tone followed by 0.3 s of silence; the sequencer finishes after both regions.
    sequencer.addOutput(toneBuffer(0.2, 8000), 0.0, true, true);
    sequencer.addSilence(0.3, 0.0, false);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy started(&sequencer, &AudioSequencer::started);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);

    QCOMPARE(sequencer.play(), 0);
    QVERIFY(sequencer.isPlaying());
    // One open stream while playing. After the finished signal it drops to 0, so the sequencer
    // closes its stream itself at the end.
    QCOMPARE(Audio::activeAudioHandleCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(started.count(), 1);
    QVERIFY(!sequencer.isPlaying());
    QCOMPARE(Audio::activeAudioHandleCount(), 0);

    // Played again from fresh regions, on a new stream.
    sequencer.reset();
    sequencer.addSilence(0.1, 0.0, true);
    // This second run reuses the same spies, so its finished signal is the second one counted.
    QCOMPARE(sequencer.prepare(), 0);
    QCOMPARE(sequencer.play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    // Waiting 100 ms checks that the end is reported exactly once, with no late duplicate.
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

    // stop emits finished before it returns, so the count is checked at once, with no waiting. The
    // later wait shows that no second emission follows.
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
    // A single stereo frame at 20000 on both channels, placed at 1.0 s.
    impulse->getSamples() = {20000, 20000};
    SampleRecorder recorder;

    AudioSequencer sequencer;
    sequencer.addOutput(impulse, 1.0, true, true);
    // Records input from 1.5 s on (the first argument), long enough to catch the impulse played
    // back through the loopback device.
    sequencer.addInput(&recorder, 1.5, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    QCOMPARE(sequencer.play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    const std::vector<SampleRecorder::Sample> samples = recorder.samples();
    QVERIFY(!samples.empty());
    int peaks = 0;
    double returned = -1.0;
    // Samples from one callback share a time stamp. callStart marks where the current callback's
    // samples begin, so a sample's own time is that stamp plus its offset.
    size_t callStart = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0 && samples[i].time != samples[i - 1].time)
            callStart = i;
        if (std::abs(samples[i].value) > 10000) {
            ++peaks;
            // For example, a stamp of 0.99 s with the peak 441 samples into the callback gives
            // 0.99 + 441/44100 = 1.0 s.
            returned = samples[i].time + double(i - callStart) / kRate;
        }
    }
    // Only one sample above 10000 may come back, so the impulse is not repeated or smeared.
    QCOMPARE(peaks, 1);
    // The tolerance is half a frame, about 11 µs: the impulse must return at exactly its scheduled
    // frame.
    QVERIFY2(std::fabs(returned - 1.0) < 0.5 / kRate, qPrintable(QString::number(returned, 'f', 6)));
}

void TestAudioSequencerStream::recoveryEndsOtherStreamsAndKeepsTheSelection()
{
    const int loopbackInput = Audio::inputDeviceId();
    const int loopbackOutput = Audio::outputDeviceId();

    AudioSequencer playing;
    playing.addSilence(30.0, 0.0, true);
    // Both return codes are ignored here; only play's code is checked.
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
    // play returns 4 when the stream cannot be opened. The elapsed-time check shows it returns
    // only after at least 1250 ms, not at once.
    QCOMPARE(failing.play(), 4);
    QVERIFY(clock.elapsed() >= 5 * 250);
    QVERIFY(!failing.isPlaying());
    QCOMPARE(failingFinished.count(), 0);

    // The other sequencer's stream was closed by the recovery: it ends once
    // and holds nothing that could be touched again.
    QTRY_COMPARE(playingFinished.count(), 1);
    QVERIFY(!playing.isPlaying());
    // stop and reset on a sequencer whose stream was closed elsewhere still return 0 and do not
    // report the end a second time.
    QCOMPARE(playing.stop(false), 0);
    QCOMPARE(playing.reset(), 0);
    QCOMPARE(playingFinished.count(), 1);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);

    // The recovery restarts the audio layer but keeps the loopback selection, with the same device
    // ids as before.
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
    // terminate closes both streams at once. Each sequencer then reports its end once, and a later
    // stop returns 0.
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QTRY_COMPARE(firstFinished.count(), 1);
    QTRY_COMPARE(secondFinished.count(), 1);
    QCOMPARE(first.stop(false), 0);
    QCOMPARE(second.stop(false), 0);

    // And the audio layer comes back for the next user.
    QVERIFY(Audio::initialize());
    // Only the input id is checked before the audio layer is used again.
    QVERIFY(Audio::inputDeviceId() >= 0);
    first.reset();
    first.addSilence(0.1, 0.0, true);
    first.prepare();
    QCOMPARE(first.play(), 0);
    // Only the restarted sequencer finishes again; the other's count stays at 1.
    QTRY_COMPARE_WITH_TIMEOUT(firstFinished.count(), 2, 10000);
    QCOMPARE(secondFinished.count(), 1);
}

void TestAudioSequencerStream::clickReachesBothPlaybackPorts_data()
{
    QTest::addColumn<QString>("device");
    // "system" is the device a user's start-up selects.
    QTest::newRow("system") << QStringLiteral("system");
    QTest::newRow("loopback") << QStringLiteral("loopback");
}

// The time line has one channel; on JACK, which does not spread mono, both
// playback ports must still carry it, at the same level and the same frame.
void TestAudioSequencerStream::clickReachesBothPlaybackPorts()
{
    QFETCH(QString, device);
    // The output device is switched per row, while the input stays on the loopback device set by
    // init.
    Audio::setOutputDevice(device);
    QCOMPARE(Audio::outputDeviceName(), device);
    Ears ears;
    // The listening client opens before play, but it joins the playback ports only after play,
    // when the stream's connections exist.
    QVERIFY2(ears.open(), "the test's JACK client did not open");

    // A click of 10 ms at half scale, at 1.5 s.
    auto* click = new AudioBuffer;
    // 441 frames, 10 ms of 1 kHz. An amplitude of 16384 is half of 32768, so JACK carries a peak
    // of about 0.5 before volume.
    for (int k = 0; k < kRate / 100; ++k) {
        const short s = short(16384 * std::sin(2.0 * M_PI * 1000.0 * k / kRate));
        click->getSamples().push_back(s);
        click->getSamples().push_back(s);
    }
    AudioSequencer sequencer;
    // The click at 1.5 s leaves time for listenTo to connect before any sound arrives, so the
    // first loud frame is not missed.
    sequencer.addOutput(click, 1.5, true, true);
    sequencer.addSilence(0.5, 0.0, false);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    QCOMPARE(sequencer.play(), 0);

    // JACK port names take the form device name, colon, port name.
    const QStringList left = ears.listenTo(0, device + QStringLiteral(":playback_1"));
    const QStringList right = ears.listenTo(1, device + QStringLiteral(":playback_2"));
    QVERIFY2(!left.isEmpty(), "nothing plays into the first playback port");
    QVERIFY2(!right.isEmpty(), "nothing plays into the second playback port");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);

    // The expected peak is 0.5 scaled by the output volume, within 0.02. For example, a volume of
    // 1.0 gives a peak between 0.48 and 0.52.
    const float volume = float(Audio::outputVolume());
    for (int ear = 0; ear < 2; ++ear) {
        QVERIFY2(ears.firstLoudFrame(ear) >= 0, ear == 0 ? "silent left" : "silent right");
        QVERIFY(std::fabs(ears.peak(ear) - 0.5f * volume) < 0.02f);
    }
    // Equal first loud frames and exactly equal peaks show that both ports carry the same samples,
    // not merely similar ones.
    QCOMPARE(ears.firstLoudFrame(1), ears.firstLoudFrame(0));
    QCOMPARE(ears.peak(1), ears.peak(0));
}

QTEST_GUILESS_MAIN(TestAudioSequencerStream)
#include "tst_audiosequencerstream.moc"
