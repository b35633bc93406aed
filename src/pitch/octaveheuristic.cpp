#include "octaveheuristic.h"

#include "closestoctaveheuristic.h"

#include <cmath>

OctaveHeuristic::OctaveHeuristic(PitchDetector* detector)
    : PitchDetectionHeuristic(QStringLiteral("OctaveHeuristic"), detector)
    , m_octaveShift(0)
{
}

void OctaveHeuristic::reset()
{
    m_octaveShift = 0;
}

bool OctaveHeuristic::process(PitchDetector::NoteInfo& note)
{
    // Candidates without a pitch say nothing about the singer's octave.
    if (note.note == Pitch::NONE)
        return true;
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    if (!expected.isEmpty() && mp_detector->getAttainedCount() == 0) {
        const PitchDetector::NoteInfo& first = expected.first();
        // Measured after the shift learnt so far, so that the shift settles.
        const int d = Pitch::midiNote(note.note, note.octave - m_octaveShift)
            - Pitch::midiNote(first.note, first.octave);
        m_octaveShift -= ClosestOctaveHeuristic::octaveCorrection(d);
    }
    note.octave -= m_octaveShift;
    if (note.frequency > 0)
        note.frequency *= std::pow(2.0, -m_octaveShift);
    return true;
}
