#ifndef ARNOTE_H
#define ARNOTE_H

#include "armusicalobject.h"
#include "vgcolor.h"

#include <string>

// Note names as ARNote::getName gives them.
class ARNoteName
{
public:
    static const std::string empty;  // an "empty" event: time without a symbol
    static const std::string names[12];  // c, c#, d, d#, e, f, f#, g, g#, a, a#, b
};

// A note, a chord member or an empty event.
class ARNote : public ARMusicalObject
{
public:
    enum Articulation
    {
        Accent = 1,
        Marcato = 2,
        Staccato = 4,
        Tenuto = 8,
        Fermata = 16,
        Slurred = 32
    };

    // One of the twelve names of ARNoteName::names, or ARNoteName::empty.
    // Accidentals written after the name are not part of it.
    const std::string& getName() const { return *m_name; }
    // Accidentals written after the name: sharps positive, flats negative.
    int getAccidentals() const { return m_accidentals; }
    // The octave of getName(), 1 being the octave of middle C: a spelling
    // such as "ces1" is named "b" in octave 0, "his1" is named "c" in octave 2.
    int getOctave() const { return m_octave + (m_chromatic < 0 ? -1 : m_chromatic / 12); }
    // The octave as written, which places the note on the staff.
    int writtenOctave() const { return m_octave; }
    bool isEmptyEvent() const { return m_name == &ARNoteName::empty; }

    // Pitch class 0..11 of name and accidentals together.
    int pitchClass() const;

    // MIDI key: middle C (c1) is 60.
    int midiPitch() const;

    // Spelling for drawing: diatonic step (0 = C .. 6 = B) and the total
    // alteration in semitones.
    int step() const { return m_step; }
    int alter() const { return m_alter; }

    // step: diatonic step of the written name; nameAlter: what the name itself
    // alters (cis +1, des -1); accidentals: the signs written after it.
    void setPitch(int step, int nameAlter, int accidentals, int octave);
    void setEmpty() { m_name = &ARNoteName::empty; }

    // Chords: the members share their start; the first member starts the chord.
    bool inChord() const { return m_chordSize > 1; }
    int chordIndex() const { return m_chordIndex; }
    int chordSize() const { return m_chordSize; }
    void setChord(int index, int size) { m_chordIndex = index; m_chordSize = size; }

    bool tiedToNext() const { return m_tiedToNext; }
    bool tiedFromPrevious() const { return m_tiedFromPrevious; }
    void setTiedToNext(bool on) { m_tiedToNext = on; }
    void setTiedFromPrevious(bool on) { m_tiedFromPrevious = on; }

    int articulations() const { return m_articulations; }
    void addArticulation(int mask) { m_articulations |= mask; }

    bool hasColor() const { return m_hasColor; }
    const VGColor& color() const { return m_color; }
    void setColor(const VGColor& color) { m_color = color; m_hasColor = true; }

    bool slurStart() const { return m_slurStart; }
    bool slurEnd() const { return m_slurEnd; }
    void setSlurStart(bool on) { m_slurStart = on; }
    void setSlurEnd(bool on) { m_slurEnd = on; }

private:
    const std::string* m_name = &ARNoteName::empty;
    int m_accidentals = 0;
    int m_octave = 1;
    int m_step = 0;
    int m_chromatic = 0;  // semitones of the name above the octave's C
    int m_alter = 0;
    int m_chordIndex = 0;
    int m_chordSize = 1;
    bool m_tiedToNext = false;
    bool m_tiedFromPrevious = false;
    bool m_hasColor = false;
    bool m_slurStart = false;
    bool m_slurEnd = false;
    int m_articulations = 0;
    VGColor m_color;
};

// A rest.
class ARRest : public ARMusicalObject
{
public:
    bool hasColor() const { return m_hasColor; }
    const VGColor& color() const { return m_color; }
    void setColor(const VGColor& color) { m_color = color; m_hasColor = true; }

private:
    bool m_hasColor = false;
    VGColor m_color;
};

#endif // ARNOTE_H
