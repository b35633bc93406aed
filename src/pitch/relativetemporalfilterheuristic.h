#ifndef RELATIVETEMPORALFILTERHEURISTIC_H
#define RELATIVETEMPORALFILTERHEURISTIC_H

#include "pitchdetectionheuristic.h"

// A candidate for a new expected note must come a share (ratio) of the
// expected interval after the previous accepted one.
class RelativeTemporalFilterHeuristic : public PitchDetectionHeuristic
{
public:
    // useStartTime: measure from the candidate's start, else from its end.
    RelativeTemporalFilterHeuristic(PitchDetector* detector, double ratio, bool useStartTime);
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

private:
    double m_ratio;
    bool m_useStartTime;
    double m_lastTime;
    int m_lastAttainedCount;
};

#endif // RELATIVETEMPORALFILTERHEURISTIC_H
