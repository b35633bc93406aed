#include "sungvoice.h"

#include "seededrandom.h"

#include <algorithm>
#include <cmath>

namespace {
const double kRate = 44100.0;
const double kGlide = 0.06; // s, legato from one pitch to the next
const double kAttack = 0.04; // s, a note on "la" rising from its dip
const double kDip = 0.05; // s, how long "l" takes between two notes on "la"

// The vowel "ah": formant centres and widths in Hz, and their weights.
const double kFormants[][3] = {{730.0, 90.0, 1.0}, {1090.0, 110.0, 0.6}, {2440.0, 170.0, 0.3}};

double raisedCosine(double x)
{
    x = std::max(0.0, std::min(1.0, x));
    return 0.5 - 0.5 * std::cos(M_PI * x);
}

// The weight of a harmonic at the frequency: a source falling by 6 dB an
// octave, shaped by the vowel's formants.
double harmonicWeight(int k, double frequency)
{
    double shape = 0.1;
    for (const auto& formant : kFormants) {
        const double x = (frequency - formant[0]) / formant[1];
        shape += formant[2] / (1.0 + x * x);
    }
    return shape / k;
}
} // namespace

QVector<short> SungVoice::render(const Style& style, const QVector<Note>& notes, double seconds,
                                 QVector<double>& heard)
{
    const int total = static_cast<int>(seconds * kRate);
    QVector<double> voice(total, 0.0);
    SeededRandom random{style.seed};
    heard.clear();
    double phase = 0.0;
    double drift = 0.0; // cents
    double shimmer = 0.0;
    for (int n = 0; n < notes.size(); ++n) {
        const Note& note = notes.at(n);
        // Legato, a repeated note is sung again from a dip ("ah-ah"): no glide shows it.
        const bool repeated = n > 0 && notes.at(n - 1).midi == note.midi;
        const bool repeatsNext = n + 1 < notes.size() && notes.at(n + 1).midi == note.midi;
        const bool glides = style.legato && n > 0 && !repeated;
        const double target = note.midi * 100.0 + style.detuneCents;
        const double from = glides ? notes.at(n - 1).midi * 100.0 + style.detuneCents : target - 60.0;
        // Where the new pitch is heard: halfway through the glide; on "la",
        // where the attack reaches a tenth of its height (0.205 of it).
        heard << note.start + (glides ? kGlide / 2.0 : 0.205 * kAttack);
        const bool last = n + 1 == notes.size();
        const bool detached = !style.legato && style.gap > 0.0;
        const double end = last ? note.start + note.seconds
                                : notes.at(n + 1).start - (detached ? style.gap : 0.0);
        const int first = static_cast<int>(std::lround(note.start * kRate));
        const int stop = std::min(total, static_cast<int>(std::lround(end * kRate)));
        for (int i = first; i < stop; ++i) {
            const double t = i / kRate - note.start;
            const double left = end - i / kRate;
            drift += 0.0005 * (8.0 * random.next() - drift);
            shimmer += 0.0005 * (0.1 * random.next() - shimmer);
            const double vibrato = style.vibratoCents * raisedCosine((t - 0.15) / 0.2) * std::sin(2.0 * M_PI * style.vibratoHz * t);
            const double approach = glides ? raisedCosine(t / kGlide) : 1.0 - std::exp(-t / 0.03);
            const double cents = from + (target - from) * approach + vibrato + drift;
            const double frequency = 440.0 * std::pow(2.0, (cents / 100.0 - 69.0) / 12.0);
            double gain = 1.0 + shimmer;
            // On "la" the voice never stops: the dip keeps a tenth of it.
            const double floor = n == 0 || detached ? 0.0 : style.legato ? 0.3 : 0.1;
            if (!glides)
                gain *= floor + (1.0 - floor) * raisedCosine(t / kAttack);
            if (detached)
                gain *= raisedCosine(left / kDip);
            else if (!style.legato || last)
                gain *= 0.1 + 0.9 * raisedCosine((left - (last ? 0.0 : kDip * 0.4)) / kDip);
            else if (repeatsNext)
                gain *= 0.3 + 0.7 * raisedCosine((left - kDip * 0.4) / kDip);
            phase += frequency / kRate;
            phase -= std::floor(phase);
            double sample = 0.0;
            for (int k = 1; k * frequency < 5000.0; ++k)
                sample += harmonicWeight(k, k * frequency) * std::sin(2.0 * M_PI * k * phase);
            voice[i] = gain * sample + 0.01 * gain * random.next(); // breath
        }
    }
    double peak = 0.0;
    for (double sample : voice)
        peak = std::max(peak, std::fabs(sample));
    QVector<short> samples(total, 0);
    for (int i = 0; i < total; ++i)
        samples[i] = static_cast<short>(std::lround(peak > 0.0 ? voice.at(i) / peak * 16384.0 : 0.0));
    return samples;
}

void SungVoice::addPinkNoise(QVector<short>& samples, double dbfs, unsigned seed)
{
    // White noise through three leaky integrators (Kellet's economy filter).
    SeededRandom random{seed};
    QVector<double> pink(samples.size());
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double energy = 0.0;
    for (double& value : pink) {
        const double white = random.next();
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        value = b0 + b1 + b2 + white * 0.1848;
        energy += value * value;
    }
    if (energy <= 0.0)
        return;
    const double gain = std::pow(10.0, dbfs / 20.0) * 32768.0 / std::sqrt(energy / pink.size());
    for (int i = 0; i < samples.size(); ++i) {
        const double sample = samples.at(i) + gain * pink.at(i);
        samples[i] = static_cast<short>(std::lround(std::max(-32768.0, std::min(32767.0, sample))));
    }
}
