/*
 * Implements AudioBuffer's sample handling: addSamples appends scaled samples, optionally cut or
 * padded to a length given in seconds, shrink trims the buffer by seconds, and getDuration turns
 * the count back into seconds. Seconds become sample counts through samplesFor, which counts the
 * samples of all channels together.
 */
#include "audiobuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// For example 20000 x 2.0 = 40000 becomes 32767, and 3 x 0.5 = 1.5 becomes 1.
short scaledSample(short sample, double gain)
{
    // A gain above 1 would wrap around in 16 bits; clamp instead.
    const double v = std::trunc(static_cast<double>(sample) * gain);
    if (v > std::numeric_limits<short>::max())
        return std::numeric_limits<short>::max();
    if (v < std::numeric_limits<short>::min())
        return std::numeric_limits<short>::min();
    return static_cast<short>(v);
}

// Counts samples over all channels, truncated: 2 channels at 44100 Hz for 0.5 s give 44100. Zero,
// negative and NaN results give 0, and huge ones are capped at half the qint64 maximum.
qint64 samplesFor(int channelCount, int sampleRate, double seconds)
{
    const double v = std::trunc(channelCount * (sampleRate * seconds));
    if (!(v > 0.0)) // also catches NaN
        return 0;
    if (v > static_cast<double>(std::numeric_limits<qint64>::max() / 2))
        return std::numeric_limits<qint64>::max() / 2;
    return static_cast<qint64>(v);
}

} // namespace

AudioBuffer::AudioBuffer(int channelCount, int sampleFormat, int sampleRate)
    : m_channelCount(channelCount)
    , m_sampleFormat(sampleFormat)
    , m_sampleRate(sampleRate)
{
}

AudioBuffer::~AudioBuffer() = default;

double AudioBuffer::getDuration() const
{
    // Avoids dividing by zero for a buffer built with no channels or no rate.
    if (m_channelCount <= 0 || m_sampleRate <= 0)
        return 0.0;
    return static_cast<double>(m_samples.size()) / m_channelCount / m_sampleRate;
}

int AudioBuffer::addSamples(const short* samples, int count, double duration, double gain)
{
    // A negative count or null data appends no data; with a duration, the whole appended length is
    // then silence.
    if (count < 0 || samples == nullptr)
        count = 0;

    // With 2 channels, 44100 Hz and duration 0.01 the target is 882: 1000 given samples copy 882,
    // while 500 copy 500 and add 382 zeros. A duration of 1 ms or less uses count as it is.
    const qint64 target = duration > 0.001 ? samplesFor(m_channelCount, m_sampleRate, duration)
                                           : static_cast<qint64>(count);
    const qint64 copied = std::min<qint64>(count, target);

    // Grow geometrically: an exact reserve per call makes piecewise filling
    // (decoders, renderers) quadratic.
    const size_t needed = m_samples.size() + static_cast<size_t>(target);
    if (needed > m_samples.capacity())
        m_samples.reserve(std::max(needed, m_samples.capacity() * 2));
    for (qint64 i = 0; i < copied; ++i)
        m_samples.push_back(scaledSample(samples[i], gain));
    if (target > copied)
        m_samples.insert(m_samples.end(), static_cast<size_t>(target - copied), short(0));
    // The result is always 0.
    return 0;
}

void AudioBuffer::shrink(double start, double length)
{
    const qint64 s = samplesFor(m_channelCount, m_sampleRate, start);
    // When start covers all the samples, the buffer is emptied.
    if (getSampleCount() <= s)
        m_samples.clear();
    else
        m_samples.erase(m_samples.begin(), m_samples.begin() + s);

    // A negative length gives 0 samples to keep and empties the buffer.
    if (length != 0.0) {
        const qint64 l = samplesFor(m_channelCount, m_sampleRate, length);
        if (getSampleCount() > l)
            m_samples.erase(m_samples.begin() + l, m_samples.end());
    }
}
