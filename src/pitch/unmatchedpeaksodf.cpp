/*
 * Scores a peak by its full amplitude only when it has no predecessor.
 */
#include "unmatchedpeaksodf.h"

double UnmatchedPeaksODF::get_distance(Peak* peak, Peak* previous)
{
    return previous ? 0.0 : peak->amplitude;
}
