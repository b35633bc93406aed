#ifndef BOOLEANTRANSFORMHEURISTIC_H
#define BOOLEANTRANSFORMHEURISTIC_H

#include "pitchdetectionheuristic.h"

// Turns every pitched candidate into a bare marker that something sounded:
// C1 without a frequency. Always accepts.
class BooleanTransformHeuristic : public PitchDetectionHeuristic
{
public:
    explicit BooleanTransformHeuristic(PitchDetector* detector);
    bool process(PitchDetector::NoteInfo& note) override;
};

#endif // BOOLEANTRANSFORMHEURISTIC_H
