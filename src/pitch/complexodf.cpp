/*
 * Measures how much each frame's spectrum departs from a prediction built from the frames before
 * it, as an onset detection value. Every bin keeps its last magnitude and its last two phases
 * between calls, so frames must arrive in order. reset and set_frame_size clear that history.
 */
#include "complexodf.h"

#include <cmath>

ComplexODF::ComplexODF()
{
    reset();
}

ComplexODF::~ComplexODF() = default;

void ComplexODF::set_frame_size(int value)
{
    if (value < 1)
        return;
    m_frameSize = value;
    reset();
}

void ComplexODF::reset()
{
    // After a reset the prediction is zero, so the first frame's value is the sum of its bin
    // magnitudes.
    mp_spectrum = std::make_unique<FrameSpectrum>(m_frameSize);
    const size_t bins = static_cast<size_t>(mp_spectrum->binCount());
    m_previousMagnitudes.assign(bins, 0.0);
    m_previousPhases.assign(bins, 0.0);
    m_olderPhases.assign(bins, 0.0);
}

double ComplexODF::process_frame(int size, double* frame)
{
    // A frame of the wrong size returns 0 and leaves the history untouched.
    if (!check_frame_size(size))
        return 0.0;
    mp_spectrum->analyse(frame);
    double value = 0.0;
    for (int k = 0; k < mp_spectrum->binCount(); ++k) {
        const size_t i = static_cast<size_t>(k);
        const std::complex<double>& bin = mp_spectrum->bin(k);
        // The phase is continued linearly: the last phase plus its last step.
        const double predictedPhase = 2.0 * m_previousPhases[i] - m_olderPhases[i];
        value += std::abs(bin - std::polar(m_previousMagnitudes[i], predictedPhase));
        // The older phase must take the previous one before that is overwritten.
        m_olderPhases[i] = m_previousPhases[i];
        m_previousPhases[i] = std::arg(bin);
        m_previousMagnitudes[i] = std::abs(bin);
    }
    return value;
}
