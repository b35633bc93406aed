#ifndef PITCHDISTANCEHEURISTIC_H
#define PITCHDISTANCEHEURISTIC_H

#include "pitchdetectionheuristic.h"

#include <QVector>

// Wants a candidate as far from the previous expected note as the expected
// step is: any for a repeat, a semitone for a semitone step, two otherwise.
class PitchDistanceHeuristic : public PitchDetectionHeuristic
{
public:
    explicit PitchDistanceHeuristic(PitchDetector* detector);
    void prepare() override;
    bool process(PitchDetector::NoteInfo& note) override;

private:
    QVector<int> m_stepClasses; // per expected note: 0, 1 or 2
};

#endif // PITCHDISTANCEHEURISTIC_H
