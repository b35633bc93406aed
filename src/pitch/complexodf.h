#ifndef COMPLEXODF_H
#define COMPLEXODF_H

// Complex domain: Duxbury et al., "Complex domain onset detection for musical signals" (2003).

#include "framespectrum.h"
#include "onsetdetectionfunction.h"

#include <memory>
#include <vector>

// The summed distance of every bin from the value predicted by the previous
// magnitude and the phase continued from the two frames before.
class ComplexODF : public OnsetDetectionFunction
{
public:
    ComplexODF();
    ~ComplexODF() override;

    // Rebuilds the spectrum and forgets the earlier frames.
    void set_frame_size(int value) override;
    double process_frame(int size, double* frame) override;
    void reset();

private:
    std::unique_ptr<FrameSpectrum> mp_spectrum;
    std::vector<double> m_previousMagnitudes;
    std::vector<double> m_previousPhases;
    std::vector<double> m_olderPhases;
};

#endif // COMPLEXODF_H
