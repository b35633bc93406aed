#ifndef GMNNOTETEXT_H
#define GMNNOTETEXT_H

#include <QString>
#include <QVector>

// A score's GMN text with the events of its first voice located, so that
// single notes can be coloured and re-pitched without touching anything else:
// durations, dots and multipliers stay, rests, ties, chords and tags stay, and
// a note that gets an explicit octave does not move the notes after it.
class GmnNoteText
{
public:
    enum Kind
    {
        Note,
        Rest,
        Empty  // an "empty" event: time without a symbol
    };

    enum Colour
    {
        Uncoloured,
        Correct,
        Wrong
    };

    // One event of the first voice, in text order (the order in which the
    // notation engine walks it). Positions index the text.
    struct Event
    {
        Kind kind = Note;
        int start = 0;         // first character of the event
        int pitchEnd = 0;      // end of name, accidentals and octave
        int end = 0;           // end of duration and dots
        bool explicitOctave = false;
        int octave = 1;        // in force for this note (written or carried)
        int pitchClass = -1;   // 0..11 for a note, -1 otherwise
    };

    // Locates the events. A text the notation engine would not accept as far
    // as the first voice reaches leaves no events and returns false.
    bool setText(const QString& text);

    const QVector<Event>& events() const { return m_events; }

    // Colours event i; a wrong note also gets the sung pitch written in place
    // of its own (pitchClass 0..11, octave in the score's numbering).
    void colourCorrect(int i);
    void colourWrong(int i, int pitchClass, int octave);
    void clearColours();

    // The text with every colouring applied.
    QString render() const;

private:
    struct Mark
    {
        Colour colour = Uncoloured;
        QString pitch;  // replacement for name, accidentals and octave; empty keeps them
        int octave = 0; // octave written in the replacement
    };

    QString m_text;
    QVector<Event> m_events;
    QVector<Mark> m_marks;
};

#endif // GMNNOTETEXT_H
