#ifndef UNIQUEFILTERHEURISTIC_H
#define UNIQUEFILTERHEURISTIC_H

#include "pitchdetectionheuristic.h"

// Rejects a candidate that repeats the last note (the last submitted note, or
// the last candidate seen), unless the question expects a repeated note.
class UniqueFilterHeuristic : public PitchDetectionHeuristic
{
public:
    // useSubmitted: compare with the detector's last submitted note;
    // ignoreOctave: the same pitch class in another octave is a repeat too;
    // bypass: accept everything while no notes are expected.
    UniqueFilterHeuristic(PitchDetector* detector, bool useSubmitted, bool ignoreOctave, bool bypass);
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

private:
    bool m_useSubmitted;
    bool m_ignoreOctave;
    bool m_bypass;
    PitchDetector::NoteInfo m_lastNote;
};

#endif // UNIQUEFILTERHEURISTIC_H
