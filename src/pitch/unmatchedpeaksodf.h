#ifndef UNMATCHEDPEAKSODF_H
#define UNMATCHEDPEAKSODF_H

// Unmatched peaks: Glover, Lazzarini and Timoney, "Real-time detection of
// musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "peakodf.h"

// The summed amplitude of the peaks that continue no peak of the previous frame.
class UnmatchedPeaksODF : public PeakODF
{
public:
    double get_distance(Peak* peak, Peak* previous) override;
};

#endif // UNMATCHEDPEAKSODF_H
