#ifndef REALFFT_H
#define REALFFT_H

// Discrete Fourier transform of a real frame in double precision, on the
// header-only template of KISS FFT (Borgerding, "KISS FFT", 2003-2010).

#include <complex>
#include <memory>
#include <vector>

template <typename T>
class kissfft;

// Forward transform of size real samples into size / 2 + 1 bins (no scaling).
class RealFft
{
public:
    explicit RealFft(int size);
    ~RealFft();

    int size() const { return m_size; }
    int binCount() const { return m_size / 2 + 1; }
    // in: size samples; out: binCount() values.
    void transform(const double* in, std::complex<double>* out);

private:
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int m_size;
    // Even sizes of 4 or more take the packed real transform of half the size;
    // other sizes the complex transform of the whole frame.
    std::unique_ptr<kissfft<double>> mp_fft;
    std::vector<std::complex<double>> m_complexIn;
    std::vector<std::complex<double>> m_complexOut;
};

#endif // REALFFT_H
