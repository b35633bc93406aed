/*
 * Wraps KISS FFT to produce the half-spectrum of a real frame. Even sizes of four or more use the
 * packed real transform of half the length. Other sizes copy the frame into complex buffers, run
 * the full complex transform and keep only the first binCount() bins.
 */
#include "realfft.h"

#include <kissfft/kissfft.hh>

#include <algorithm>

namespace {
bool usesPackedTransform(int size)
{
    return size >= 4 && size % 2 == 0;
}
} // namespace

RealFft::RealFft(int size)
    : m_size(std::max(1, size))
{
    if (usesPackedTransform(m_size)) {
        mp_fft = std::make_unique<kissfft<double>>(static_cast<std::size_t>(m_size / 2), false);
    } else {
        mp_fft = std::make_unique<kissfft<double>>(static_cast<std::size_t>(m_size), false);
        m_complexIn.resize(static_cast<size_t>(m_size));
        m_complexOut.resize(static_cast<size_t>(m_size));
    }
}

RealFft::~RealFft() = default;

void RealFft::transform(const double* in, std::complex<double>* out)
{
    if (usesPackedTransform(m_size)) {
        mp_fft->transform_real(in, out);
        // The packed transform carries the Nyquist bin's real part in bin 0's imaginary part.
        const double nyquist = out[0].imag();
        // For real input, both bin 0 and the Nyquist bin are purely real. out must hold binCount()
        // entries, and index m_size / 2 is the last of them.
        out[0] = std::complex<double>(out[0].real(), 0.0);
        out[m_size / 2] = std::complex<double>(nyquist, 0.0);
        return;
    }
    for (int i = 0; i < m_size; ++i)
        m_complexIn[static_cast<size_t>(i)] = std::complex<double>(in[i], 0.0);
    mp_fft->transform(m_complexIn.data(), m_complexOut.data());
    std::copy(m_complexOut.begin(), m_complexOut.begin() + binCount(), out);
}
