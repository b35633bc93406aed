// The sequencer's time line, driven through the callback body with chosen
// buffer sizes and latencies (no device needed).

#include "audio.h"
#include "audiobuffer.h"
#include "audiosequencer.h"
#include "audiotestsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace AudioTest;

namespace {

const int kRate = 44100;

// Stereo buffer whose left channel counts 1, 2, 3... and whose right channel
// is the negative, so that the mono output shows which samples sound.
AudioBuffer* rampBuffer(int frames)
{
    auto* buffer = new AudioBuffer;
    for (int k = 0; k < frames; ++k) {
        buffer->getSamples().push_back(static_cast<short>(k + 1));
        buffer->getSamples().push_back(static_cast<short>(-(k + 1)));
    }
    return buffer;
}

AudioBuffer* constantBuffer(int frames, short value)
{
    auto* buffer = new AudioBuffer;
    // Both channels carry the same value, two samples per frame.
    buffer->getSamples().assign(static_cast<size_t>(frames) * 2, value);
    return buffer;
}

// Feeds the callback body the way a stream would. The input carries, for
// every stream frame after the warm-up, a value that names the frame.
class Driver
{
public:
    // Holds the sequencer by reference, so the sequencer must outlive the driver; input and output
    // hold one sample per frame.
    Driver(AudioSequencer& sequencer, int frames, double inputLatency = 0.0, double outputLatency = 0.0)
        : m_sequencer(sequencer)
        , m_frames(frames)
        , m_input(static_cast<size_t>(frames))
        , m_output(static_cast<size_t>(frames))
    {
        m_timing.sampleRate = kRate;
        m_timing.inputLatency = inputLatency;
        m_timing.outputLatency = outputLatency;
    }

    // Maps each stream frame to a value from 1 to 30000 that repeats every 30000 frames, so it
    // never equals the warm-up's -7 or silence; frames 0 and 30000 both give 1.
    static short valueOfFrame(qint64 frame) { return static_cast<short>(frame % 30000 + 1); }
    static qint64 frameOfValue(short value, qint64 near)
    {
        const qint64 base = near - near % 30000;
        return base + value - 1;
    }

    // Runs exactly the number of calls the sequencer treats as warm-up, ORing their return codes.
    int warmUp()
    {
        int rc = 0;
        for (int i = 0; i < AudioSequencer::kWarmUpCalls; ++i)
            rc |= call();
        return rc;
    }

    int call()
    {
        // The driver counts its own calls, warm-up included, and feeds -7 during the warm-up, a
        // value valueOfFrame never yields.
        const bool warmingUp = m_calls < AudioSequencer::kWarmUpCalls;
        for (int i = 0; i < m_frames; ++i)
            m_input[static_cast<size_t>(i)] = warmingUp ? short(-7) : valueOfFrame(m_streamFrame + i);
        // Each call's output is pre-filled with 12345, so any sample the callback leaves unwritten
        // shows up in the comparisons.
        std::fill(m_output.begin(), m_output.end(), short(12345));
        // The host stamps each call a buffer after the last, put off by skew;
        // some hosts date the capture from the call, skew and all.
        AudioSequencer::HostStamps stamps;
        // Warm-up calls count here too; for example, the third call (m_calls 2) of 512 frames is
        // stamped 10 + 1024/44100 s plus any skew.
        stamps.currentTime = 10.0 + m_calls * double(m_frames) / kRate + hostSkew;
        // When the capture does not follow the call, the skew is taken back out, so the capture
        // stays on the unskewed grid, inputAge before it.
        stamps.inputCaptureTime = stamps.currentTime - inputAge - (captureFollowsCall ? 0.0 : hostSkew);
        // Unless stamped is set, the callback gets no host stamps at all.
        const int rc = m_sequencer.processBuffer(m_input.data(), m_output.data(),
                                                 static_cast<unsigned long>(m_frames), m_timing,
                                                 stamped ? &stamps : nullptr);
        // Only calls after the warm-up are recorded and advance the stream frame, so played[0] is
        // stream frame 0.
        if (!warmingUp) {
            played.insert(played.end(), m_output.begin(), m_output.end());
            m_streamFrame += m_frames;
        }
        ++m_calls;
        return rc;
    }

    // Calls after the warm-up until the callback asks to complete; -1 if it
    // never does within the limit.
    int callsUntilComplete(int limit)
    {
        // Counting starts at 1, so a result of 1 means the first call after the warm-up asked to
        // complete.
        for (int i = 1; i <= limit; ++i) {
            if (call() == 1)
                return i;
        }
        return -1;
    }

    const std::vector<short>& lastOutput() const { return m_output; }
    qint64 lagFrames() const
    {
        // Total latency in whole frames: 0.01 s + 0.02 s at 44100 Hz gives 1323.
        return std::llround((m_timing.inputLatency + m_timing.outputLatency) * kRate);
    }

    // Every output sample of the calls after the warm-up, in order.
    std::vector<short> played;
    // What the host's clock says, when it says anything: how long before the
    // call the input buffer's first frame was captured, and how much later
    // than due the call runs.
    bool stamped = false;
    double inputAge = 0.0;
    double hostSkew = 0.0;
    bool captureFollowsCall = true;

private:
    AudioSequencer& m_sequencer;
    int m_frames;
    AudioSequencer::StreamTiming m_timing;
    std::vector<short> m_input;
    std::vector<short> m_output;
    int m_calls = 0;
    qint64 m_streamFrame = 0;
};

class OwnedBuffer : public AudioBuffer
{
public:
    explicit OwnedBuffer(bool* deleted)
        : m_deleted(deleted)
    {
    }
    // Lets a test see whether the sequencer destroyed a buffer handed to it.
    ~OwnedBuffer() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

} // namespace

class TestAudioSequencer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void warmUpCallsAreSilentAndBeginNothing();
    void outputIsPlacedByTheOutputClock_data();
    void outputIsPlacedByTheOutputClock();
    void regionsAreMixedOnlyWhereTheyOverlap();
    void outputBeyondTwoToTheThirtyOneFrames();
    void timeLineFillsEveryOutputChannel();
    void volumeScalesEverySequencer();
    void inputIsPlacedByTheInputClock_data();
    void inputIsPlacedByTheInputClock();
    void callbacksPublishTheHeardPosition_data();
    void callbacksPublishTheHeardPosition();
    void lateCallsAreHeardLater_data();
    void lateCallsAreHeardLater();
    void markersAreSentUpToOneBufferAhead_data();
    void markersAreSentUpToOneBufferAhead();
    void markersReachOnlyLiveReceivers();
    void timeLineEndsWhenTheInputEndPassesTheDuration_data();
    void timeLineEndsWhenTheInputEndPassesTheDuration();
    void finishedOnceForEveryWayOfEnding_data();
    void finishedOnceForEveryWayOfEnding();
    void lateEndOfAnEarlierPlaybackIsIgnored();
    void oneFrameRoundingIsClampedLargerOverlapFails_data();
    void oneFrameRoundingIsClampedLargerOverlapFails();
    void changesAreRefusedWhilePlaying();
    void positionsAndDuration();
    void prepareOrdersTheTimeLine();
    void stopWhenStopped();

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestAudioSequencer::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    m_asserts = std::make_unique<AssertRecorder>();
}

void TestAudioSequencer::cleanup()
{
    // Runs after each test. It fails the test if any assertion with a message fired. It resets the
    // volume because Audio::setOutputVolume is global and volumeScalesEverySequencer changes it.
    // It also takes the log, so the next test does not read what this one logged.
    QCOMPARE(m_asserts->expressionsWithMessages(), QStringList());
    Audio::setOutputVolume(1.0);
    m_log->take();
}

void TestAudioSequencer::warmUpCallsAreSilentAndBeginNothing()
{
    AudioSequencer sequencer;
    SampleRecorder input;
    MarkerRecorder markers;
    // The output, the input and the marker at -1 s all start at or before frame 0, so each would
    // act in the first call if the warm-up did not hold them back.
    sequencer.addOutput(constantBuffer(2000, 1000), 0.0, true, true);
    sequencer.addInput(&input, 1.0, 0.0, true);
    sequencer.addMarker(&markers, 7, -1.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy started(&sequencer, &AudioSequencer::started);
    sequencer.playWithoutStream();

    Driver driver(sequencer, 256);
    for (int i = 0; i < AudioSequencer::kWarmUpCalls; ++i) {
        QCOMPARE(driver.call(), 0);
        // Every warm-up sample is 0, overwriting the 12345 the driver filled in.
        QVERIFY(std::all_of(driver.lastOutput().begin(), driver.lastOutput().end(),
                            [](short s) { return s == 0; }));
        dispatch(sequencer);
    }
    QCOMPARE(started.count(), 0);
    QVERIFY(markers.markers.empty());
    QVERIFY(input.samples().empty());

    // The first real call plays frame 0 and records one call's 256 input samples. Once its events
    // are dispatched, started is emitted and the marker is delivered.
    QCOMPARE(driver.call(), 0);
    QCOMPARE(driver.lastOutput().front(), short(1000));
    dispatch(sequencer);
    QCOMPARE(started.count(), 1);
    QCOMPARE(markers.markers.size(), size_t(1));
    QCOMPARE(input.samples().size(), size_t(256));
    sequencer.stop(false);
}

void TestAudioSequencer::outputIsPlacedByTheOutputClock_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("inputLatency");
    QTest::addColumn<double>("outputLatency");
    QTest::addColumn<int>("expectedFrame");

    // The rows place the first frame at a call start, inside a call and under an odd call size;
    // for example, 1.0 s with 441-frame calls is frame 44100, the first frame of the 101st call.
    QTest::newRow("at 0") << 0.0 << 512 << 0.0 << 0.0 << 0;
    QTest::newRow("inside the first call") << 100.0 / kRate << 512 << 0.0 << 0.0 << 100;
    QTest::newRow("on a call boundary") << 512.0 / kRate << 512 << 0.0 << 0.0 << 512;
    QTest::newRow("0.3 s is frame 13230") << 0.3 << 512 << 0.0 << 0.0 << 13230;
    QTest::newRow("odd call size") << 1.0 << 441 << 0.0 << 0.0 << 44100;
    // Latencies leave output placement alone: output frames follow position times rate, so 0.5 s
    // is frame 22050.
    QTest::newRow("latencies do not move output") << 0.5 << 256 << 0.05 << 0.1 << 22050;
    QTest::newRow("one frame per call") << 10.0 / kRate << 1 << 0.01 << 0.01 << 10;
}

void TestAudioSequencer::outputIsPlacedByTheOutputClock()
{
    QFETCH(double, position);
    QFETCH(int, frames);
    QFETCH(double, inputLatency);
    QFETCH(double, outputLatency);
    QFETCH(int, expectedFrame);

    const int length = 700;
    AudioSequencer sequencer;
    sequencer.addOutput(rampBuffer(length), position, true, true);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();

    Driver driver(sequencer, frames, inputLatency, outputLatency);
    driver.warmUp();
    // Plays until 50 samples past the region's end have been recorded, so the trailing silence is
    // checked too.
    while (driver.played.size() < size_t(expectedFrame + length + 50))
        QCOMPARE(driver.call(), 0);

    const std::vector<short>& out = driver.played;
    // Nothing sounds before the region starts.
    for (int i = 0; i < expectedFrame; ++i)
        QCOMPARE(out[size_t(i)], short(0));
    // The left channel sounds, every frame once, in order.
    for (int k = 0; k < length; ++k)
        QCOMPARE(out[size_t(expectedFrame + k)], short(k + 1));
    for (int i = expectedFrame + length; i < int(out.size()); ++i)
        QCOMPARE(out[size_t(i)], short(0));
    sequencer.stop(false);
}

void TestAudioSequencer::regionsAreMixedOnlyWhereTheyOverlap()
{
    // A alone; B and C overlap by 50 frames: two regions remain.
    AudioSequencer sequencer;
    // A covers frames 0-99, B 300-399 and C 350-449. B and C overlap on 350-399 and merge into one
    // run spanning 300 samples, with C's 200 samples mixed in.
    sequencer.addOutput(constantBuffer(100, 10), 0.0, true, true);
    sequencer.addOutput(constantBuffer(100, 200), 300.0 / kRate, true, true);
    sequencer.addOutput(constantBuffer(100, 3000), 350.0 / kRate, true, true);
    QCOMPARE(sequencer.prepare(), 0);
    QCOMPARE(sequencer.outputRegions().size(), size_t(2));
    QVERIFY(m_log->take().contains(
        QStringLiteral("mixed regions 1-2 (samples=300 ; mixed=200 ; limited=0)")));

    sequencer.playWithoutStream();
    Driver driver(sequencer, 128);
    driver.warmUp();
    // Five calls of 128 frames play 640 frames, past the 600 checked.
    for (int i = 0; i < 5; ++i)
        driver.call();
    const std::vector<short>& out = driver.played;
    for (int i = 0; i < 600; ++i) {
        short expected = 0;
        // Where B and C overlap, both sound: 200 + 3000 gives 3200.
        if (i < 100)
            expected = 10;
        else if (i >= 300 && i < 350)
            expected = 200;
        else if (i >= 350 && i < 400)
            expected = 3200;
        else if (i >= 400 && i < 450)
            expected = 3000;
        QCOMPARE(out[size_t(i)], expected);
    }
    sequencer.stop(false);
}

void TestAudioSequencer::outputBeyondTwoToTheThirtyOneFrames()
{
    // 50,000 s is 2,205,000,000 frames: past what a 32-bit counter holds.
    AudioSequencer sequencer;
    sequencer.addOutput(rampBuffer(10), 50000.0, true, true);
    sequencer.addSilence(200.0, 0.0, false); // longer than one call
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();

    // Each call is 4194304 frames, about 95 s, so reaching 50,000 s takes about 526 calls.
    const int frames = 1 << 22;
    std::vector<short> in(frames), out(frames);
    AudioSequencer::StreamTiming timing;
    timing.sampleRate = kRate;
    for (int i = 0; i < AudioSequencer::kWarmUpCalls; ++i)
        sequencer.processBuffer(in.data(), out.data(), frames, timing);

    const qint64 target = qint64(50000) * kRate;
    qint64 first = 0;
    // Runs every call that ends at or before the target frame; afterwards first is the start of
    // the call that contains it.
    while (first + frames <= target) {
        const int rc = sequencer.processBuffer(in.data(), out.data(), frames, timing);
        QVERIFY2(rc == 0, qPrintable(QString::number(first)));
        first += frames;
    }
    QCOMPARE(sequencer.processBuffer(in.data(), out.data(), frames, timing), 0);
    // This offset is where frame 2,205,000,000 falls within the last call; the ramp's ten left
    // samples, 1 to 10, sit there with silence on both sides.
    const qint64 offset = target - first;
    QCOMPARE(out[size_t(offset - 1)], short(0));
    QCOMPARE(out[size_t(offset)], short(1));
    QCOMPARE(out[size_t(offset + 9)], short(10));
    QCOMPARE(out[size_t(offset + 10)], short(0));
    sequencer.stop(false);
}

// A two-channel output stream: every frame carries the one-channel time line
// in both channels, the warm-up's silence included, and nothing is left unwritten.
void TestAudioSequencer::timeLineFillsEveryOutputChannel()
{
    Audio::setOutputVolume(1.0);
    AudioSequencer sequencer;
    sequencer.addOutput(rampBuffer(10), 100.0 / kRate, true, true);
    sequencer.addSilence(0.1, 0.0, false);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();

    const int frames = 256;
    // Two output channels need two samples per frame; the input stays one sample per frame.
    std::vector<short> in(frames), out(frames * 2);
    AudioSequencer::StreamTiming timing;
    timing.sampleRate = kRate;
    timing.outputChannels = 2;
    for (int i = 0; i < AudioSequencer::kWarmUpCalls; ++i) {
        std::fill(out.begin(), out.end(), short(12345));
        sequencer.processBuffer(in.data(), out.data(), frames, timing);
        // Even during the warm-up, every sample in both channels is written as 0.
        QCOMPARE(std::count(out.begin(), out.end(), short(0)), long(out.size()));
    }
    std::fill(out.begin(), out.end(), short(12345));
    QCOMPARE(sequencer.processBuffer(in.data(), out.data(), frames, timing), 0);
    for (int frame = 0; frame < frames; ++frame) {
        // The ramp's left samples 1..10 from frame 100 on.
        const short expected = frame >= 100 && frame < 110 ? short(frame - 99) : short(0);
        QCOMPARE(out[size_t(2 * frame)], expected);
        QCOMPARE(out[size_t(2 * frame + 1)], expected);
    }
    sequencer.stop(false);
}

void TestAudioSequencer::volumeScalesEverySequencer()
{
    const short samples[] = {30000, -30000, 3, -3};
    struct Case
    {
        double volume;
        short expected[4];
    };
    // Truncated toward zero, and held within 16 bits when the volume is above 1.
    const Case cases[] = {
        {0.0, {0, 0, 0, 0}},
        {0.5, {15000, -15000, 1, -1}},
        {1.5, {32767, -32768, 4, -4}},
    };
    // At 1.5, 30000 becomes 45000 and is held to 32767, while 3 becomes 4.5 and is truncated to 4;
    // at 0.5, 3 gives 1.5, truncated to 1.
    for (const Case& c : cases) {
        Audio::setOutputVolume(c.volume);
        QCOMPARE(Audio::outputVolume(), c.volume);
        // Each case builds a fresh sequencer after setting the volume, with each left sample
        // paired with a silent right one.
        AudioSequencer sequencer;
        auto* buffer = new AudioBuffer;
        for (short s : samples) {
            buffer->getSamples().push_back(s);
            buffer->getSamples().push_back(0);
        }
        sequencer.addOutput(buffer, 0.0, true, true);
        sequencer.prepare();
        sequencer.playWithoutStream();
        Driver driver(sequencer, 64);
        driver.warmUp();
        driver.call();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(driver.played[size_t(i)], c.expected[i]);
        sequencer.stop(false);
    }
}

void TestAudioSequencer::inputIsPlacedByTheInputClock_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("inputLatency");
    QTest::addColumn<double>("outputLatency");
    QTest::addColumn<int>("frames");

    // The negative row starts 10 ms before the clock does, so it must record nothing.
    QTest::newRow("at 0, 10 ms latencies") << 0.0 << 0.1 << 0.01 << 0.01 << 512;
    QTest::newRow("inside a call") << 0.25 << 0.05 << 512.0 / kRate << 1024.0 / kRate << 512;
    QTest::newRow("no latency") << 1.0 << 0.01 << 0.0 << 0.0 << 441;
    QTest::newRow("negative position") << -0.01 << 0.02 << 0.0 << 0.0 << 256;
}

void TestAudioSequencer::inputIsPlacedByTheInputClock()
{
    QFETCH(double, position);
    QFETCH(double, length);
    QFETCH(double, inputLatency);
    QFETCH(double, outputLatency);
    QFETCH(int, frames);

    AudioSequencer sequencer;
    SampleRecorder recorder;
    sequencer.addInput(&recorder, length, position, true);
    // Half a second of silence laid after the input keeps the time line going past the input's
    // end.
    sequencer.addSilence(0.5, 0.0, false);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();

    Driver driver(sequencer, frames, inputLatency, outputLatency);
    driver.warmUp();
    // The time line must complete within 1000 calls, and by then every input sample has been
    // delivered.
    QVERIFY(driver.callsUntilComplete(1000) > 0);

    const qint64 lag = driver.lagFrames();
    const std::vector<SampleRecorder::Sample> samples = recorder.samples();
    // A region that begins before the clock does is passed over entirely.
    if (position < 0) {
        QVERIFY(samples.empty());
        return;
    }
    QCOMPARE(qint64(samples.size()), std::llround(length * kRate));
    // The input region's first frame arrives lag frames later on the stream. At 0 s with 10 ms
    // latencies, the lag is 882 and the first recorded value is valueOfFrame(882), which is 883.
    const qint64 startFrame = std::llround(position * kRate) + lag;
    for (size_t i = 0; i < samples.size(); ++i) {
        const qint64 streamFrame = startFrame + qint64(i);
        QCOMPARE(samples[i].value, Driver::valueOfFrame(streamFrame));
        // Every sample carries the time of its call's first frame on the input
        // clock, or, in the call where the region begins, of the region's
        // first frame; adding its index from there gives its own position.
        const qint64 callFirst = streamFrame - streamFrame % frames;
        // For example, with 512-frame calls and a lag of 882, sample 0 is stream frame 882, inside
        // the call starting at 512, so its stamp frame is 882 and its time 0 s. Stream frame 1024
        // starts a call, so it is stamped 142/44100 s.
        const qint64 stampFrame = std::max(callFirst, startFrame);
        QCOMPARE(samples[i].time, double(stampFrame - lag) / kRate);
        const double own = samples[i].time + double(streamFrame - stampFrame) / kRate;
        QVERIFY(std::fabs(own - (position + double(i) / kRate)) < 1e-9);
    }
    // The first stamp is never earlier than minus the total latency.
    QVERIFY(samples.front().time >= -(inputLatency + outputLatency) - 1e-9);
}

void TestAudioSequencer::callbacksPublishTheHeardPosition_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("inputLatency");
    QTest::addColumn<double>("outputLatency");
    QTest::addColumn<double>("inputAge"); // what the host's stamps say
    QTest::addColumn<double>("heardLead"); // heard at a call, after its output clock

    // A JACK server of 512-frame periods: its capture port is a buffer late and
    // its playback port two, and the stream leaves one buffer out of each.
    // What the stream plays as a call begins is captured back one call later;
    // what is captured as a call begins is what that call plays: heard = t0.
    const double buffer = 512.0 / kRate;
    // An inputAge below 0 turns the host stamps off in the test below; one buffer is 512/44100 s,
    // about 11.6 ms.
    QTest::newRow("host stamps a buffer old") << 512 << 0.0 << buffer << buffer << 0.0;
    QTest::newRow("no host stamps: the buffer's end") << 512 << 0.0 << buffer << -1.0 << 0.0;
    // Stamps of zero age or more than a second expect the same heard position as no stamps.
    QTest::newRow("stamps at zero: the buffer's end") << 512 << 0.0 << buffer << 0.0 << 0.0;
    QTest::newRow("stamps beyond a second: the buffer's end") << 512 << 0.0 << buffer << 5.0 << 0.0;
    // Stamps three buffers old, with the same stream latencies: the stamps win.
    QTest::newRow("host stamps three buffers old") << 512 << 0.0 << buffer << 3 * buffer << 2 * buffer;
    // A host whose input latency counts more than the buffer: 441-frame calls
    // of 10 ms, 30 ms in and 20 ms out, no stamps. The input clock lags 50 ms
    // behind the output clock and its first frame is 30 ms old: heard = t0 - 20 ms.
    QTest::newRow("no stamps, input latency beyond the buffer") << 441 << 0.03 << 0.02 << -1.0 << -0.02;
}

void TestAudioSequencer::callbacksPublishTheHeardPosition()
{
    QFETCH(int, frames);
    QFETCH(double, inputLatency);
    QFETCH(double, outputLatency);
    QFETCH(double, inputAge);
    QFETCH(double, heardLead);

    AudioSequencer sequencer;
    sequencer.addSilence(1.0, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();
    Driver driver(sequencer, frames, inputLatency, outputLatency);
    // Rows with a negative inputAge run without host stamps.
    driver.stamped = inputAge >= 0.0;
    driver.inputAge = inputAge;

    // Nothing is heard of the time line during the warm-up.
    double position = -1.0;
    driver.warmUp();
    // currentPosition() returns false while there is no heard position, as during the warm-up.
    QVERIFY(!sequencer.clock().currentPosition(&position));

    // At the k-th call the output clock is at (k - 1) buffers; the clock moves
    // on from what is heard then by at most one buffer.
    const double span = double(frames) / kRate;
    for (int k = 1; k <= 5; ++k) {
        driver.call();
        QVERIFY(sequencer.clock().currentPosition(&position));
        // For example, with 441-frame calls and a lead of -20 ms, call 3 expects a position from 2
        // * 0.01 - 0.02 = 0 s up to 0.01 s.
        const double heardAtCall = (k - 1) * span + heardLead;
        QVERIFY2(position >= heardAtCall - 1e-9 && position <= heardAtCall + span + 1e-9,
                 qPrintable(QString("call %1: %2, heard at the call %3").arg(k).arg(position).arg(heardAtCall)));
    }

    // A new time line forgets the old one's clock.
    sequencer.stop();
    sequencer.reset();
    QVERIFY(!sequencer.clock().currentPosition(&position));
}

void TestAudioSequencer::lateCallsAreHeardLater_data()
{
    QTest::addColumn<bool>("captureFollowsCall"); // the host dates the capture from the call
    QTest::addColumn<QVector<double>>("skews");   // how late each call after the warm-up runs (s)
    QTest::addColumn<QVector<double>>("late");    // how much later than its buffer's start it is heard

    const double buffer = 512.0 / kRate;
    // Each row lists five skews, one per call after the warm-up, together with the expected
    // lateness of each. Whether or not the capture is dated from the call, a late call is heard
    // later by exactly its skew.
    for (bool follows : {true, false}) {
        const char* host = follows ? "capture dated from the call" : "capture dated truly";
        QTest::addRow("%s, on time", host) << follows << QVector<double>(5, 0.0) << QVector<double>(5, 0.0);
        QTest::addRow("%s, one call 3 ms late", host)
            << follows << QVector<double>{0, 0, 0.003, 0, 0} << QVector<double>{0, 0, 0.003, 0, 0};
        QTest::addRow("%s, late, then later", host)
            << follows << QVector<double>{0, 0.002, 0.005, 0, 0} << QVector<double>{0, 0.002, 0.005, 0, 0};
    }
    // A capture stamped more than a buffer late means the host skipped
    // buffers: the calls from there on set the pace.
    QTest::newRow("buffers skipped") << true << QVector<double>{0, 0, 2 * buffer + 0.001, 2 * buffer + 0.001, 2 * buffer}
                                     << QVector<double>{0, 0, 0, 0, 0};
}

void TestAudioSequencer::lateCallsAreHeardLater()
{
    QFETCH(bool, captureFollowsCall);
    QFETCH(QVector<double>, skews);
    QFETCH(QVector<double>, late);

    AudioSequencer sequencer;
    sequencer.addSilence(1.0, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();
    // A JACK server of 512-frame periods, as in callbacksPublishTheHeardPosition:
    // what is heard as a buffer falls due is the output clock's position.
    const double span = 512.0 / kRate;
    // One buffer of output latency and stamps one buffer old match that test's first row, where
    // the heard lead is 0.
    Driver driver(sequencer, 512, 0.0, span);
    driver.stamped = true;
    driver.inputAge = span;
    driver.captureFollowsCall = captureFollowsCall;
    driver.warmUp();

    for (int k = 0; k < skews.size(); ++k) {
        // A skew moves only its own call's stamps; the driver's grid stays put, so a skew of 0
        // brings the next call back on time.
        driver.hostSkew = skews.at(k);
        driver.call();
        double position = -1.0;
        QVERIFY(sequencer.clock().currentPosition(&position));
        // Heard from the call on, until the next buffer falls due; the pace
        // may drift by microseconds per call.
        const double heardAtCall = k * span + late.at(k);
        // The lower bound allows 10 microseconds of drift; the upper bound, the next buffer's
        // start, does not grow with lateness.
        QVERIFY2(position >= heardAtCall - 1e-5 && position <= k * span + span + 1e-9,
                 qPrintable(QString("call %1: %2, heard at the call %3").arg(k).arg(position).arg(heardAtCall)));
    }
    sequencer.stop();
}

void TestAudioSequencer::markersAreSentUpToOneBufferAhead_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("inputLatency");
    QTest::addColumn<double>("outputLatency");
    QTest::addColumn<int>("expectedCall");

    // 512-frame calls; the lag of 0.01 + 0.02 s is 1323 frames.
    QTest::newRow("negative") << -0.5 << 0.01 << 0.02 << 0;
    QTest::newRow("zero, no latency") << 0.0 << 0.0 << 0.0 << 0;
    QTest::newRow("zero, with latency") << 0.0 << 0.01 << 0.02 << 2;
    QTest::newRow("at the end of call 5") << 6 * 512.0 / kRate << 0.0 << 0.0 << 5;
    QTest::newRow("just after the end of call 5") << 6 * 512.0 / kRate + 1e-6 << 0.0 << 0.0 << 6;
    QTest::newRow("1 s with latency") << 1.0 << 0.01 << 0.02 << 88;
}

void TestAudioSequencer::markersAreSentUpToOneBufferAhead()
{
    QFETCH(double, position);
    QFETCH(double, inputLatency);
    QFETCH(double, outputLatency);
    QFETCH(int, expectedCall);

    AudioSequencer sequencer;
    MarkerRecorder receiver;
    sequencer.addMarker(&receiver, 42, position, true);
    sequencer.addSilence(3.0, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();

    Driver driver(sequencer, 512, inputLatency, outputLatency);
    driver.warmUp();
    dispatch(sequencer);
    int deliveredAt = -1;
    // Calls are counted from 0 after the warm-up, and dispatch() after each one delivers whatever
    // that call posted.
    for (int call = 0; call < 200 && deliveredAt < 0; ++call) {
        driver.call();
        dispatch(sequencer);
        if (!receiver.markers.empty())
            deliveredAt = call;
    }
    QCOMPARE(deliveredAt, expectedCall);
    QCOMPARE(receiver.markers.size(), size_t(1));
    QCOMPARE(receiver.markers.front().id, 42);
    // The receiver gets the position exactly as given, not rounded to frames.
    QCOMPARE(receiver.markers.front().position, position);
    QVERIFY(receiver.markers.front().onOwnThread);
    sequencer.stop(false);
}

void TestAudioSequencer::markersReachOnlyLiveReceivers()
{
    AudioSequencer sequencer;
    MarkerRecorder survivor;
    // All four markers lie within frames 0 to 132, so the first 512-frame call posts them all.
    auto* goneBeforePosting = new MarkerRecorder;
    auto* goneBeforeDelivery = new MarkerRecorder;
    sequencer.addMarker(goneBeforePosting, 1, 0.0, true);
    sequencer.addMarker(&survivor, 2, 0.001, true);
    sequencer.addMarker(goneBeforeDelivery, 3, 0.002, true);
    sequencer.addMarker(&survivor, 4, 0.003, true);
    QCOMPARE(sequencer.prepare(), 0);
    sequencer.playWithoutStream();

    // This receiver is deleted before any call runs, so marker 1 reaches no one.
    delete goneBeforePosting;
    Driver driver(sequencer, 512);
    driver.warmUp();
    driver.call();
    // Dispatching directly and only then deleting marker 3's receiver means that receiver is gone
    // before sendPostedEvents delivers what was posted.
    QMetaObject::invokeMethod(&sequencer, "dispatchCallbackEvents", Qt::DirectConnection);
    delete goneBeforeDelivery;
    QCoreApplication::sendPostedEvents();

    // Only the survivor's markers arrive, in position order.
    QCOMPARE(survivor.markers.size(), size_t(2));
    QCOMPARE(survivor.markers[0].id, 2);
    QCOMPARE(survivor.markers[1].id, 4);
    sequencer.stop(false);
}

void TestAudioSequencer::timeLineEndsWhenTheInputEndPassesTheDuration_data()
{
    QTest::addColumn<double>("silence");
    QTest::addColumn<double>("inputLatency");
    QTest::addColumn<double>("outputLatency");
    QTest::addColumn<int>("expectedCalls");

    // 2.1 s is 92610 frames: 181 calls of 512 frames pass it, 184 with a
    // lag of 1323 frames.
    QTest::newRow("no latency") << 2.0 << 0.0 << 0.0 << 181;
    QTest::newRow("with latency") << 2.0 << 0.01 << 0.02 << 184;
}

void TestAudioSequencer::timeLineEndsWhenTheInputEndPassesTheDuration()
{
    QFETCH(double, silence);
    QFETCH(double, inputLatency);
    QFETCH(double, outputLatency);
    QFETCH(int, expectedCalls);

    AudioSequencer sequencer;
    sequencer.addSilence(silence, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    // prepare() adds 0.1 s to the time line's duration.
    QCOMPARE(sequencer.duration(), silence + 0.1);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    sequencer.playWithoutStream();

    Driver driver(sequencer, 512, inputLatency, outputLatency);
    driver.warmUp();
    QCOMPARE(driver.callsUntilComplete(1000), expectedCalls);
    QVERIFY(std::all_of(driver.played.begin(), driver.played.end(), [](short s) { return s == 0; }));

    // Completion alone does not stop playback; only dispatching the posted end clears isPlaying
    // and emits finished, once.
    QVERIFY(sequencer.isPlaying());
    dispatch(sequencer);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!sequencer.isPlaying());
}

void TestAudioSequencer::finishedOnceForEveryWayOfEnding_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("logged");

    // Each row ends the playback one way; when logged is not empty, it must appear in the captured
    // log.
    QTest::newRow("end of the time line") << "natural" << "";
    QTest::newRow("stopped") << "stop" << "";
    QTest::newRow("stopped after the end, before the event loop ran") << "natural+stop" << "";
    QTest::newRow("reset") << "reset" << "already playing; stopping first";
    QTest::newRow("destroyed") << "destroy" << "";
    QTest::newRow("no input buffer") << "noinput" << "no input stream!";
    QTest::newRow("no stream information") << "notiming" << "no stream information";
    QTest::newRow("overlapping input regions") << "overlap" << "overlapping input regions not supported";
    QTest::newRow("played again") << "replay" << "";
}

void TestAudioSequencer::finishedOnceForEveryWayOfEnding()
{
    QFETCH(QString, way);
    QFETCH(QString, logged);

    auto sequencer = std::make_unique<AudioSequencer>();
    SampleRecorder a, b;
    sequencer->addSilence(0.2, 0.0, true);
    if (way == QLatin1String("overlap")) {
        sequencer->addInput(&a, 0.1, 0.0, true);
        // b begins in the call where a ends (frames 4096 to 4607).
        sequencer->addInput(&b, 0.1, 4200.0 / kRate, true);
    }
    QCOMPARE(sequencer->prepare(), 0);
    int finished = 0;
    connect(sequencer.get(), &AudioSequencer::finished, [&finished] { ++finished; });
    sequencer->playWithoutStream();
    QVERIFY(sequencer->isPlaying());
    // prepare() while playing is refused with 2.
    QCOMPARE(sequencer->prepare(), 2);

    Driver driver(*sequencer, 512);
    driver.warmUp();
    // One real call, so every way of ending starts from a running time line.
    driver.call();

    if (way == QLatin1String("natural")) {
        QVERIFY(driver.callsUntilComplete(100) > 0);
    } else if (way == QLatin1String("stop")) {
        QCOMPARE(sequencer->stop(false), 0);
        // Synchronously, before any event is processed.
        QCOMPARE(finished, 1);
    } else if (way == QLatin1String("natural+stop")) {
        QVERIFY(driver.callsUntilComplete(100) > 0);
        // The end has been posted but not yet delivered when stop() runs, so finished must still
        // come only once.
        QMetaObject::invokeMethod(sequencer.get(), "dispatchCallbackEvents", Qt::DirectConnection);
        QCOMPARE(sequencer->stop(false), 0);
    } else if (way == QLatin1String("reset")) {
        // This is AudioSequencer::reset() on a playing sequencer, which logs that it stops first.
        QCOMPARE(sequencer->reset(), 0);
    } else if (way == QLatin1String("destroy")) {
        // This is unique_ptr::reset, which destroys the sequencer; the finished it emits on the
        // way is counted, and the checks below skip the null pointer.
        sequencer.reset();
    } else if (way == QLatin1String("noinput")) {
        std::vector<short> out(512);
        AudioSequencer::StreamTiming timing;
        timing.sampleRate = kRate;
        // Without an input buffer, the callback returns 1 at once.
        QCOMPARE(sequencer->processBuffer(nullptr, out.data(), 512, timing), 1);
    } else if (way == QLatin1String("notiming")) {
        std::vector<short> in(512), out(512);
        // A default StreamTiming carries no stream information, so the call returns 1.
        QCOMPARE(sequencer->processBuffer(in.data(), out.data(), 512, AudioSequencer::StreamTiming()), 1);
    } else if (way == QLatin1String("overlap")) {
        // Meeting the overlapping input ends the time line through a return of 1, just as the
        // natural end does.
        QVERIFY(driver.callsUntilComplete(100) > 0);
    } else if (way == QLatin1String("replay")) {
        // Playing again while playing ends the old playback first and emits finished
        // synchronously. The count is set back to 1, so the checks below apply to the new playback
        // alone.
        QCOMPARE(sequencer->playWithoutStream(), 0);
        QCOMPARE(finished, 1);
        QVERIFY(sequencer->isPlaying());
        sequencer->stop(false);
        QCOMPARE(finished, 2);
        finished = 1;
    }

    if (sequencer) {
        // Two dispatches deliver anything still posted; after that nothing is playing, and stop()
        // has nothing left to end.
        dispatch(*sequencer);
        dispatch(*sequencer);
        QVERIFY(!sequencer->isPlaying());
        QCOMPARE(sequencer->stop(false), 0);
    }
    QCOMPARE(finished, 1);
    if (!logged.isEmpty())
        QVERIFY2(m_log->take().contains(logged), qPrintable(logged));
}

void TestAudioSequencer::lateEndOfAnEarlierPlaybackIsIgnored()
{
    AudioSequencer sequencer;
    sequencer.addSilence(0.05, 0.0, true);
    QCOMPARE(sequencer.prepare(), 0);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    sequencer.playWithoutStream();
    Driver driver(sequencer, 512);
    driver.warmUp();
    QVERIFY(driver.callsUntilComplete(100) > 0);

    // The end is posted, but a new playback begins before it is delivered.
    QMetaObject::invokeMethod(&sequencer, "dispatchCallbackEvents", Qt::DirectConnection);
    // The sequencer is still playing until the end is delivered, so prepare() is refused, and
    // playing again ends the old playback at once.
    QCOMPARE(sequencer.prepare(), 2);
    QCOMPARE(sequencer.playWithoutStream(), 0);
    QCOMPARE(finished.count(), 1);
    // The stale end arrives now and must neither stop the new playback nor emit finished again.
    QCoreApplication::sendPostedEvents();
    QVERIFY(sequencer.isPlaying());
    QCOMPARE(finished.count(), 1);

    sequencer.stop(false);
    QCOMPARE(finished.count(), 2);
}

void TestAudioSequencer::oneFrameRoundingIsClampedLargerOverlapFails_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<bool>("fails");

    // A one-frame overlap is taken as rounding and the later region starts one frame late; an
    // overlap of two frames fails the call.
    QTest::newRow("output, one frame") << true << 1 << false;
    QTest::newRow("output, two frames") << true << 2 << true;
    QTest::newRow("input, one frame") << false << 1 << false;
    QTest::newRow("input, two frames") << false << 2 << true;
}

void TestAudioSequencer::oneFrameRoundingIsClampedLargerOverlapFails()
{
    QFETCH(bool, output);
    QFETCH(int, overlap);
    QFETCH(bool, fails);

    // Without prepare() the regions are not mixed, so the callback meets them
    // as they were laid: the second one starts `overlap` frames early.
    AudioSequencer sequencer;
    SampleRecorder first, second;
    // For example, an overlap of 2 places the second region at frame 98, while the first covers
    // 0-99.
    const double secondStart = (100.0 - overlap) / kRate;
    if (output) {
        sequencer.addOutput(constantBuffer(100, 5), 0.0, true, true);
        sequencer.addOutput(rampBuffer(100), secondStart, true, true);
    } else {
        sequencer.addInput(&first, 100.0 / kRate, 0.0, true);
        sequencer.addInput(&second, 100.0 / kRate, secondStart, true);
    }
    sequencer.addSilence(0.1, 0.0, true);
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    sequencer.playWithoutStream();
    Driver driver(sequencer, 512);
    driver.warmUp();
    const int rc = driver.call();
    dispatch(sequencer);
    const QString log = m_log->take();

    if (fails) {
        QCOMPARE(rc, 1);
        QVERIFY(log.contains(output ? QStringLiteral("overlapping output regions not supported")
                                    : QStringLiteral("overlapping input regions not supported")));
        // A failing call ends the playback, and finished is emitted once on dispatch.
        QCOMPARE(finished.count(), 1);
        return;
    }
    QCOMPARE(rc, 0);
    QVERIFY(log.contains(QStringLiteral("1 region(s) started one frame late")));
    if (output) {
        // The constant region fills frames 0-99, and the ramp, pushed to frame 100, plays 1 to 100
        // on frames 100-199.
        QCOMPARE(driver.played[99], short(5));
        QCOMPARE(driver.played[100], short(1));
        QCOMPARE(driver.played[199], short(100));
    } else {
        QCOMPARE(first.samples().size(), size_t(100));
        QCOMPARE(second.samples().size(), size_t(100));
        // The second recorder starts at stream frame 100, one frame later than laid, so its first
        // value is 101.
        QCOMPARE(second.samples().front().value, Driver::valueOfFrame(100));
    }
    sequencer.stop(false);
}

void TestAudioSequencer::changesAreRefusedWhilePlaying()
{
    AudioSequencer sequencer;
    SampleRecorder input;
    MarkerRecorder receiver;
    sequencer.addSilence(1.0, 0.0, true);
    sequencer.prepare();
    sequencer.playWithoutStream();

    bool deleted = false;
    // The refused region owned its buffer, so refusing it deletes the buffer.
    QCOMPARE(sequencer.addOutput(new OwnedBuffer(&deleted), 0.0, true, true), 2);
    QVERIFY(deleted);
    QCOMPARE(sequencer.addInput(&input, 1.0, 0.0, true), 2);
    QCOMPARE(sequencer.addMarker(&receiver, 1, 0.0, true), 2);
    QCOMPARE(sequencer.addSilence(5.0, 0.0, true), 2);
    QCOMPARE(sequencer.prepare(), 2);
    // Nothing laid while playing took effect: there are still no output regions, and the duration
    // stays at 1.1 s.
    QVERIFY(sequencer.outputRegions().empty());
    QCOMPARE(sequencer.duration(), 1.1);
    sequencer.stop(false);
    QVERIFY(m_log->take().contains(QStringLiteral("playback already in progress")));
}

void TestAudioSequencer::positionsAndDuration()
{
    AudioSequencer sequencer;
    bool deleted = false;
    auto* shared = new OwnedBuffer(&deleted);
    shared->getSamples().assign(44100 * 2, 1);

    // A false third argument lays a region after the current end: the output at 1.0 lands at 2 + 1
    // = 3 s and, being one second long, makes the duration 4 s.
    sequencer.addSilence(2.0, 0.0, false);
    sequencer.addOutput(shared, 1.0, false, false);
    QCOMPARE(sequencer.outputRegions().back()->position(), 3.0);
    QCOMPARE(sequencer.duration(), 4.0);
    MarkerRecorder receiver;
    // Markers do not lengthen the time line.
    sequencer.addMarker(&receiver, 1, 1.0, true);
    QCOMPARE(sequencer.duration(), 4.0);
    // An input region with no recorder still counts: it starts at 4 + 0.25 = 4.25 s and ends at
    // 4.75 s.
    sequencer.addInput(nullptr, 0.5, 0.25, false);
    QCOMPARE(sequencer.inputRegions().back()->position(), 4.25);
    QCOMPARE(sequencer.duration(), 4.75);

    QCOMPARE(sequencer.prepare(), 0);
    // A second prepare() leaves the duration at 4.95 s, so the 0.1 s tail is added only once.
    QCOMPARE(sequencer.prepare(), 0);
    QVERIFY(std::fabs(sequencer.duration() - 4.95) < 1e-12);

    // Regions hand back only the buffers they own.
    sequencer.reset();
    QCOMPARE(sequencer.duration(), 0.0);
    // The region was told it does not own the buffer, so reset() leaves it for the test to delete.
    QVERIFY(!deleted);
    delete shared;
}

void TestAudioSequencer::prepareOrdersTheTimeLine()
{
    // Laid out of order; markers at one position keep the order they were added in.
    AudioSequencer sequencer;
    MarkerRecorder receiver;
    SampleRecorder late, early;
    // The regions are laid in reverse order; prepare() sorts outputs and inputs by position.
    sequencer.addOutput(constantBuffer(10, 2), 2000.0 / kRate, true, true);
    sequencer.addOutput(constantBuffer(10, 1), 1000.0 / kRate, true, true);
    sequencer.addInput(&late, 10.0 / kRate, 3000.0 / kRate, true);
    sequencer.addInput(&early, 10.0 / kRate, 500.0 / kRate, true);
    sequencer.addMarker(&receiver, 3, 0.04, true);
    sequencer.addMarker(&receiver, 1, 0.01, true);
    sequencer.addMarker(&receiver, 2, 0.01, true);
    QCOMPARE(sequencer.prepare(), 0);
    QCOMPARE(sequencer.outputRegions()[0]->position(), 1000.0 / kRate);
    QCOMPARE(sequencer.inputRegions()[0]->position(), 500.0 / kRate);

    sequencer.playWithoutStream();
    Driver driver(sequencer, 256);
    driver.warmUp();
    QVERIFY(driver.callsUntilComplete(100) > 0);
    dispatch(sequencer);

    // With no latency, output frames match played indices directly: the region at frame 1000
    // sounds first at played[1000].
    QCOMPARE(driver.played[1000], short(1));
    QCOMPARE(driver.played[2000], short(2));
    QCOMPARE(early.samples().size(), size_t(10));
    QCOMPARE(late.samples().size(), size_t(10));
    // valueOfFrame(500) is 501, the value on the stream frame where the early input begins.
    QCOMPARE(early.samples().front().value, Driver::valueOfFrame(500));
    QCOMPARE(late.samples().front().value, Driver::valueOfFrame(3000));
    std::vector<int> ids;
    for (const auto& m : receiver.markers)
        ids.push_back(m.id);
    // Markers 1 and 2 share 0.01 s and arrive in the order they were added, before marker 3 at
    // 0.04 s.
    QCOMPARE(ids, (std::vector<int>{1, 2, 3}));
}

void TestAudioSequencer::stopWhenStopped()
{
    AudioSequencer sequencer;
    QSignalSpy finished(&sequencer, &AudioSequencer::finished);
    // Stopping with nothing playing returns 0 either way, emits no finished and only logs.
    QCOMPARE(sequencer.stop(false), 0);
    QCOMPARE(sequencer.stop(true), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_log->take().contains(QStringLiteral("already stopped")));
}

QTEST_GUILESS_MAIN(TestAudioSequencer)
#include "tst_audiosequencer.moc"
