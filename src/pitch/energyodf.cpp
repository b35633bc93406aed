/*
 * Scores a frame by how far its sum of squared samples moved from the previous frame's; the first
 * frame compares with 0.
 */
#include "energyodf.h"

#include <cmath>

double EnergyODF::process_frame(int size, double* frame)
{
    // A refused frame returns 0 and leaves the stored energy untouched.
    if (!check_frame_size(size))
        return 0.0;
    double energy = 0.0;
    for (int i = 0; i < m_frameSize; ++i)
        energy += frame[i] * frame[i];
    const double value = std::fabs(energy - m_previousEnergy);
    m_previousEnergy = energy;
    return value;
}
