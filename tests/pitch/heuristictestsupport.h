#ifndef HEURISTICTESTSUPPORT_H
#define HEURISTICTESTSUPPORT_H

// Sets a detector up as a capture would leave it, so that a heuristic can be
// asked directly: expected notes, notes already submitted (and with them the
// attained count) and onsets.

#include "pitch.h"
#include "pitchdetector.h"

#include <QList>
#include <QVector>

inline PitchDetector::NoteInfo noteOf(Pitch::Note note, int octave, double offset = 0.0, double frequency = -1.0)
{
    PitchDetector::NoteInfo info;
    info.note = note;
    info.octave = octave;
    info.offset = offset;
    info.frequency = frequency > 0 ? frequency : (note == Pitch::NONE ? 0.0 : Pitch::noteToFreq(note, octave));
    info.duration = 0.0;
    return info;
}

// Call before heuristics are added: submitted notes pass an empty chain.
inline void setUpCapture(PitchDetector& detector, const QList<PitchDetector::NoteInfo>& expected,
                         const QVector<PitchDetector::NoteInfo>& submitted = {})
{
    detector.setExpectedNoteList(expected);
    detector.start();
    for (const PitchDetector::NoteInfo& note : submitted) {
        detector.submitPitch(note.frequency);
        detector.getSubmittedNotes().last() = note;
    }
}

inline void addOnsets(PitchDetector& detector, const QVector<double>& offsets)
{
    for (double offset : offsets) {
        PitchDetector::OnsetInfo onset;
        onset.offset = offset;
        detector.getOnsets().append(onset);
    }
}

#endif // HEURISTICTESTSUPPORT_H
