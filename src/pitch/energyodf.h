#ifndef ENERGYODF_H
#define ENERGYODF_H

// Energy difference: Bello et al., "A tutorial on onset detection in music signals" (2005).

#include "onsetdetectionfunction.h"

// |energy - previous energy|, energy being the sum of the squared samples.
class EnergyODF : public OnsetDetectionFunction
{
public:
    double process_frame(int size, double* frame) override;

private:
    double m_previousEnergy = 0.0;
};

#endif // ENERGYODF_H
