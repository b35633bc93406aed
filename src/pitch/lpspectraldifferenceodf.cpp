/*
 * Sums, over the bins of each frame's spectrum, how far each magnitude departs from its prediction
 * from that bin's last order magnitudes, each bin keeping its own history.
 */
#include "lpspectraldifferenceodf.h"

LPSpectralDifferenceODF::LPSpectralDifferenceODF()
{
    init();
}

LPSpectralDifferenceODF::~LPSpectralDifferenceODF() = default;

void LPSpectralDifferenceODF::set_frame_size(int value)
{
    if (value < 1)
        return;
    // Everything is torn down and rebuilt, so the histories restart at zero for the new bin count;
    // a refused size keeps the old state.
    destroy();
    m_frameSize = value;
    init();
}

void LPSpectralDifferenceODF::init()
{
    mp_spectrum = std::make_unique<FrameSpectrum>(m_frameSize);
    m_histories.assign(static_cast<size_t>(mp_spectrum->binCount()) * static_cast<size_t>(m_order), 0.0);
}

void LPSpectralDifferenceODF::destroy()
{
    mp_spectrum.reset();
    m_histories.clear();
}

double LPSpectralDifferenceODF::process_frame(int size, double* frame)
{
    if (!check_frame_size(size))
        return 0.0;
    mp_spectrum->analyse(frame);
    double value = 0.0;
    for (int k = 0; k < mp_spectrum->binCount(); ++k)
        value += predictAndPush(m_histories.data() + static_cast<size_t>(k) * m_order, std::abs(mp_spectrum->bin(k)));
    return value;
}
