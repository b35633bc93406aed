/*
 * Filters pitch candidates by time: once a note is attained, a pitched candidate must end more
 * than the interval after the last accepted end, and each accepted candidate moves that end.
 */
#include "absolutetemporalfilterheuristic.h"

AbsoluteTemporalFilterHeuristic::AbsoluteTemporalFilterHeuristic(PitchDetector* detector, double interval)
    : PitchDetectionHeuristic(QStringLiteral("AbsTemporalFilterHeuristic"), detector)
    , m_interval(interval)
    , m_lastEnd(0.0)
{
}

void AbsoluteTemporalFilterHeuristic::reset()
{
    m_lastEnd = 0.0;
}

bool AbsoluteTemporalFilterHeuristic::process(PitchDetector::NoteInfo& note)
{
    const double end = note.offset + note.duration;
    if (note.note != Pitch::NONE && mp_detector->getAttainedCount() >= 1 && !(end - m_lastEnd > m_interval))
        return false;
    m_lastEnd = end;
    return true;
}
