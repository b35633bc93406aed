#ifndef DYWAPITCHTRACKER_H
#define DYWAPITCHTRACKER_H

// Dynamic wavelet pitch tracking: a fast lifting wavelet transform that finds a
// stable distance between zero-crossing extrema, with temporal smoothing.
// After Larson and Maddox, "Real-time time-domain pitch tracking using wavelets" (2005).
// Every frequency assumes 44100 Hz sampling.

struct _dywapitchtracker
{
    double _prevPitch; // Hz; -1 = none
    int _pitchConfidence;
    double _lastRaw = -1.0; // Hz: the last window's own estimate; -1 = none
    bool _folded = false; // the last estimate was the window's folded an octave onto _prevPitch
};

// Previous pitch -1, confidence -1.
void dywapitch_inittracking(_dywapitchtracker* tracker);
// Smallest power of 2 at or above 132300 / minFrequency: the window that sees
// minFrequency; 0 for frequencies of 0 or less.
int dywapitch_neededsamplecount(int minFrequency);
// Raw estimate of the window, then smoothed by the tracker.
double dywapitch_computepitch(_dywapitchtracker* tracker, double* samples, int startSample, int sampleCount);

// Raw estimate in Hz of count samples from start (floored to a power of 2);
// 0 when there is none, and always for windows of fewer than two samples.
// finestDistance, when given, receives the mode distance of the first level
// in samples (0 when it has none): the period as the full-rate signal shows
// it, before the levels below could confirm it or not.
double _dywapitch_computeWaveletPitch(const double* samples, int start, int count,
                                      double* finestDistance = nullptr);
// Smoothed estimate: strays replaced by the held pitch while the confidence
// lasts, octave jumps folded back; 0 = no pitch.
double _dywapitch_dynamicprocess(_dywapitchtracker* tracker, double pitch);

// true for 0, 2 and every power of 2 from 4 on.
bool _power2p(int value);
// Binary digits: 0, 1, 2 for 0, 1, 2.
int _bitcount(int value);
int _ceil_power2(int value);
int _floor_power2(int value);
int _2power(int exponent);
int _iabs(int value);

#endif // DYWAPITCHTRACKER_H
