#ifndef OCTAVEHEURISTIC_H
#define OCTAVEHEURISTIC_H

#include "pitchdetectionheuristic.h"

// Learns, until the first note is attained, how many octaves the singer lies
// from the first expected note, and moves every candidate by that shift.
// Always accepts.
class OctaveHeuristic : public PitchDetectionHeuristic
{
public:
    explicit OctaveHeuristic(PitchDetector* detector);
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

    int getOctaveShift() const { return m_octaveShift; }

private:
    int m_octaveShift;
};

#endif // OCTAVEHEURISTIC_H
