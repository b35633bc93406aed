#ifndef SPECTRALDIFFERENCEODF_H
#define SPECTRALDIFFERENCEODF_H

// Spectral difference: Bello et al., "A tutorial on onset detection in music signals" (2005).

#include "framespectrum.h"
#include "onsetdetectionfunction.h"

#include <memory>
#include <vector>

// The summed change of the bins' magnitudes from the previous frame.
class SpectralDifferenceODF : public OnsetDetectionFunction
{
public:
    SpectralDifferenceODF();
    ~SpectralDifferenceODF() override;

    // Rebuilds the spectrum and forgets the previous frame.
    void set_frame_size(int value) override;
    double process_frame(int size, double* frame) override;
    void reset();

private:
    std::unique_ptr<FrameSpectrum> mp_spectrum;
    std::vector<double> m_previousMagnitudes;
};

#endif // SPECTRALDIFFERENCEODF_H
