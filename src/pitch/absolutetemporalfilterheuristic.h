#ifndef ABSOLUTETEMPORALFILTERHEURISTIC_H
#define ABSOLUTETEMPORALFILTERHEURISTIC_H

#include "pitchdetectionheuristic.h"

// Once a note is attained, a pitched candidate must end more than the
// interval after the last accepted one.
class AbsoluteTemporalFilterHeuristic : public PitchDetectionHeuristic
{
public:
    AbsoluteTemporalFilterHeuristic(PitchDetector* detector, double interval);
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

private:
    double m_interval; // s
    double m_lastEnd;
};

#endif // ABSOLUTETEMPORALFILTERHEURISTIC_H
