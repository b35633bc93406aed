/*
 * Plays a block of interleaved 16-bit stereo frames that grows through addData while a stream
 * callback reads it. addData fills fixed segments and only then publishes the new size with
 * release order; render, run by streamCallback on the stream's thread, reads up to that size with
 * acquire order, advances the read offset, pads a short buffer with silence and ends the stream
 * when the block runs out. The calls go prepare (open and start a stream that plays silence while
 * a stop is requested), then start (clear the request and wait for the end), then stop. Audio may
 * close the registered stream and call audioStreamClosed instead.
 */
#include "audiooutput.h"

#include "debugging.h"

#include <portaudio.h>

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kModule = "audio-out";
// Poll interval of start()'s wait loop when prepare was given no tick interval.
const int kIdleWaitMs = 100;

} // namespace

AudioOutput::AudioOutput(QObject* parent)
    : QObject(parent)
{
}

AudioOutput::~AudioOutput()
{
    // The callback reads the block until the stream is closed, by us or by Audio.
    Audio::releaseStream(mp_stream, kModule);
    // Runs after the stream is released, so no callback can still read a segment being freed.
    freeSegments();
}

// Appends whole segments until capacity covers bytes. Capacity is always a multiple of
// kSegmentBytes, so capacity / kSegmentBytes is the next empty slot. It fails once all 4096 slots
// hold a segment or malloc fails; segments added before a failure stay and are counted.
bool AudioOutput::reserve(std::size_t bytes)
{
    while (m_capacity < bytes) {
        const std::size_t index = m_capacity / kSegmentBytes;
        if (index >= kMaxSegments)
            return false;
        auto* segment = static_cast<unsigned char*>(std::malloc(kSegmentBytes));
        if (segment == nullptr)
            return false;
        m_segments[index] = segment;
        m_capacity += kSegmentBytes;
    }
    return true;
}

// Frees every slot, including empty ones (free of null does nothing), and zeroes capacity so
// reserve fills again from slot 0.
void AudioOutput::freeSegments()
{
    for (unsigned char*& segment : m_segments) {
        std::free(segment);
        segment = nullptr;
    }
    m_capacity = 0;
}

int AudioOutput::addData(const unsigned char* bytes, unsigned long length, int durationMs)
{
    // Whole frames only: a half frame would swap the channels of all that follows.
    std::size_t chunk;
    if (durationMs > 0) {
        // The division truncates: 10 ms gives 441 frames (1764 bytes), 1 ms gives 44 frames.
        const std::size_t frames = std::size_t(durationMs) * kSampleRate / 1000;
        chunk = frames * kFrameBytes;
    } else {
        // Rounds up to a frame: length 5 gives 8 bytes, of which 3 are silence.
        chunk = (std::size_t(length) + kFrameBytes - 1) / kFrameBytes * kFrameBytes;
    }
    // Null bytes make the whole chunk silence; bytes beyond the chunk are dropped.
    const std::size_t copied = bytes != nullptr ? std::min<std::size_t>(length, chunk) : 0;
    const std::size_t start = m_size.load(std::memory_order_relaxed);

    // Written as chunk > limit - start so that start + chunk cannot wrap before reserve sees it;
    // the limit is 4096 segments of 1 MiB.
    if (chunk > kSegmentBytes * kMaxSegments - start || !reserve(start + chunk)) {
        DLOG(ErrorLevel, kModule, "addData ran out of memory!!!");
        return 2;
    }

    std::size_t done = 0;
    // Each step stays inside one segment: with 4 bytes left in a segment and chunk 8, one step of
    // 4 fills its end and the next starts the following segment.
    while (done < chunk) {
        const std::size_t position = start + done;
        unsigned char* segment = m_segments[position / kSegmentBytes];
        const std::size_t within = position % kSegmentBytes;
        const std::size_t step = std::min(chunk - done, kSegmentBytes - within);
        // Bytes still owed from the caller in this step; whatever the step has beyond them is
        // zeroed.
        const std::size_t fromData = done < copied ? std::min(step, copied - done) : 0;
        if (fromData > 0)
            std::memcpy(segment + within, bytes + done, fromData);
        if (step > fromData)
            std::memset(segment + within + fromData, 0, step - fromData);
        done += step;
    }
    // Published after the bytes are in place: the callback reads up to here.
    m_size.store(start + chunk, std::memory_order_release);

    DLOG(DebugLevel, kModule, "addData (chunk: %u ; total: %lu ; data: %lu ; req %u)", unsigned(chunk),
         static_cast<unsigned long>(start + chunk), length, unsigned(durationMs));
    return 0;
}

// Example: size 1000, offset 800, frameCount 64 gives wanted 256, left 200, taken 200, 56 bytes of
// silence, left 50 frames and a return of 1. The last-buffer values go to atomics because the
// callback must not log.
int AudioOutput::render(short* output, unsigned long frameCount)
{
    const std::size_t size = m_size.load(std::memory_order_acquire);
    const std::size_t offset = m_offset.load(std::memory_order_relaxed);
    const std::size_t wanted = std::size_t(frameCount) * kFrameBytes;
    const std::size_t left = size > offset ? size - offset : 0;
    const std::size_t taken = std::min(left, wanted);

    auto* out = reinterpret_cast<unsigned char*>(output);
    std::size_t done = 0;
    while (done < taken) {
        const std::size_t position = offset + done;
        const std::size_t within = position % kSegmentBytes;
        const std::size_t step = std::min(taken - done, kSegmentBytes - within);
        std::memcpy(out + done, m_segments[position / kSegmentBytes] + within, step);
        done += step;
    }
    if (taken < wanted)
        std::memset(out + taken, 0, wanted - taken);
    // Relaxed is enough: start() stores 0 here before its release store of m_stopRequested, which
    // streamCallback loads with acquire before calling render.
    m_offset.store(offset + taken, std::memory_order_relaxed);

    if (taken < wanted) {
        m_lastOffset.store(long(offset), std::memory_order_relaxed);
        m_lastLeft.store(long(left / kFrameBytes), std::memory_order_relaxed);
        m_lastPerBuffer.store(long(frameCount), std::memory_order_relaxed);
        m_lastBufferPending.store(true, std::memory_order_release);
        return 1;
    }
    return 0;
}

// While a stop is requested the stream keeps running and outputs silence, which is how a prepared
// stream waits for start(). paComplete, once render reports the end, makes the stream finish and
// call streamFinishedCallback.
int AudioOutput::streamCallback(const void*, void* output, unsigned long frameCount,
                                const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData)
{
    auto* self = static_cast<AudioOutput*>(userData);
    if (self->m_stopRequested.load(std::memory_order_acquire)) {
        std::memset(output, 0, std::size_t(frameCount) * kFrameBytes);
        return paContinue;
    }
    return self->render(static_cast<short*>(output), frameCount) == 0 ? paContinue : paComplete;
}

void AudioOutput::streamFinishedCallback(void* userData)
{
    // Read by start()'s wait loop, which then leaves.
    static_cast<AudioOutput*>(userData)->m_streamFinished.store(true, std::memory_order_release);
}

// Clears the flags before opening, so the new stream's first callbacks hear the stop request and
// play silence.
int AudioOutput::prepare(int tickIntervalMs)
{
    m_tickIntervalMs = tickIntervalMs;
    if (mp_stream.load() != nullptr) {
        DLOG(DebugLevel, kModule, "closing the stream prepared before");
        closeStream();
    }
    m_active.store(false);
    m_stopRequested.store(true);
    m_streamFinished.store(false);

    if (!Audio::initialize()) {
        DLOG(WarnLevel, kModule, "portaudio failed during prepare %s (%d)", "audio is not initialized", 0);
        return 3;
    }
    const int device = Audio::outputDeviceId();
    const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
    if (info == nullptr) {
        DLOG(WarnLevel, kModule, "portaudio failed during prepare %s (%d)", "no output device", device);
        return 3;
    }

    PaStreamParameters parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.device = device;
    parameters.channelCount = 2;
    parameters.sampleFormat = paInt16;
    // The device's low latency is only a suggestion; the stream's own figure is read back below.
    parameters.suggestedLatency = info->defaultLowOutputLatency;
    DLOG(InfoLevel, kModule, "device output latency: %f", parameters.suggestedLatency);

    PaStream* stream = nullptr;
    PaError rc = Pa_OpenStream(&stream, nullptr, &parameters, kSampleRate, paFramesPerBufferUnspecified,
                               paClipOff, &AudioOutput::streamCallback, this);
    if (rc != paNoError) {
        DLOG(WarnLevel, kModule, "Pa_OpenStream failed (%d)", rc);
        DLOG(WarnLevel, kModule, "portaudio failed during prepare %s (%d)", Pa_GetErrorText(rc), rc);
        return 3;
    }
    Pa_SetStreamFinishedCallback(stream, &AudioOutput::streamFinishedCallback);

    const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream);
    if (streamInfo == nullptr) {
        rc = paInternalError;
        DLOG(WarnLevel, kModule, "Pa_GetStreamInfo failed (%d)", rc);
        DLOG(WarnLevel, kModule, "portaudio failed during prepare %s (%d)", Pa_GetErrorText(rc), rc);
        Pa_CloseStream(stream);
        return 3;
    }
    // Seconds to whole milliseconds, truncated: 0.0116 s gives 11 ms. A reported 0 falls back to
    // the suggested latency.
    m_latencyMs = int(streamInfo->outputLatency * 1000);
    if (m_latencyMs == 0)
        m_latencyMs = int(parameters.suggestedLatency * 1000);
    DLOG(InfoLevel, kModule, "stream output latency: %d", m_latencyMs);

    // Registered while open, so that Audio::terminate closes it and tells us.
    mp_stream.store(stream);
    Audio::addActiveAudioHandle(stream, this, &mp_stream);
    rc = Pa_StartStream(stream);
    if (rc != paNoError) {
        DLOG(WarnLevel, kModule, "Pa_StartStream failed (%d)", rc);
        DLOG(WarnLevel, kModule, "portaudio failed during prepare %s (%d)", Pa_GetErrorText(rc), rc);
        // The stream is already registered, so it is released through Audio, like every other
        // close.
        closeStream();
        return 3;
    }
    DLOG(TraceLevel, kModule, "prepared");
    return 0;
}

// Waits only as much of delayMs as the latency does not already cover: delay 100 and latency 20
// sleep 80 ms. The offset is rewound before the stop request is cleared, so the first buffer the
// callback plays starts the block at 0.
void AudioOutput::start(int delayMs)
{
    if (mp_stream.load() == nullptr) {
        Debugging::doAssert("mp_private->stream", __FILE__, __LINE__, "the stream is not prepared");
        return;
    }
    if (m_latencyMs < delayMs) {
        DLOG(DebugLevel, kModule, "sleeping %dms before start.", delayMs);
        QThread::msleep(static_cast<unsigned long>(delayMs - m_latencyMs));
    }
    m_offset.store(0, std::memory_order_relaxed);
    m_active.store(true);
    m_stopRequested.store(false, std::memory_order_release);

    // Ends when the callback has played the block, or when stop() or audioStreamClosed sets the
    // request; tick() is emitted on the calling thread.
    while (!m_streamFinished.load(std::memory_order_acquire) && !m_stopRequested.load()) {
        if (m_tickIntervalMs > 0) {
            emit tick();
            QThread::msleep(static_cast<unsigned long>(m_tickIntervalMs));
        } else {
            QThread::msleep(kIdleWaitMs);
        }
    }
    // The exchange logs each last-buffer report once and clears it for the next playback.
    if (m_lastBufferPending.exchange(false, std::memory_order_acquire))
        DLOG(TraceLevel, kModule, "last buffer finished (offset=%d left=%d perBuffer = %d)",
             int(m_lastOffset.load(std::memory_order_relaxed)), int(m_lastLeft.load(std::memory_order_relaxed)),
             int(m_lastPerBuffer.load(std::memory_order_relaxed)));

    const bool streamActive = mp_stream.load() != nullptr && !m_streamFinished.load();
    DLOG(TraceLevel, kModule, "calling stop m_stop=%s streamActive=%s", m_stopRequested.load() ? "true" : "false",
         streamActive ? "true" : "false");
    // A stream closed by Audio already finished the playback.
    if (mp_stream.load() != nullptr)
        stop();
}

// The exchange lets exactly one caller close the stream; playFinished is emitted either way, so a
// redundant stop also produces it, and returns 1.
int AudioOutput::stop()
{
    if (!m_active.exchange(false)) {
        DLOG(DebugLevel, kModule, "redundant stop requested");
        emit playFinished();
        return 1;
    }
    m_stopRequested.store(true);
    const int status = closeStream();
    emit playFinished();
    return status;
}

int AudioOutput::closeStream()
{
    return Audio::releaseStream(mp_stream, kModule) ? 0 : 3;
}

void AudioOutput::audioStreamClosed(void*)
{
    // Audio cleared the handle when it took the stream; a stream prepared since is not this one's.
    if (mp_stream.load() != nullptr)
        return;
    m_stopRequested.store(true);
    m_streamFinished.store(true, std::memory_order_release);
    // playFinished only when this playback had not been stopped already.
    if (m_active.exchange(false))
        emit playFinished();
}

// With a stream open the segments and capacity stay, so later data is written into them again;
// only a closed stream lets them be freed.
void AudioOutput::reset()
{
    m_size.store(0, std::memory_order_release);
    m_offset.store(0, std::memory_order_relaxed);
    m_latencyMs = 0;
    // Segments stay while a stream may still read them; the next data reuses them.
    if (mp_stream.load() == nullptr)
        freeSegments();
}
