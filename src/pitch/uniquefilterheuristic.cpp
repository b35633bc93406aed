/*
 * Decides for each candidate whether it repeats the previous note, which is either the last
 * submitted note or, by default, the last candidate this filter saw, kept until reset. Two early
 * exits accept everything: bypass with no expected notes, and a next expected note equal to the
 * one just attained.
 */
#include "uniquefilterheuristic.h"

#include "debugging.h"

UniqueFilterHeuristic::UniqueFilterHeuristic(PitchDetector* detector, bool useSubmitted, bool ignoreOctave,
                                             bool bypass)
    : PitchDetectionHeuristic(QStringLiteral("UniqueFilterHeuristic"), detector)
    , m_useSubmitted(useSubmitted)
    , m_ignoreOctave(ignoreOctave)
    , m_bypass(bypass)
{
}

void UniqueFilterHeuristic::reset()
{
    m_lastNote = PitchDetector::NoteInfo();
}

bool UniqueFilterHeuristic::process(PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int attained = mp_detector->getAttainedCount();
    if (expected.isEmpty() && m_bypass) {
        DLOG(TraceLevel, "pitch-hrstic", "bypassing (1)");
        return true;
    }
    // Compares the next note to attain with the one just attained; with attained at 2, expected
    // entries 2 and 1 are compared.
    if (attained >= 1 && attained < expected.size()
        && expected.at(attained).note == expected.at(attained - 1).note) {
        DLOG(TraceLevel, "pitch-hrstic", "bypassing (2)");
        return true;
    }
    if (m_useSubmitted) {
        const QVector<PitchDetector::NoteInfo>& submitted = mp_detector->getSubmittedNotes();
        if (submitted.isEmpty())
            return true;
        m_lastNote = submitted.last();
    }
    bool accept = true;
    if (note.note == m_lastNote.note) {
        // The vote starts the same note anew only at a new attack: that is a
        // repeated note, not the last one again.
        const bool repeated = note.octave == m_lastNote.octave && note.offset > m_lastNote.offset;
        accept = repeated || (!m_ignoreOctave && note.octave != m_lastNote.octave);
    }
    // Stored even when the candidate is rejected, so the next candidate is compared with this one.
    m_lastNote = note;
    return accept;
}
