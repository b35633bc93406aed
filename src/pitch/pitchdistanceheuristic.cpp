/*
 * Filters pitch candidates by their distance in semitones from the expected note before the next
 * one. prepare() sorts each step between neighbouring expected notes into a class: 0 for a repeat,
 * 1 for a semitone, 2 for anything wider. process() rejects a candidate that lies closer to the
 * last attained note than the class of the step still to come.
 */
#include "pitchdistanceheuristic.h"

#include "debugging.h"

#include <cstdlib>

PitchDistanceHeuristic::PitchDistanceHeuristic(PitchDetector* detector)
    : PitchDetectionHeuristic(QStringLiteral("PitchDistanceHeuristic"), detector)
{
}

void PitchDistanceHeuristic::prepare()
{
    m_stepClasses.clear();
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    if (expected.isEmpty()) {
        DLOG(DebugLevel, "pitch-hrstic", "pdh - expected note list is empty");
        return;
    }
    // The first note has no predecessor; its class 0 keeps the indices in step with the expected
    // list.
    m_stepClasses.append(0);
    for (int i = 1; i < expected.size(); ++i) {
        const int step = std::abs(Pitch::midiNote(expected.at(i).note, expected.at(i).octave)
                                  - Pitch::midiNote(expected.at(i - 1).note, expected.at(i - 1).octave));
        // Example: C4 to E4 is 4 semitones and is stored as 2; C4 to C#4 stays 1.
        m_stepClasses.append(step >= 2 ? 2 : step);
    }
}

bool PitchDistanceHeuristic::process(PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int attained = mp_detector->getAttainedCount();
    // Classes are those of the list prepared for this capture; a list set
    // without a new start has none for its later notes.
    if (expected.isEmpty() || attained < 1 || attained >= expected.size() || attained >= m_stepClasses.size())
        return true;
    const PitchDetector::NoteInfo& previous = expected.at(attained - 1);
    const int distance
        = std::abs(Pitch::midiNote(note.note, note.octave) - Pitch::midiNote(previous.note, previous.octave));
    return distance >= m_stepClasses.at(attained);
}
