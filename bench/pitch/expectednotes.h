#ifndef EXPECTEDNOTES_H
#define EXPECTEDNOTES_H

#include "pitchdetector.h"

#include <QList>
#include <QString>

// Reads expected notes as CSV lines "onset_seconds,midi_note" (further
// columns ignored; a first line that is not numbers is a header) into the
// detector's expected-note list, one note per pitched line; a MIDI note of -1
// is a rest and left out, as the question engine leaves rests out.
class ExpectedNotes
{
public:
    // false with a message naming the file and the line; notes untouched then.
    static bool read(const QString& path, QList<PitchDetector::NoteInfo>& notes, QString& error);

private:
    ExpectedNotes() = delete;
};

#endif // EXPECTEDNOTES_H
