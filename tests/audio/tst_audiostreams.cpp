// test-labels: tsan
#include "assertrecorder.h"
#include "audio.h"
#include "audiooutput.h"
#include "jackdummyserver.h"
#include "logcapture.h"
#include "micinput.h"
#include "testskip.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// π, used to build the test tone and its window.
const double kPi = 3.14159265358979323846;

// Keeps what the callback hands over in room reserved beforehand.
class SampleRecorder : public MicInput::SampleListener
{
public:
    // Storage is sized up front, so the callback thread never allocates. Samples beyond the
    // capacity are dropped.
    explicit SampleRecorder(std::size_t capacity) : m_samples(capacity) {}

    // Called on the stream's thread. There is one writer, so the relaxed load of the count sees
    // its own last store.
    void newSample(short sample) override
    {
        const std::size_t n = m_count.load(std::memory_order_relaxed);
        if (n < m_samples.size()) {
            m_samples[n] = sample;
            // The release store publishes the sample before the new count. A reader that acquires
            // the count therefore sees every sample up to it.
            m_count.store(n + 1, std::memory_order_release);
        }
    }

    std::vector<short> samples() const
    {
        // Copies only the published prefix, so it can be called while recording is still going on.
        const std::size_t n = m_count.load(std::memory_order_acquire);
        return std::vector<short>(m_samples.begin(), m_samples.begin() + long(n));
    }

private:
    std::vector<short> m_samples;
    std::atomic<std::size_t> m_count{0};
};

// Interleaved stereo frames: left from left(i), right from right(i).
template <typename L, typename R>
QByteArray frames(int count, L left, R right)
{
    // Four bytes per frame: a left short and a right short. For example, 3 frames give 12 bytes
    // with the layout L0 R0 L1 R1 L2 R2.
    QByteArray bytes(count * 4, '\0');
    auto* out = reinterpret_cast<short*>(bytes.data());
    for (int i = 0; i < count; ++i) {
        out[2 * i] = left(i);
        out[2 * i + 1] = right(i);
    }
    return bytes;
}

// Renders until render returns nonzero. The buffer from that last call is kept too, since it may
// still hold the tail of the data. If buffers is given, it receives the number of render calls,
// the last one included.
std::vector<short> renderAll(AudioOutput& output, unsigned long perBuffer, int* buffers = nullptr)
{
    std::vector<short> all;
    // Interleaved stereo, so two shorts per frame.
    std::vector<short> buffer(perBuffer * 2);
    int count = 0;
    for (;;) {
        ++count;
        const int rc = output.render(buffer.data(), perBuffer);
        all.insert(all.end(), buffer.begin(), buffer.end());
        if (rc != 0)
            break;
    }
    if (buffers)
        *buffers = count;
    return all;
}

// Where the template fits the signal best, with its normalised correlation.
std::pair<long, double> bestMatch(const std::vector<short>& signal, const std::vector<double>& pattern)
{
    // The pattern's energy is fixed, so it is computed once, outside the offset loop.
    double patternEnergy = 0;
    for (double p : pattern)
        patternEnergy += p * p;
    // Starts at offset -1 with score 0. Only a positive correlation replaces it, so -1 means no
    // window matched.
    std::pair<long, double> best{-1, 0.0};
    // Tries every second offset up to the last one where the whole pattern still fits.
    for (std::size_t at = 0; at + pattern.size() <= signal.size(); at += 2) {
        double dot = 0;
        double energy = 0;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            dot += signal[at + i] * pattern[i];
            energy += double(signal[at + i]) * signal[at + i];
        }
        // Windows of pure silence are skipped, which avoids dividing by zero.
        if (energy <= 0)
            continue;
        // The cosine similarity of window and pattern: 1.0 for an exact scaled copy, near 0 for an
        // unrelated signal.
        const double score = dot / std::sqrt(energy * patternEnergy);
        if (score > best.second)
            best = {long(at), score};
    }
    return best;
}

} // namespace

class TestAudioStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void codesWithoutDevices();
    void chunksAreWholeFrames_data();
    void chunksAreWholeFrames();
    void blockGrowsWhileRead();
    void loopbackBurst();
    void streamsAreReplacedAndClosed();
    void terminateWhileOpen();
    void stopRacesTerminate();

private:
    bool startServer();

    // Used as $HOME, so the audio libraries read no user configuration during the test.
    QTemporaryDir m_home;
    std::unique_ptr<TestSupport::AssertRecorder> m_asserts;
    std::unique_ptr<TestSupport::LogCapture> m_log;
    // Started only by the tests that need devices. codesWithoutDevices runs while no server
    // exists.
    std::unique_ptr<JackDummyServer> m_server;
    // Set once a start has failed. startServer then does not try again and returns false for every
    // later caller.
    QString m_serverError;
};

void TestAudioStreams::initTestCase()
{
    QVERIFY(m_home.isValid());
    // ALSA reads the user's configuration from $HOME; JACK only a server of ours.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The server name includes the process id, so no existing server is matched and parallel runs
    // do not share one.
    qputenv("JACK_DEFAULT_SERVER", QByteArray("arvolin-test-none-") + QByteArray::number(QCoreApplication::applicationPid()));
    qputenv("JACK_NO_START_SERVER", "1");
    m_asserts = std::make_unique<TestSupport::AssertRecorder>();
    // Trace level, so the checked log lines are captured.
    m_log = std::make_unique<TestSupport::LogCapture>(QsLogging::TraceLevel);
}

void TestAudioStreams::cleanupTestCase()
{
    // The server is destroyed before the audio layer terminates.
    m_server.reset();
    Audio::terminate();
    QCOMPARE(m_asserts->expressionsWithMessages(), QStringList());
}

bool TestAudioStreams::startServer()
{
    if (!m_server && m_serverError.isEmpty()) {
        // The audio layer is terminated before the server starts, so the next initialize
        // enumerates JACK's devices.
        Audio::terminate();
        m_server = std::make_unique<JackDummyServer>();
        if (!m_server->start(true, &m_serverError)) {
            m_server.reset();
            return false;
        }
    }
    // Reached after a failed start, or on a later call after an earlier failure.
    if (!m_server)
        return false;
    // Runs on every call, so a test can follow one that terminated the audio layer.
    if (!Audio::initialize())
        return false;
    Audio::setInputDevice(QStringLiteral("loopback"));
    Audio::setOutputDevice(QStringLiteral("loopback"));
    // Both devices must have been switched to the loopback device.
    return Audio::inputDeviceName() == QLatin1String("loopback") && Audio::outputDeviceName() == QLatin1String("loopback");
}

void TestAudioStreams::codesWithoutDevices()
{
    Audio::terminate();
    QVERIFY(Audio::initialize());
    // The return codes below are only meaningful when no device exists, so a machine with its own
    // devices skips this test.
    if (Audio::inputDeviceId() >= 0 || Audio::outputDeviceId() >= 0)
        TEST_SKIP("this machine has audio devices of its own");
    // Drops earlier log lines, so the checks below see only this test's messages.
    m_log->take();

    MicInput input;
    // With no listener, start returns 2. With a listener but no input device, it returns 1.
    // Stopping something never started returns 2.
    QCOMPARE(input.start(), 2);
    SampleRecorder recorder(16);
    input.setSampleListener(&recorder);
    QCOMPARE(input.start(), 1);
    QVERIFY(!input.isStarted());
    QCOMPARE(input.stop(), 2);

    AudioOutput output;
    QSignalSpy finished(&output, &AudioOutput::playFinished);
    // A prepare that fails in PortAudio returns 3. A later stop returns 1 and still emits
    // playFinished once.
    QCOMPARE(output.prepare(10), 3);
    QCOMPARE(output.stop(), 1);
    QCOMPARE(finished.count(), 1);
    // start with no stream fails the recorded assertion instead of aborting, and the test reads it
    // back through take().
    output.start(0);
    QCOMPARE(m_asserts->take(), QStringList("mp_private->stream"));

    const QString log = m_log->take();
    QVERIFY(log.contains("audio-in   sample listener not specified"));
    QVERIFY(log.contains("audio-in   no default input device"));
    QVERIFY(log.contains("audio-in   redundant stop requested"));
    QVERIFY(log.contains("audio-out  portaudio failed during prepare"));
    QVERIFY(log.contains("audio-out  redundant stop requested"));
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
}

void TestAudioStreams::chunksAreWholeFrames_data()
{
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("chunkBytes");
    // 5 ms is 220.5 frames: half a frame would swap every later chunk's channels.
    QTest::newRow("5 ms") << 5 << 4000 << 880;
    // 20 ms is exactly 882 frames, or 3528 bytes.
    QTest::newRow("20 ms") << 20 << 4000 << 3528;
    // 3 ms rounds to 132 frames (528 bytes), but only 40 bytes, or 10 frames, are given. The
    // remaining frames of each chunk must come out silent.
    QTest::newRow("3 ms, short data") << 3 << 40 << 528;
    // A duration of 0 makes the chunk as long as its data.
    QTest::newRow("by length, whole frames") << 0 << 8 << 8;
    // Only 6 of the 8 built bytes are passed. The chunk is padded to 8 bytes, so frame 1 keeps its
    // left sample and gets a right sample of 0.
    QTest::newRow("by length, half a frame") << 0 << 6 << 8;
}

void TestAudioStreams::chunksAreWholeFrames()
{
    QFETCH(int, durationMs);
    QFETCH(int, length);
    QFETCH(int, chunkBytes);
    AudioOutput output;
    const int chunks = 4;
    // Frame i of chunk c: left 1000 c + i + 1, right the negative.
    for (int c = 0; c < chunks; ++c) {
        // (length + 3) / 4 rounds the frame count up, so a partial frame still has its bytes
        // built.
        const QByteArray data = frames((length + 3) / 4, [c](int i) { return short(1000 * c + i + 1); },
                                       [c](int i) { return short(-(1000 * c + i + 1)); });
        // Only length bytes are handed over, which can be fewer than were built.
        QCOMPARE(output.addData(reinterpret_cast<const unsigned char*>(data.constData()), ulong(length), durationMs), 0);
    }
    const std::vector<short> all = renderAll(output, 256);
    const int chunkFrames = chunkBytes / 4;
    QVERIFY(all.size() >= std::size_t(chunks * chunkFrames * 2));
    for (int c = 0; c < chunks; ++c) {
        for (int i = 0; i < chunkFrames; ++i) {
            const std::size_t at = std::size_t(c * chunkFrames + i) * 2;
            // Bytes of real data left from frame i on. For example, with a length of 6 and a chunk
            // of 8, frame 1 has 2 bytes: left kept, right zero.
            const int dataBytes = std::min(length, chunkBytes) - i * 4;
            const short left = dataBytes >= 2 ? short(1000 * c + i + 1) : short(0);
            const short right = dataBytes >= 4 ? short(-(1000 * c + i + 1)) : short(0);
            QVERIFY2(all[at] == left && all[at + 1] == right,
                     qPrintable(QStringLiteral("chunk %1 frame %2: %3 %4").arg(c).arg(i).arg(all[at]).arg(all[at + 1])));
        }
    }
    // Silence after the end.
    for (std::size_t at = std::size_t(chunks * chunkFrames * 2); at < all.size(); ++at)
        QCOMPARE(all[at], short(0));
}

// Data added after reading began, across the block's internal segments, comes
// out whole and in order.
void TestAudioStreams::blockGrowsWhileRead()
{
    AudioOutput output;
    // 60 renders of 512 frames consume 30720 frames per round, fewer than the 44100 added. Data
    // therefore keeps piling up ahead of the reader.
    const int perChunk = 44100;  // one second, 176400 bytes
    std::vector<short> expected;
    std::vector<short> played;
    std::vector<short> buffer(512 * 2);
    for (int c = 0; c < 8; ++c) {
        const QByteArray data = frames(perChunk, [c](int i) { return short((i * 7 + c) % 30000 + 1); },
                                       [c](int i) { return short(-((i * 3 + c) % 30000 + 1)); });
        QCOMPARE(output.addData(reinterpret_cast<const unsigned char*>(data.constData()), ulong(data.size()), 1000), 0);
        const short* samples = reinterpret_cast<const short*>(data.constData());
        expected.insert(expected.end(), samples, samples + perChunk * 2);
        for (int b = 0; b < 60; ++b) {
            QCOMPARE(output.render(buffer.data(), 512), 0);
            played.insert(played.end(), buffer.begin(), buffer.end());
        }
    }
    int buffers = 0;
    // Drains the backlog that built up. The compared prefix must then match every chunk's samples
    // exactly, in order.
    const std::vector<short> rest = renderAll(output, 512, &buffers);
    played.insert(played.end(), rest.begin(), rest.end());
    QVERIFY(played.size() >= expected.size());
    QVERIFY(std::equal(expected.begin(), expected.end(), played.begin()));

    output.reset();
    // After reset, nothing remains: render reports the end at once, with a return of 1, and the
    // latency is 0.
    QCOMPARE(output.render(buffer.data(), 512), 1);
    QCOMPARE(output.getLatency(), 0);
}

void TestAudioStreams::loopbackBurst()
{
    if (!startServer())
        MISSING_DEVICE(qPrintable(m_serverError.isEmpty() ? QStringLiteral("no loopback device") : m_serverError));

    SampleRecorder recorder(44100 * 10);
    MicInput input;
    input.setSampleListener(&recorder);
    // A second start on a running input returns 0 and leaves the stream count at 1.
    QCOMPARE(input.start(), 0);
    QCOMPARE(input.start(), 0);
    QCOMPARE(Audio::activeAudioHandleCount(), 1);

    // 300 ms of silence, a 100 ms burst of 1 kHz on the left only, 300 ms of silence.
    const int burstFrames = 4410;
    std::vector<double> burst(burstFrames);
    for (int i = 0; i < burstFrames; ++i)
        burst[std::size_t(i)] = std::sin(2 * kPi * 1000.0 * i / 44100.0) * std::sin(kPi * i / burstFrames);
    const QByteArray tone = frames(burstFrames, [&](int i) { return short(12000 * burst[std::size_t(i)]); },
                                   [](int) { return short(0); });
    AudioOutput output;
    // A null pointer with zero bytes and a duration adds that much silence; here it adds 300 ms.
    QCOMPARE(output.addData(nullptr, 0, 300), 0);
    QCOMPARE(output.addData(reinterpret_cast<const unsigned char*>(tone.constData()), ulong(tone.size()), 0), 0);
    QCOMPARE(output.addData(nullptr, 0, 300), 0);

    QSignalSpy ticks(&output, &AudioOutput::tick);
    QSignalSpy finished(&output, &AudioOutput::playFinished);
    // While prepared, the output and the input each hold one stream.
    QCOMPARE(output.prepare(50), 0);
    QVERIFY(output.getLatency() > 0);
    QCOMPARE(Audio::activeAudioHandleCount(), 2);
    m_log->take();
    QElapsedTimer clock;
    clock.start();
    // start blocks until playback ends. The finished signal has already fired when it returns.
    output.start(0);
    // The dummy driver plays in real time: 700 ms of sound cannot have played sooner.
    QVERIFY2(clock.elapsed() >= 650, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.count(), 1);
    QVERIFY(ticks.count() >= 5);
    // The output's stream is closed at the end of playback. Only the input's stream is left.
    QCOMPARE(Audio::activeAudioHandleCount(), 1);
    const QString log = m_log->take();
    QVERIFY(log.contains("audio-out  last buffer finished (offset="));
    QVERIFY(!log.contains("Pa_IsStreamStopped or Pa_StopStream failed"));

    QTest::qWait(300);
    QCOMPARE(input.stop(), 0);
    // A second stop finds nothing to stop and returns 2.
    QCOMPARE(input.stop(), 2);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);

    const std::vector<short> heard = recorder.samples();
    QVERIFY(heard.size() > 44100 / 2);
    const auto match = bestMatch(heard, burst);
    // A correlation above 0.8 means the burst came back recognisably through the loopback device,
    // not just noise.
    QVERIFY2(match.second > 0.8, qPrintable(QString::number(match.second)));
    QVERIFY(match.first > 0);

    // Played once: a second start finds no stream.
    output.start(0);
    QCOMPARE(m_asserts->take(), QStringList("mp_private->stream"));
}

void TestAudioStreams::streamsAreReplacedAndClosed()
{
    if (!startServer())
        MISSING_DEVICE(qPrintable(m_serverError.isEmpty() ? QStringLiteral("no loopback device") : m_serverError));
    {
        AudioOutput output;
        QCOMPARE(output.addData(nullptr, 0, 2000), 0);
        QCOMPARE(output.prepare(0), 0);
        // Preparing again replaces the stream instead of adding a second one, so the count stays
        // at 1.
        QCOMPARE(output.prepare(0), 0);
        QCOMPARE(Audio::activeAudioHandleCount(), 1);
        QTest::qWait(100);
        // Destroyed while its stream plays silence.
    }
    // The output's destructor closed the stream that was playing.
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    {
        SampleRecorder recorder(44100);
        MicInput input;
        input.setSampleListener(&recorder);
        QCOMPARE(input.start(), 0);
        QTest::qWait(100);
    }
    // The input is destroyed while started, and its stream is closed as well.
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
}

// Audio::terminate closes the streams it holds: the owners forget them, the
// playback ends once, and nothing touches a closed stream afterwards.
void TestAudioStreams::terminateWhileOpen()
{
    if (!startServer())
        MISSING_DEVICE(qPrintable(m_serverError.isEmpty() ? QStringLiteral("no loopback device") : m_serverError));
    SampleRecorder recorder(44100 * 10);
    MicInput input;
    input.setSampleListener(&recorder);
    QCOMPARE(input.start(), 0);

    AudioOutput output;
    QCOMPARE(output.addData(nullptr, 0, 5000), 0);
    QCOMPARE(output.prepare(0), 0);
    QSignalSpy finished(&output, &AudioOutput::playFinished);
    // start blocks for the 5 s of silence, so it runs on its own thread while the main thread
    // terminates the audio layer.
    std::thread player([&output] { output.start(0); });
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    Audio::terminate();
    player.join();
    // terminate must end the blocked start well before its 5 s of silence would have played out.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!input.isStarted());
    // Both owners have forgotten their streams: stop reports nothing to stop, with 2 for the input
    // and 1 for the output.
    QCOMPARE(input.stop(), 2);
    QCOMPARE(output.stop(), 1);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QVERIFY(!recorder.samples().empty());
}

// A player stopping on one thread while Audio::terminate runs on another: the
// stream is taken by exactly one of them and closed once, the owner hears of
// the end once, and neither touches the stream the other closed.
void TestAudioStreams::stopRacesTerminate()
{
    for (int round = 0; round < 12; ++round) {
        // Each round sets up the audio layer again after the previous round's terminate. The
        // server object stays the same.
        if (!startServer())
            MISSING_DEVICE(qPrintable(m_serverError.isEmpty() ? QStringLiteral("no loopback device") : m_serverError));
        m_log->take();
        AudioOutput output;
        QCOMPARE(output.addData(nullptr, 0, 5000), 0);
        // prepare(1) produces frequent ticks, and the test waits for the first one to know that
        // playback has begun.
        QCOMPARE(output.prepare(1), 0);
        std::atomic<int> ticks{0};
        std::atomic<int> finished{0};
        // The direct connections run on the emitting thread, so the atomic counters work without
        // an event loop.
        connect(&output, &AudioOutput::tick, &output, [&ticks]() { ++ticks; }, Qt::DirectConnection);
        connect(&output, &AudioOutput::playFinished, &output, [&finished]() { ++finished; }, Qt::DirectConnection);
        std::thread player([&output] { output.start(0); });
        QTRY_VERIFY(ticks.load() > 0);

        std::atomic<int> ready{0};
        // A spin barrier: each thread waits until both have arrived, so stop and terminate start
        // as close together as possible.
        auto together = [&ready]() {
            ++ready;
            while (ready.load() < 2) {
            }
        };
        std::thread stopper([&] {
            together();
            output.stop();
        });
        std::thread terminator([&] {
            together();
            Audio::terminate();
        });
        stopper.join();
        terminator.join();
        player.join();

        QCOMPARE(finished.load(), 1);
        QCOMPARE(Audio::activeAudioHandleCount(), 0);
        // Any logged line containing "failed" means a call reached a stream that had already been
        // closed.
        const QStringList failures = m_log->takeLines().filter(QStringLiteral("failed"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }
}

QTEST_GUILESS_MAIN(TestAudioStreams)
#include "tst_audiostreams.moc"
