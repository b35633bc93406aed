/*
 * Converts between frequencies, note classes with octaves, and MIDI numbers, with A4 at 440 Hz.
 */
#include "pitch.h"

#include <cmath>

namespace {
const double kLog10Of2 = 0.3010299956639812;
}

const char* const Pitch::MidiNoteNames[Pitch::NONE + 1] = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "NONE"};

void Pitch::freqToNote(double f, Pitch::Note& note, int& octave)
{
    note = NONE;
    octave = 0;
    if (!(f > 0.0) || !std::isfinite(f))
        return;
    // m counts semitones from C0, rounded by adding 0.5 before truncating; 440 Hz gives
    // trunc(57.5) = 57, so r = 9 (A) and octave 4.
    const int m = static_cast<int>(std::trunc(12.0 * std::log10(f / 440.0) / kLog10Of2 + 57.0 + 0.5));
    const int r = m % 12;
    if (r < 0)
        return;
    note = static_cast<Note>(r);
    octave = m / 12;
}

double Pitch::noteToFreq(Pitch::Note note, int octave)
{
    // k counts semitones from 13.75 Hz; for A4, k = 9 + 48 + 3 = 60, and 13.75 × 2^5 = 440.
    const int k = note == NONE ? -9 : note + 12 * octave + 3;
    return 13.75 * std::pow(2.0, k / 12.0);
}

int Pitch::midiNote(Pitch::Note note, int octave)
{
    // For A4 this gives 9 + 48 + 12 = 69.
    return note == NONE ? 0 : note + 12 * octave + 12;
}

int Pitch::gmnToMidiOctave(int octave)
{
    return octave + 3;
}

const char* Pitch::noteToStr(Pitch::Note note)
{
    const int index = static_cast<int>(note);
    if (index < 0 || index > NONE)
        return MidiNoteNames[NONE];
    return MidiNoteNames[index];
}
