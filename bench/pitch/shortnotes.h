#ifndef SHORTNOTES_H
#define SHORTNOTES_H

// Sixteenth notes as a student plays or sings a fast passage detached (mono,
// 16 bits, 44100 Hz), computed here so that where each note begins and what
// it is are known exactly: sixteen notes alternating between C4 and a second
// note, each a tone of a few harmonics that rises linearly over 40 ms, falls
// linearly to silence over its release at its end, and is followed by a
// silent gap before the next note begins.

#include <QVector>

#include <algorithm>
#include <cmath>

namespace ShortNotes {

enum Timbre {
    Bright, // eight harmonics at 1/h
    Mellow  // ten harmonics at 1/h^2
};

struct Take
{
    int bpm;        // a sixteenth lasts a quarter of a beat
    double gap;     // s of silence before the next note
    double release; // s, the linear fall at the note's end
    int interval;   // semitones of the second note above C4 (0: a repeat)
    Timbre timbre;
};

const double kLead = 0.3;    // s of silence before the first note
const double kAttack = 0.04; // s
const int kNotes = 16;
const int kLow = 60;

inline double slotOf(const Take& take)
{
    return 60.0 / take.bpm / 4.0;
}

inline int midiOf(const Take& take, int index)
{
    return index % 2 == 0 ? kLow : kLow + take.interval;
}

inline double onsetOf(const Take& take, int index)
{
    return kLead + index * slotOf(take);
}

// The take's samples, peaking near -6 dBFS.
inline QVector<short> render(const Take& take)
{
    const double rate = 44100.0;
    const double slot = slotOf(take);
    const double sounding = slot - take.gap;
    QVector<short> samples(static_cast<int>((kLead + kNotes * slot + 0.5) * rate), 0);
    const int harmonics = take.timbre == Bright ? 8 : 10;
    double norm = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        norm += take.timbre == Bright ? 1.0 / h : 1.0 / (h * h);
    for (int n = 0; n < kNotes; ++n) {
        const double frequency = 440.0 * std::pow(2.0, (midiOf(take, n) - 69) / 12.0);
        const int first = static_cast<int>(std::lround(onsetOf(take, n) * rate));
        const int count = static_cast<int>(std::lround(sounding * rate));
        for (int k = 0; k < count; ++k) {
            const double t = k / rate;
            const double gain = std::max(0.0, std::min({1.0, t / kAttack, (sounding - t) / take.release}));
            double x = 0.0;
            for (int h = 1; h <= harmonics && h * frequency < 0.45 * rate; ++h)
                x += (take.timbre == Bright ? 1.0 / h : 1.0 / (h * h)) * std::sin(2.0 * M_PI * h * frequency * t);
            samples[first + k] = static_cast<short>(std::lround(0.5 * gain * x / norm * 32767.0));
        }
    }
    return samples;
}

} // namespace ShortNotes

#endif // SHORTNOTES_H
