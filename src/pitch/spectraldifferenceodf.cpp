/*
 * Sums, over all bins, how far each bin's magnitude moved since the previous frame. The stored
 * magnitudes carry over between calls and start at zero after construction, a resize or a reset,
 * so the first frame scores its whole magnitude.
 */
#include "spectraldifferenceodf.h"

#include <cmath>

SpectralDifferenceODF::SpectralDifferenceODF()
{
    reset();
}

SpectralDifferenceODF::~SpectralDifferenceODF() = default;

void SpectralDifferenceODF::set_frame_size(int value)
{
    if (value < 1)
        return;
    m_frameSize = value;
    reset();
}

void SpectralDifferenceODF::reset()
{
    mp_spectrum = std::make_unique<FrameSpectrum>(m_frameSize);
    m_previousMagnitudes.assign(static_cast<size_t>(mp_spectrum->binCount()), 0.0);
}

double SpectralDifferenceODF::process_frame(int size, double* frame)
{
    // A frame whose size check_frame_size refuses scores 0 and leaves the stored magnitudes
    // untouched.
    if (!check_frame_size(size))
        return 0.0;
    mp_spectrum->analyse(frame);
    double value = 0.0;
    for (int k = 0; k < mp_spectrum->binCount(); ++k) {
        const double magnitude = std::abs(mp_spectrum->bin(k));
        double& previous = m_previousMagnitudes[static_cast<size_t>(k)];
        value += std::fabs(previous - magnitude);
        previous = magnitude;
    }
    return value;
}
