#ifndef PITCH_H
#define PITCH_H

// Note conversions shared by the detector, the score and the exercises.
// Octave 4 holds A = 440 Hz; MIDI note 69 is that A.
class Pitch
{
public:
    enum Note {
        C = 0,
        CSharp,
        D,
        DSharp,
        E,
        F,
        FSharp,
        G,
        GSharp,
        A,
        ASharp,
        B,
        NONE
    };

    static const char* const MidiNoteNames[NONE + 1];

    // note = NONE and octave = 0 for no pitch (f <= 0, not finite, or below
    // the C of octave 0 by more than half a semitone).
    static void freqToNote(double f, Pitch::Note& note, int& octave);
    // NONE gives 13.75 x 2^-0.75 Hz whatever the octave.
    static double noteToFreq(Pitch::Note note, int octave);
    // NONE gives 0.
    static int midiNote(Pitch::Note note, int octave);
    // The score's octave 1 is the detector's octave 4.
    static int gmnToMidiOctave(int octave);
    // "NONE" also for values outside the enum.
    static const char* noteToStr(Pitch::Note note);

private:
    Pitch() = delete;
};

#endif // PITCH_H
