/*
 * Multiplies a frame by a Hann window built once in the constructor, then hands it to RealFft,
 * whose complex bins the spectral detection functions read.
 */
#include "framespectrum.h"

#include "onsetdetectionfunction.h"

FrameSpectrum::FrameSpectrum(int frameSize)
    : m_fft(frameSize)
    , m_window(static_cast<size_t>(m_fft.size()), 1.0)
    , m_input(static_cast<size_t>(m_fft.size()))
    , m_bins(static_cast<size_t>(m_fft.binCount()))
{
    hann_window(m_fft.size(), m_window.data());
}

void FrameSpectrum::analyse(const double* frame)
{
    for (size_t i = 0; i < m_input.size(); ++i)
        m_input[i] = frame[i] * m_window[i];
    m_fft.transform(m_input.data(), m_bins.data());
}
