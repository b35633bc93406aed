#ifndef PITCHDETECTIONHEURISTIC_H
#define PITCHDETECTIONHEURISTIC_H

#include "pitchdetector.h"

#include <QString>

// One link of the detector's chain: it may rewrite a candidate note and may
// reject it, which ends the chain for that candidate.
class PitchDetectionHeuristic
{
public:
    PitchDetectionHeuristic(const QString& name, PitchDetector* detector);
    virtual ~PitchDetectionHeuristic();

    // Called by PitchDetector::start() after the expected notes are set.
    virtual void prepare();
    // true accepts the (possibly rewritten) candidate.
    virtual bool process(PitchDetector::NoteInfo& note) = 0;
    // Called by PitchDetector::reset(): forget the previous capture.
    virtual void reset();

    const QString& getName() const { return m_name; }

protected:
    QString m_name;
    PitchDetector* mp_detector;
};

#endif // PITCHDETECTIONHEURISTIC_H
