/*
 * Scores each tracked peak by its amplitude change from its previous match; an unmatched peak
 * counts whole.
 */
#include "peakampdifferenceodf.h"

#include <cmath>

double PeakAmpDifferenceODF::max_odf_value()
{
    return get_max_peaks();
}

double PeakAmpDifferenceODF::get_distance(Peak* peak, Peak* previous)
{
    if (previous)
        return std::fabs(static_cast<double>(peak->amplitude) - previous->amplitude);
    return peak->amplitude;
}
