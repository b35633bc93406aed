/*
 * Base of the heuristic chain: it stores the name and detector, and prepare and reset do nothing
 * unless overridden.
 */
#include "pitchdetectionheuristic.h"

PitchDetectionHeuristic::PitchDetectionHeuristic(const QString& name, PitchDetector* detector)
    : m_name(name)
    , mp_detector(detector)
{
}

PitchDetectionHeuristic::~PitchDetectionHeuristic() = default;

void PitchDetectionHeuristic::prepare()
{
}

void PitchDetectionHeuristic::reset()
{
}
