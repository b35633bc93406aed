#ifndef PITCHQUANTIZATIONHEURISTIC_H
#define PITCHQUANTIZATIONHEURISTIC_H

#include "pitchdetectionheuristic.h"

// A candidate named a semitone beside the expected note it is heard against
// (the detector's reference, normally the next one) whose measured
// frequency lies within factor x the semitone's width of the expected
// frequency takes the expected name; always accepts.
class PitchQuantizationHeuristic : public PitchDetectionHeuristic
{
public:
    PitchQuantizationHeuristic(PitchDetector* detector, double factor);
    bool process(PitchDetector::NoteInfo& note) override;

private:
    double m_factor;
};

#endif // PITCHQUANTIZATIONHEURISTIC_H
