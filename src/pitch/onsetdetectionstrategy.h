#ifndef ONSETDETECTIONSTRATEGY_H
#define ONSETDETECTIONSTRATEGY_H

#include <QVector>

class PitchDetector;

// Finds note onsets and reports them through PitchDetector::submitOnset with
// their sample position since the capture began.
class OnsetDetectionStrategy
{
public:
    virtual ~OnsetDetectionStrategy() = default;
    // Forgets everything learnt from earlier chunks: a new capture begins.
    virtual void reset() = 0;
    // Worker thread, before the pitch strategy sees the same chunk.
    virtual void process(QVector<double>& chunk, PitchDetector* detector) = 0;
    // The next chunk begins this many samples after the end of the last one:
    // the audio between was lost. Later positions count the lost samples, and
    // nothing heard before the gap is joined to what comes after it.
    virtual void skip(quint64 samples) = 0;
};

#endif // ONSETDETECTIONSTRATEGY_H
