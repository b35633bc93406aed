/*
 * Declares the heuristic that screens out silent candidates; it is built with its class name and
 * the detector it filters for.
 */
#ifndef SILENCEFILTERHEURISTIC_H
#define SILENCEFILTERHEURISTIC_H

#include "pitchdetectionheuristic.h"

// Rejects candidates without a pitch.
class SilenceFilterHeuristic : public PitchDetectionHeuristic
{
public:
    explicit SilenceFilterHeuristic(PitchDetector* detector);
    bool process(PitchDetector::NoteInfo& note) override;
};

#endif // SILENCEFILTERHEURISTIC_H
