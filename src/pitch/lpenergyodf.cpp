/*
 * Scores a frame by how far its summed squared samples depart from the energy predicted from the
 * previous order frames' energies.
 */
#include "lpenergyodf.h"

#include <cstddef>

LPEnergyODF::LPEnergyODF()
{
    init();
}

LPEnergyODF::~LPEnergyODF() = default;

void LPEnergyODF::init()
{
    m_history.assign(static_cast<std::size_t>(m_order), 0.0);
}

void LPEnergyODF::destroy()
{
    m_history.clear();
}

double LPEnergyODF::process_frame(int size, double* frame)
{
    if (!check_frame_size(size))
        return 0.0;
    double energy = 0.0;
    for (int i = 0; i < m_frameSize; ++i)
        energy += frame[i] * frame[i];
    return predictAndPush(m_history.data(), energy);
}
