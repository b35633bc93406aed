#ifndef CLOSESTOCTAVEHEURISTIC_H
#define CLOSESTOCTAVEHEURISTIC_H

#include "pitchdetectionheuristic.h"

// Moves the candidate by whole octaves to within six semitones of the
// expected note it is heard against (the detector's reference, normally the
// next one; the frequency stays); always accepts.
class ClosestOctaveHeuristic : public PitchDetectionHeuristic
{
public:
    explicit ClosestOctaveHeuristic(PitchDetector* detector);
    bool process(PitchDetector::NoteInfo& note) override;

    // Octaves to add to a note d semitones from its target: it lands within six.
    static int octaveCorrection(int d);
};

#endif // CLOSESTOCTAVEHEURISTIC_H
