/*
 * Shifts a candidate's octave towards the expected note the detector compares it with, leaving the
 * frequency as measured.
 */
#include "closestoctaveheuristic.h"

#include "debugging.h"

ClosestOctaveHeuristic::ClosestOctaveHeuristic(PitchDetector* detector)
    : PitchDetectionHeuristic(QStringLiteral("ClosestOctaveHeuristic"), detector)
{
}

int ClosestOctaveHeuristic::octaveCorrection(int d)
{
    // d = 7 gives -1 and lands at -5; d = 19 gives -2 and lands at -5; d = 6 stays, and d = -7
    // gives +1 and lands at 5.
    if (d >= 7)
        return -((d - 7) / 12 + 1);
    if (d <= -7)
        return (-d - 7) / 12 + 1;
    return 0;
}

bool ClosestOctaveHeuristic::process(PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int reference = mp_detector->getReferenceIndex(note);
    // With no expected note, or a reference past the list's end, the candidate passes unchanged.
    if (expected.isEmpty() || reference >= expected.size())
        return true;
    const PitchDetector::NoteInfo& next = expected.at(reference);
    const int d = Pitch::midiNote(note.note, note.octave) - Pitch::midiNote(next.note, next.octave);
    const int correction = octaveCorrection(d);
    if (correction != 0) {
        DLOG(TraceLevel, "pitch-hrstic", "octave %d moved by %d towards %s%d", note.octave, correction,
             Pitch::noteToStr(next.note), next.octave);
        note.octave += correction;
    }
    return true;
}
