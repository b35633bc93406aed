#ifndef WAVELETSTRATEGY_H
#define WAVELETSTRATEGY_H

// Pitch by dynamic wavelet tracking (see dywapitchtracker.h):
// Larson and Maddox, "Real-time time-domain pitch tracking using wavelets" (2005).

#include "pitchdetectionstrategy.h"

struct _dywapitchtracker;

// Cuts every chunk into the detector's subdivisions, one window each, and
// submits one smoothed frequency per window. The tracker's state runs across
// windows and chunks for a whole capture.
class WaveletStrategy : public PitchDetectionStrategy
{
public:
    WaveletStrategy();
    ~WaveletStrategy() override;

    void reset() override;
    void process(QVector<double>& chunk, PitchDetector* detector) override;

private:
    WaveletStrategy(const WaveletStrategy&) = delete;
    WaveletStrategy& operator=(const WaveletStrategy&) = delete;

    _dywapitchtracker* mp_tracker;
    double m_heardPeak; // the peak amplitude of the last window with a pitch of its own
};

#endif // WAVELETSTRATEGY_H
