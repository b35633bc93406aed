#ifndef PITCHDETECTIONSTRATEGY_H
#define PITCHDETECTIONSTRATEGY_H

#include <QVector>

class PitchDetector;

// Finds pitches in each chunk and reports them through
// PitchDetector::submitPitch, as many per chunk as the detector's subdivisions.
class PitchDetectionStrategy
{
public:
    virtual ~PitchDetectionStrategy() = default;
    // Forgets everything learnt from earlier chunks: a new capture begins.
    virtual void reset() = 0;
    // Worker thread, one chunk of the detector's chunk size at a time.
    virtual void process(QVector<double>& chunk, PitchDetector* detector) = 0;
};

#endif // PITCHDETECTIONSTRATEGY_H
