#ifndef MICSIGNALS_H
#define MICSIGNALS_H

// What a student sends into the microphone, laid on a question's time line as
// 16-bit samples: sung or played tones and hand claps (noise bursts with a
// sharp attack and a short decay), with optional room noise.

#include "audiobuffer.h"

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace EngineTest {

class MicTake
{
public:
    static constexpr double kRate = 44100.0;

    explicit MicTake(double seconds)
        : m_samples(size_t(seconds * kRate), 0.0)
    {
    }

    // A tone with 5 ms fades, so that its start is where it is put.
    void tone(double frequency, double start, double length, double amplitude = 0.5)
    {
        const long first = std::lround(start * kRate);
        const long count = std::lround(length * kRate);
        const long fade = std::lround(0.005 * kRate);
        for (long i = 0; i < count; ++i) {
            double gain = amplitude;
            if (i < fade)
                gain *= 0.5 - 0.5 * std::cos(M_PI * double(i) / fade);
            else if (count - i < fade)
                gain *= 0.5 - 0.5 * std::cos(M_PI * double(count - i) / fade);
            add(first + i, gain * std::sin(2.0 * M_PI * frequency * double(i) / kRate));
        }
    }

    // A clap: white noise at full strength from its first sample, decaying
    // with a 15 ms time constant over 80 ms.
    void clap(double start, double amplitude = 0.7)
    {
        const long first = std::lround(start * kRate);
        const long count = std::lround(0.08 * kRate);
        for (long i = 0; i < count; ++i)
            add(first + i, amplitude * std::exp(-double(i) / (0.015 * kRate)) * noise());
    }

    // Steady white noise under everything.
    void roomNoise(double amplitude)
    {
        for (size_t i = 0; i < m_samples.size(); ++i)
            m_samples[i] += amplitude * noise();
    }

    short at(long long frame) const
    {
        if (frame < 0 || frame >= (long long)m_samples.size())
            return 0;
        const double v = std::max(-1.0, std::min(1.0, m_samples[size_t(frame)]));
        return short(std::lround(v * 32767.0));
    }

    long long frames() const { return (long long)m_samples.size(); }

private:
    void add(long frame, double value)
    {
        if (frame >= 0 && size_t(frame) < m_samples.size())
            m_samples[size_t(frame)] += value;
    }

    // Uniform in [-1, 1), the same sequence on every run.
    double noise()
    {
        m_seed = m_seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_seed >> 11) / double(1ULL << 52) - 1.0;
    }

    std::vector<double> m_samples;
    uint64_t m_seed = 0x2545F4914F6CDD1DULL;
};

// A 2-channel buffer of the take: the stream sounds its left channel.
inline std::unique_ptr<AudioBuffer> toBuffer(const MicTake& take)
{
    auto buffer = std::make_unique<AudioBuffer>(2);
    std::vector<short> frames;
    frames.reserve(size_t(take.frames()) * 2);
    for (long long i = 0; i < take.frames(); ++i) {
        frames.push_back(take.at(i));
        frames.push_back(take.at(i));
    }
    buffer->addSamples(frames.data(), int(frames.size()), 0.0, 1.0);
    return buffer;
}

} // namespace EngineTest

#endif // MICSIGNALS_H
