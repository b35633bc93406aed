#ifndef LPSPECTRALDIFFERENCEODF_H
#define LPSPECTRALDIFFERENCEODF_H

// Spectral difference with linear prediction: Glover, Lazzarini and Timoney,
// "Real-time detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "framespectrum.h"
#include "linearpredictionodf.h"

#include <memory>
#include <vector>

// Per bin |magnitude - magnitude predicted from the bin's last order magnitudes|, summed.
class LPSpectralDifferenceODF : public LinearPredictionODF
{
public:
    LPSpectralDifferenceODF();
    ~LPSpectralDifferenceODF() override;

    void set_frame_size(int value) override;
    double process_frame(int size, double* frame) override;
    void init() override;
    void destroy() override;

private:
    std::unique_ptr<FrameSpectrum> mp_spectrum;
    std::vector<double> m_histories; // order values per bin
};

#endif // LPSPECTRALDIFFERENCEODF_H
