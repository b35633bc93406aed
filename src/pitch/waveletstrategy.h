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

    // Raw estimate of the window twice as long as a short one ending where it
    // ends (the previous chunk's tail ahead of it when needed); 0 when the
    // samples before it are not at hand.
    double longWindowPitch(const QVector<double>& chunk, int end, int width, unsigned chunkIndex);

    _dywapitchtracker* mp_tracker;
    double m_heardPeak; // the peak amplitude of the last window with a pitch of its own
    QVector<double> m_tail; // the previous chunk's last samples
    unsigned m_tailChunk; // the index of that chunk
    bool m_hasTail;
    QVector<double> m_long; // working copy: tail and chunk joined
};

#endif // WAVELETSTRATEGY_H
