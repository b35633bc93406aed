#ifndef PEAKAMPDIFFERENCEODF_H
#define PEAKAMPDIFFERENCEODF_H

// Peak amplitude difference: Glover, Lazzarini and Timoney, "Real-time detection
// of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "peakodf.h"

// The summed amplitude change of the tracked peaks; a new peak counts whole.
class PeakAmpDifferenceODF : public PeakODF
{
public:
    double max_odf_value() override;
    double get_distance(Peak* peak, Peak* previous) override;
};

#endif // PEAKAMPDIFFERENCEODF_H
