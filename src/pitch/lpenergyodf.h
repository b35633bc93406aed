#ifndef LPENERGYODF_H
#define LPENERGYODF_H

// Energy with linear prediction: Glover, Lazzarini and Timoney, "Real-time
// detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "linearpredictionodf.h"

#include <vector>

// |energy - energy predicted from the last order energies|.
class LPEnergyODF : public LinearPredictionODF
{
public:
    LPEnergyODF();
    ~LPEnergyODF() override;

    double process_frame(int size, double* frame) override;
    void init() override;
    void destroy() override;

private:
    std::vector<double> m_history;
};

#endif // LPENERGYODF_H
