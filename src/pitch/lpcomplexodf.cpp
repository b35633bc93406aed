/*
 * Sums, over the bins of each frame's spectrum, how far the size of each bin's complex change
 * since the previous frame departs from its linear prediction. The constructor and set_frame_size
 * both build the spectrum and the per-bin state through init, so the buffers always match the
 * current bin count.
 */
#include "lpcomplexodf.h"

LPComplexODF::LPComplexODF()
{
    init();
}

LPComplexODF::~LPComplexODF() = default;

void LPComplexODF::set_frame_size(int value)
{
    if (value < 1)
        return;
    destroy();
    m_frameSize = value;
    init();
}

void LPComplexODF::init()
{
    mp_spectrum = std::make_unique<FrameSpectrum>(m_frameSize);
    const size_t bins = static_cast<size_t>(mp_spectrum->binCount());
    m_previousBins.assign(bins, std::complex<double>());
    // Bin k owns the slice of order values starting at k * order, which predictAndPush reads and
    // shifts.
    m_histories.assign(bins * static_cast<size_t>(m_order), 0.0);
}

void LPComplexODF::destroy()
{
    mp_spectrum.reset();
    m_previousBins.clear();
    m_histories.clear();
}

double LPComplexODF::process_frame(int size, double* frame)
{
    if (!check_frame_size(size))
        return 0.0;
    mp_spectrum->analyse(frame);
    double value = 0.0;
    for (int k = 0; k < mp_spectrum->binCount(); ++k) {
        const std::complex<double>& bin = mp_spectrum->bin(k);
        std::complex<double>& previous = m_previousBins[static_cast<size_t>(k)];
        const double change = std::abs(bin - previous);
        // The bin is stored only after its change is taken, so the first frame measures against
        // zero.
        previous = bin;
        value += predictAndPush(m_histories.data() + static_cast<size_t>(k) * m_order, change);
    }
    return value;
}
