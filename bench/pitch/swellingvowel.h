#ifndef SWELLINGVOWEL_H
#define SWELLINGVOWEL_H

// A vowel-like tone as a student sings it softly (mono, 16 bits, 44100 Hz),
// computed here: six harmonics weighted by the first three formants of a
// vowel, steady in pitch and without noise, so that where each note begins
// and what it is are known exactly. Each note rises linearly from silence
// over its attack and falls back to silence over its last 20 ms: a swell of
// 300 ms has no attack that an onset detector can find.

#include <QVector>

#include <algorithm>
#include <cmath>

namespace SwellingVowel {

enum Vowel { Ah, Oh, Ee, Oo };

struct Note
{
    int midi;
    double start; // s, where it begins to sound
    double seconds;
    double attack; // s, from silence to its full level
};

inline double formantWeight(Vowel vowel, double frequency)
{
    // Formant frequencies of an adult's vowel, Hz.
    static const double formants[4][3] = {{730, 1090, 2440}, {570, 840, 2410}, {270, 2290, 3010}, {300, 870, 2240}};
    double weight = 0.1;
    for (int k = 0; k < 3; ++k) {
        const double x = (frequency - formants[vowel][k]) / 120.0;
        weight += (k == 0 ? 1.0 : 0.5) / (1.0 + x * x);
    }
    return weight;
}

// The notes in the given length, peaking at -6 dBFS.
inline QVector<short> render(Vowel vowel, const QVector<Note>& notes, double seconds)
{
    const double rate = 44100.0;
    QVector<double> sound(static_cast<int>(seconds * rate), 0.0);
    for (const Note& note : notes) {
        const double f0 = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
        // The fundamental as strong as the strongest harmonic: the tone's pitch is never in doubt.
        double weights[6];
        double strongest = 0.0;
        for (int h = 1; h <= 6; ++h) {
            weights[h - 1] = formantWeight(vowel, h * f0) / h;
            strongest = std::max(strongest, weights[h - 1]);
        }
        weights[0] = std::max(weights[0], strongest);
        const int first = static_cast<int>(std::lround(note.start * rate));
        const int count = std::min(static_cast<int>(std::lround(note.seconds * rate)), sound.size() - first);
        const double release = 0.02 * rate;
        for (int i = 0; i < count; ++i) {
            const double rise = std::min(1.0, i / (note.attack * rate));
            const double fall = std::min(1.0, (count - i) / release);
            double x = 0.0;
            for (int h = 1; h <= 6; ++h)
                x += weights[h - 1] * std::sin(2.0 * M_PI * h * f0 * i / rate);
            sound[first + i] += rise * fall * x;
        }
    }
    double peak = 0.0;
    for (double x : sound)
        peak = std::max(peak, std::fabs(x));
    QVector<short> samples(sound.size());
    for (int i = 0; i < sound.size(); ++i)
        samples[i] = static_cast<short>(std::lround(peak > 0.0 ? 0.5 * sound.at(i) / peak * 32767.0 : 0.0));
    return samples;
}

} // namespace SwellingVowel

#endif // SWELLINGVOWEL_H
