#ifndef SUNGVOICE_H
#define SUNGVOICE_H

// A voice as a student sings a melody into the microphone, computed here
// (mono, 16 bits, 44100 Hz): a vowel's harmonics shaped by its formants, a
// scoop up into each note, vibrato that sets in once the note is held, a
// little unsteadiness of pitch and loudness, and breath. Sung legato the pitch
// glides from note to note (a repeated note is sung again from a dip); sung
// on "la" each note has its own attack after a short dip.

#include <QVector>

namespace SungVoice {

struct Style
{
    bool legato;
    double detuneCents; // the singer's own tuning against the score
    unsigned seed; // of the unsteadiness and the breath
    double vibratoCents = 30.0; // depth, either way
    double vibratoHz = 5.3;
    // s of silence before each next note: sung detached, not on "la"; each
    // note then rises from silence and falls back to it over the "l"'s time.
    double gap = 0.0;
};

struct Note
{
    int midi;
    double start; // s, where the score puts it
    double seconds;
};

// The samples (peak at -6 dB of full scale), and per note where the new
// pitch is heard: halfway through the glide into it, or where its attack
// after the dip begins.
QVector<short> render(const Style& style, const QVector<Note>& notes, double seconds, QVector<double>& heard);

// Adds pink noise (a room's hum and hiss) at the RMS level in dB of full scale.
void addPinkNoise(QVector<short>& samples, double dbfs, unsigned seed);

} // namespace SungVoice

#endif // SUNGVOICE_H
