#ifndef FRAMESPECTRUM_H
#define FRAMESPECTRUM_H

#include "realfft.h"

#include <complex>
#include <vector>

// The Hann-windowed spectrum of one frame, for the spectral detection functions.
class FrameSpectrum
{
public:
    explicit FrameSpectrum(int frameSize);

    int frameSize() const { return m_fft.size(); }
    int binCount() const { return m_fft.binCount(); }
    // Windows a copy of frameSize() samples and transforms it.
    void analyse(const double* frame);
    const std::complex<double>& bin(int k) const { return m_bins[static_cast<size_t>(k)]; }

private:
    RealFft m_fft;
    std::vector<double> m_window;
    std::vector<double> m_input;
    std::vector<std::complex<double>> m_bins;
};

#endif // FRAMESPECTRUM_H
