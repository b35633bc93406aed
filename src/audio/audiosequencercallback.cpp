// The real-time half of AudioSequencer: runs on the stream's thread, touches
// only the region lists (fixed while playing), its own clock and atomics.

#include "audiosequencer.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Shared by all sequencers, as the diagnostic it feeds is process-wide.
std::atomic<qint64> g_lateCallCount{0};

const double kLateCallThreshold = 0.005;
const int kLateCallReportEvery = 500;
// Longer than any real device's input path: a host clock that says more is
// not to be trusted.
const double kLongestInputAge = 1.0;
// How much later, per call, buffers may be captured than the earliest stamps said.
const double kOnTimeDrift = 2e-6;

void fillSilence(short* out, qint64 frames)
{
    if (out != nullptr && frames > 0)
        std::memset(out, 0, static_cast<size_t>(frames) * sizeof(short));
}

// The one-channel time line, written at the buffer's start, copied into every
// channel of each frame. From the end backwards, so that no sample is
// overwritten before it is copied.
void spreadToChannels(short* out, qint64 frames, int channels)
{
    if (out == nullptr || channels <= 1)
        return;
    for (qint64 frame = frames - 1; frame >= 0; --frame) {
        const short sample = out[frame];
        for (int channel = 0; channel < channels; ++channel)
            out[frame * channels + channel] = sample;
    }
}

} // namespace

int AudioSequencer::audioCallback(const void* input, void* output, unsigned long frameCount,
                                  const PaStreamCallbackTimeInfo* timeInfo,
                                  unsigned long /*statusFlags*/, void* userData)
{
    auto* self = static_cast<AudioSequencer*>(userData);
    // Hosts that keep no clock leave the stamps at 0.
    HostStamps stamps;
    const bool stamped = timeInfo != nullptr && timeInfo->currentTime > 0.0;
    if (stamped) {
        stamps.currentTime = timeInfo->currentTime;
        stamps.inputCaptureTime = timeInfo->inputBufferAdcTime;
    }
    return self->processBuffer(static_cast<const short*>(input), static_cast<short*>(output), frameCount,
                               self->m_streamTiming, stamped ? &stamps : nullptr);
}

int AudioSequencer::failCallback(CallbackError error)
{
    int none = ErrorNone;
    m_callbackError.compare_exchange_strong(none, error, std::memory_order_release);
    return paComplete;
}

int AudioSequencer::processBuffer(const short* input, short* output, unsigned long frameCount,
                                  const StreamTiming& timing, const HostStamps* stamps)
{
    const AudioTimeLineClock::Nanoseconds callTime = AudioTimeLineClock::now();
    const qint64 frames = static_cast<qint64>(frameCount);
    const int channels = timing.outputChannels > 1 ? timing.outputChannels : 1;
    if (m_streamDetached.load(std::memory_order_acquire)) {
        fillSilence(output, frames * channels);
        return paAbort;
    }
    if (!(timing.sampleRate > 0.0)) {
        fillSilence(output, frames * channels);
        return failCallback(ErrorNoStreamInfo);
    }

    double late = 0.0;
    const double age = inputAge(stamps, frames, timing.sampleRate, timing.inputLatency, &late);
    if (m_callbackCount < kWarmUpCalls) {
        ++m_callbackCount;
        fillSilence(output, frames * channels);
        return paContinue;
    }
    ++m_callbackCount;

    const double rate = timing.sampleRate;
    const qint64 firstFrame = m_framesProcessed;
    m_framesProcessed += frames;
    if (m_callbackCount == kWarmUpCalls + 1)
        m_startedPending.store(true, std::memory_order_release);

    if (input == nullptr) {
        fillSilence(output, frames * channels);
        return failCallback(ErrorNoInput);
    }

    // The input clock lags the output clock by both latencies. Taken in whole
    // frames so that region placement stays exact integer arithmetic.
    const qint64 lagFrames = std::llround((timing.inputLatency + timing.outputLatency) * rate);
    const qint64 inputFirstFrame = firstFrame - lagFrames;
    const double inputTime = static_cast<double>(inputFirstFrame) / rate;
    const double inputEnd = static_cast<double>(inputFirstFrame + frames) / rate;

    const double gap = inputTime - m_lastInputTime;
    if (gap > kLateCallThreshold) {
        const qint64 count = g_lateCallCount.fetch_add(1, std::memory_order_relaxed) + 1;
        if (count == 1 || count % kLateCallReportEvery == 0) {
            m_lateCallGap.store(gap, std::memory_order_relaxed);
            m_lateCallPending.store(true, std::memory_order_release);
        }
    }
    m_lastInputTime = inputTime;

    // What is heard as this call begins is what is being captured now: the
    // input clock of the buffer's first frame moved on by how long ago that
    // frame was captured. Until the next buffer is due the sound goes on.
    // Published before the markers, so that their receivers find it current.
    const double span = static_cast<double>(frames) / rate;
    m_clock.publish(callTime, inputTime + age, span - late);

    postMarkersUpTo(inputEnd);

    const bool written = writeOutput(output, frames, firstFrame);
    spreadToChannels(output, frames, channels);
    if (!written)
        return paComplete;
    if (!readInput(input, frames, inputFirstFrame, inputTime, rate))
        return paComplete;

    if (inputEnd > m_duration) {
        m_callbackEnded.store(true, std::memory_order_release);
        return paComplete;
    }
    return paContinue;
}

double AudioSequencer::inputAge(const HostStamps* stamps, qint64 frames, double rate, double inputLatency,
                                double* late)
{
    const qint64 first = m_hostFrames;
    m_hostFrames += frames;
    const double span = static_cast<double>(frames) / rate;
    *late = 0.0;
    if (stamps != nullptr) {
        const double stampedAge = stamps->currentTime - stamps->inputCaptureTime;
        if (stampedAge > 0.0 && stampedAge < kLongestInputAge) {
            // Buffers are captured a buffer apart, but some hosts date the
            // capture from when the call runs, which a loaded machine delays:
            // the calls stamped earliest tell when buffers were captured. The
            // estimate drifts slowly later, to follow a host clock that runs
            // apart from the sample clock, and starts afresh when a capture
            // seems later than a whole buffer: the host skipped buffers.
            const double phase = stamps->inputCaptureTime - static_cast<double>(first) / rate;
            if (m_onTimePhaseKnown)
                m_onTimePhase += kOnTimeDrift;
            if (!m_onTimePhaseKnown || phase < m_onTimePhase || phase - m_onTimePhase > span) {
                m_onTimePhase = phase;
                m_onTimePhaseKnown = true;
            }
            *late = phase - m_onTimePhase;
            return stampedAge + *late;
        }
    }
    // Without stamps the whole buffer was captured before the call, at least;
    // the stream's input latency is not used alone, as some hosts leave that
    // buffer out of it and others count it in.
    return std::max(span, inputLatency);
}

void AudioSequencer::postMarkersUpTo(double inputEnd)
{
    // Up to one buffer ahead of the input clock; markers already passed
    // (negative positions among them) go out at the first call.
    int index = m_markerCursor.index;
    const int count = static_cast<int>(m_markerRegions.size());
    while (index + 1 < count && m_markerRegions[static_cast<size_t>(index + 1)]->position() <= inputEnd)
        ++index;
    if (index != m_markerCursor.index) {
        m_markerCursor.index = index;
        m_markersPosted.store(index + 1, std::memory_order_release);
    }
}

bool AudioSequencer::writeOutput(short* out, qint64 frames, qint64 firstFrame)
{
    if (out == nullptr)
        return true;

    qint64 written = 0;
    for (;;) {
        AudioOutputRegion* region = m_outputCursor.current;
        while (region != nullptr && written < frames && region->remainingSamples() > 0) {
            out = region->writeNextFrame(out, true);
            ++written;
        }
        if (written == frames)
            return true;

        // Regions that begin before this buffer were missed for good.
        int index = m_outputCursor.index + 1;
        const int count = static_cast<int>(m_outputRegions.size());
        while (index < count && m_outputRegions[static_cast<size_t>(index)]->startFrame() < firstFrame)
            ++index;
        if (index >= count || m_outputRegions[static_cast<size_t>(index)]->startFrame() > firstFrame + frames) {
            m_outputCursor.current = nullptr;
            m_outputCursor.index = index - 1;
            fillSilence(out, frames - written);
            return true;
        }

        AudioOutputRegion* next = m_outputRegions[static_cast<size_t>(index)].get();
        m_outputCursor.current = next;
        m_outputCursor.index = index;
        qint64 offset = next->startFrame() - firstFrame;
        if (offset < written) {
            if (written - offset > 1) {
                fillSilence(out, frames - written);
                failCallback(ErrorOutputOverlap);
                return false;
            }
            // One frame is a rounding difference, not a real overlap.
            offset = written;
            m_clampedRegions.fetch_add(1, std::memory_order_relaxed);
        }
        fillSilence(out, offset - written);
        out += offset - written;
        written = offset;
    }
}

bool AudioSequencer::readInput(const short* in, qint64 frames, qint64 firstFrame, double time, double rate)
{
    qint64 consumed = 0;
    double stamp = time;
    for (;;) {
        AudioInputRegion* region = m_inputCursor.current;
        while (region != nullptr && consumed < frames && region->remainingSamples() > 0)
            region->deliver(stamp, in[consumed++]);
        if (consumed == frames)
            return true;

        int index = m_inputCursor.index + 1;
        const int count = static_cast<int>(m_inputRegions.size());
        while (index < count && m_inputRegions[static_cast<size_t>(index)]->startFrame() < firstFrame)
            ++index;
        if (index >= count || m_inputRegions[static_cast<size_t>(index)]->startFrame() > firstFrame + frames) {
            m_inputCursor.current = nullptr;
            m_inputCursor.index = index - 1;
            return true;
        }

        AudioInputRegion* next = m_inputRegions[static_cast<size_t>(index)].get();
        m_inputCursor.current = next;
        m_inputCursor.index = index;
        qint64 offset = next->startFrame() - firstFrame;
        if (offset < consumed) {
            if (consumed - offset > 1) {
                failCallback(ErrorInputOverlap);
                return false;
            }
            offset = consumed;
            m_clampedRegions.fetch_add(1, std::memory_order_relaxed);
        }
        // Frames before the region's start are consumed without delivery; a
        // region that begins within the buffer is stamped from its own start.
        consumed = offset;
        stamp = static_cast<double>(firstFrame + offset) / rate;
    }
}
