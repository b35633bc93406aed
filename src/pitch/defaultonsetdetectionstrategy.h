#ifndef DEFAULTONSETDETECTIONSTRATEGY_H
#define DEFAULTONSETDETECTIONSTRATEGY_H

// Onsets from the amplitude changes of tracked spectral peaks with real-time
// peak picking: Glover, Lazzarini and Timoney, "Real-time detection of musical
// onsets with linear prediction and sinusoidal modeling" (2011).

#include "onsetdetectionstrategy.h"

class DefaultOnsetDetectionStrategyPrivate;

// Cuts the stream of chunks into overlapping frames, gives each frame's peak
// amplitude difference to the peak picker and reports every onset at the
// position its attack most likely has; a clap over a room's noise whose
// peaks are not tracked is heard by the sudden rise of the frame's energy
// above the noise's loud low end.
class DefaultOnsetDetectionStrategy : public OnsetDetectionStrategy
{
public:
    // The factory uses 2048, 512 and 44100; sizes below 1 become 1.
    DefaultOnsetDetectionStrategy(int frameSize, int hopSize, int samplingRate);
    ~DefaultOnsetDetectionStrategy() override;

    // Everything starts afresh: buffer, position, peak tracking, peak pickers.
    void reset() override;
    void process(QVector<double>& chunk, PitchDetector* detector) override;
    void skip(quint64 samples) override;

private:
    unsigned long attackPosition(size_t frameSize, size_t hopSize, double lead) const;
    // Where the attack of a value that peaked peakOffset values after the previous frame's lies.
    unsigned long positionOf(double peakOffset, size_t frameSize, size_t hopSize, double lead) const;
    // Follows the frame's level through a fall and tells the picker when it
    // rises again from a dip; keeps where two notes played legato crossed.
    void followFall(double rms, double value);

    DefaultOnsetDetectionStrategy(const DefaultOnsetDetectionStrategy&) = delete;
    DefaultOnsetDetectionStrategy& operator=(const DefaultOnsetDetectionStrategy&) = delete;

    DefaultOnsetDetectionStrategyPrivate* d;
};

#endif // DEFAULTONSETDETECTIONSTRATEGY_H
