#ifndef LPCOMPLEXODF_H
#define LPCOMPLEXODF_H

// Complex domain with linear prediction: Glover, Lazzarini and Timoney,
// "Real-time detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "framespectrum.h"
#include "linearpredictionodf.h"

#include <complex>
#include <memory>
#include <vector>

// Per bin, the size of the change of the bin's complex value from the previous
// frame against its prediction from the last order such changes, summed.
class LPComplexODF : public LinearPredictionODF
{
public:
    LPComplexODF();
    ~LPComplexODF() override;

    void set_frame_size(int value) override;
    double process_frame(int size, double* frame) override;
    void init() override;
    void destroy() override;

private:
    std::unique_ptr<FrameSpectrum> mp_spectrum;
    std::vector<std::complex<double>> m_previousBins;
    std::vector<double> m_histories; // order values per bin
};

#endif // LPCOMPLEXODF_H
