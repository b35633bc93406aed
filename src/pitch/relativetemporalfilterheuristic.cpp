/*
 * Rejects candidates that come too soon for the expected rhythm. Once the attained count moves on,
 * the time since the last accepted candidate must exceed ratio times the expected gap between the
 * notes on either side of it.
 */
#include "relativetemporalfilterheuristic.h"

RelativeTemporalFilterHeuristic::RelativeTemporalFilterHeuristic(PitchDetector* detector, double ratio,
                                                                 bool useStartTime)
    : PitchDetectionHeuristic(QStringLiteral("RelTemporalFilterHeuristic"), detector)
    , m_ratio(ratio)
    , m_useStartTime(useStartTime)
    , m_lastTime(0.0)
    , m_lastAttainedCount(0)
{
}

void RelativeTemporalFilterHeuristic::reset()
{
    m_lastTime = 0.0;
    m_lastAttainedCount = 0;
}

bool RelativeTemporalFilterHeuristic::process(PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int attained = mp_detector->getAttainedCount();
    if (expected.isEmpty())
        return true;
    const double time = m_useStartTime ? note.offset : note.offset + note.duration;
    if (note.note != Pitch::NONE && attained > m_lastAttainedCount && attained >= 1 && attained < expected.size()) {
        const double interval = expected.at(attained).offset - expected.at(attained - 1).offset;
        // Example: notes 0.5 s apart with ratio 0.6 need more than 0.3 s since m_lastTime. A
        // rejection leaves the state alone, so the next candidate is measured against the same
        // time.
        if (!(time - m_lastTime > interval * m_ratio))
            return false;
        m_lastTime = time;
        m_lastAttainedCount = attained;
        return true;
    }
    m_lastAttainedCount = attained;
    // In end-time mode every candidate that passes here moves the reference, including unpitched
    // ones.
    if (!m_useStartTime)
        m_lastTime = time;
    return true;
}
