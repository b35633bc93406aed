/*
 * Synthesises test takes at 44100 Hz: claps of band-limited noise over steady pink noise, and a
 * sung vowel repeated with breaths between the notes. Each take is returned as 16-bit samples,
 * with the reference times of its events. Each generator draws all its randomness from one
 * SeededRandom in a fixed order, so a seed fixes the whole take. All generators build a buffer of
 * doubles at full scale ±1 and convert it with toSamples at the end.
 */
#include "roomsounds.h"

#include "seededrandom.h"

#include <algorithm>
#include <cmath>

namespace {
QVector<short> toSamples(const QVector<double>& sound)
{
    QVector<short> samples(sound.size());
    for (int i = 0; i < sound.size(); ++i)
        samples[i] = static_cast<short>(std::lround(std::max(-1.0, std::min(1.0, sound.at(i))) * 32767.0));
    return samples;
}

// Steady pink noise of the given RMS (Kellet's filter over white noise) for
// the given seconds.
QVector<double> pinkNoise(double rms, double seconds, SeededRandom& random)
{
    QVector<double> noise(static_cast<int>(seconds * 44100.0), 0.0);
    double b[7] = {};
    double squares = 0.0;
    for (double& x : noise) {
        const double white = random.next();
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        x = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        // b[6] is updated after the sum, so each output uses the white term of the previous
        // sample.
        b[6] = white * 0.115926;
        squares += x * x;
    }
    // Rescales to the exact RMS measured over the whole buffer. An empty buffer gets scale 0
    // instead of a division by zero.
    const double scale = noise.isEmpty() ? 0.0 : rms / std::sqrt(squares / noise.size());
    for (double& x : noise)
        x *= scale;
    return noise;
}
} // namespace

QVector<short> RoomSounds::clapsInPinkNoise(double noiseRms, int count, double spacing, double lead, std::uint32_t seed,
                                            QVector<double>& claps)
{
    const double rate = 44100.0;
    SeededRandom random{seed};
    QVector<double> sound = pinkNoise(noiseRms, lead + count * spacing + 0.5, random);
    claps.clear();
    for (int c = 0; c < count; ++c) {
        const double decay = 0.010 + 0.015 * (1.0 + random.next());
        // A level in dB converted to linear amplitude: -8 dB gives about 0.40 of full scale.
        const double peak = std::pow(10.0, (-8.0 + 3.0 * random.next()) / 20.0);
        // A band-pass biquad (constant peak gain) at a centre of 1 to 1.8 kHz.
        const double w0 = 2.0 * M_PI * (1400.0 + 400.0 * random.next()) / rate;
        const double alpha = std::sin(w0) / (2.0 * 0.7);
        const double a0 = 1.0 + alpha;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        QVector<double> burst(static_cast<int>(decay * rate));
        double loudest = 0.0;
        for (int i = 0; i < burst.size(); ++i) {
            const double x = random.next();
            const double y = (alpha * x - alpha * x2 + 2.0 * std::cos(w0) * y1 - (1.0 - alpha) * y2) / a0;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            const double t = i / rate;
            // Envelope: a 1 ms linear rise, then a linear fall that reaches zero at decay, which
            // is the burst's length.
            burst[i] = y * std::min(1.0, t / 0.001) * (1.0 - t / decay);
            loudest = std::max(loudest, std::fabs(burst.at(i)));
        }
        const double time = lead + c * spacing;
        const int first = static_cast<int>(std::lround(time * rate));
        for (int i = 0; i < burst.size() && first + i < sound.size(); ++i)
            sound[first + i] += burst.at(i) / loudest * peak;
        // Records the clap's scheduled start, not the later peak of its envelope.
        claps << time;
    }
    return toSamples(sound);
}

QVector<short> RoomSounds::bandClapsInPinkNoise(double noiseRms, int count, double spacing, double lead,
                                                std::uint32_t seed, QVector<double>& claps, QVector<double>& peaksDb)
{
    const double rate = 44100.0;
    SeededRandom random{seed};
    QVector<double> sound = pinkNoise(noiseRms, lead + count * spacing + 0.5, random);
    // Butterworth sections (Q 1/sqrt 2) twice over at each edge: 24 dB an octave outside the band.
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double operator()(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    const auto section = [rate](double corner, bool highPass) {
        const double w0 = 2.0 * M_PI * corner / rate;
        const double alpha = std::sin(w0) / std::sqrt(2.0);
        const double a0 = 1.0 + alpha;
        const double c = std::cos(w0);
        const double b0 = (highPass ? 1.0 + c : 1.0 - c) / 2.0;
        const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
        return Biquad{b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    };
    claps.clear();
    peaksDb.clear();
    for (int c = 0; c < count; ++c) {
        const double decay = 0.010 + 0.015 * (1.0 + random.next());
        const double peakDb = -11.0 + 3.0 * random.next();
        // New filters are built for every clap, so no state carries between bursts: two 800 Hz
        // high-pass sections, then two 4 kHz low-pass sections.
        Biquad filters[] = {section(800.0, true), section(800.0, true), section(4000.0, false),
                            section(4000.0, false)};
        // The burst is six time constants long, so the exponential ends near e^-6, about 0.25% of
        // its starting level.
        QVector<double> burst(static_cast<int>(6.0 * decay * rate));
        double loudest = 0.0;
        for (int i = 0; i < burst.size(); ++i) {
            double y = random.next();
            for (Biquad& filter : filters)
                y = filter(y);
            const double t = i / rate;
            burst[i] = y * std::min(1.0, t / 0.001) * std::exp(-t / decay);
            loudest = std::max(loudest, std::fabs(burst.at(i)));
        }
        const double time = lead + c * spacing;
        const int first = static_cast<int>(std::lround(time * rate));
        // Converts the recorded dB to linear: -11 dB gives about 0.28.
        const double peak = std::pow(10.0, peakDb / 20.0);
        for (int i = 0; i < burst.size() && first + i < sound.size(); ++i)
            sound[first + i] += burst.at(i) / loudest * peak;
        claps << time;
        peaksDb << peakDb;
    }
    return toSamples(sound);
}

QVector<short> RoomSounds::breathedRepeats(int count, double spacing, double lead, std::uint32_t seed,
                                           QVector<double>& heard)
{
    const double rate = 44100.0;
    const double noteSeconds = 0.45;
    // MIDI note 55, about 196 Hz.
    const double frequency = 440.0 * std::pow(2.0, (55 - 69) / 12.0);
    SeededRandom random{seed};
    QVector<double> voice(static_cast<int>((lead + count * spacing + 0.3) * rate), 0.0);
    // The vowel's formants (Hz, width, weight) on a source falling 6 dB an octave.
    const double formants[][3] = {{650.0, 80.0, 1.0}, {1080.0, 90.0, 0.5}, {2650.0, 120.0, 0.2}};
    const auto weight = [&formants](int k, double f) {
        double shape = 0.05;
        for (const auto& formant : formants) {
            const double x = (f - formant[0]) / formant[1];
            shape += formant[2] / (1.0 + x * x);
        }
        // Lorentzian-shaped bumps around each formant sit on a floor of 0.05, and the sum is
        // divided by the harmonic number for the falling source.
        return shape / k;
    };
    double breath = 0.0;
    heard.clear();
    for (int n = 0; n < count; ++n) {
        const double start = lead + n * spacing;
        // Set 0.205 of the way through the 60 ms raised-cosine attack, where the gain 0.5 - 0.5
        // cos(0.205π) is about 0.10.
        heard << start + 0.205 * 0.06;
        double phase = 0.0;
        const int first = static_cast<int>(std::lround(start * rate));
        const int length = static_cast<int>(noteSeconds * rate);
        for (int i = 0; i < length; ++i) {
            const double t = i / rate;
            // The gain is the smallest of 1, a 60 ms raised-cosine rise and a 50 ms raised-cosine
            // fall at the note's end.
            const double gain = std::min({1.0, 0.5 - 0.5 * std::cos(M_PI * std::min(1.0, t / 0.06)),
                                          0.5 - 0.5 * std::cos(M_PI * std::min(1.0, (noteSeconds - t) / 0.05))});
            // The frequency has ±1.2% vibrato at 5.5 Hz and is accumulated into phase, which is
            // counted in cycles.
            phase += frequency * (1.0 + 0.012 * std::sin(2.0 * M_PI * 5.5 * t)) / rate;
            double x = 0.0;
            // Only harmonics below 5 kHz are summed: at about 196 Hz that is k = 1 to 25.
            for (int k = 1; k * frequency < 5000.0; ++k)
                x += weight(k, k * frequency) * std::sin(2.0 * M_PI * k * (phase - std::floor(phase)));
            voice[first + i] = gain * x;
        }
        // The breath before the next note fills most of the rest.
        if (n + 1 < count) {
            const int from = first + length + static_cast<int>(0.02 * rate);
            const int to = static_cast<int>(std::lround((start + spacing - 0.03) * rate));
            for (int i = from; i < to; ++i) {
                // A one-pole low-pass over the random stream. Its state carries over from one gap
                // to the next.
                breath += 0.3 * (random.next() - breath);
                // Shaped by half a sine that runs from 20 ms after the note's end to 30 ms before
                // the next note's start.
                voice[i] += 0.08 * std::sin(M_PI * (i - from) / (to - from)) * breath;
            }
        }
    }
    double peak = 0.0;
    for (double x : voice)
        peak = std::max(peak, std::fabs(x));
    for (double& x : voice)
        x = 0.5 * x / peak + 0.0005 * random.next();
    return toSamples(voice);
}
