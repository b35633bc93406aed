/*
 * Wraps the MQ peak finder and tracker. The constructor sets its parameters from the frame size
 * and builds it, and a new frame size rebuilds it. Each frame's value is the sum of get_distance
 * over the tracked peaks, which subclasses define.
 */
#include "peakodf.h"

PeakODF::PeakODF()
    : mp_parameters(new MQParameters())
{
    mp_parameters->frameSize = m_frameSize;
    mp_parameters->maxPeaks = 20;
    mp_parameters->peakThreshold = 0.1;
    mp_parameters->matchingInterval = 200.0;
    init_mq(mp_parameters);
}

PeakODF::~PeakODF()
{
    destroy_mq(mp_parameters);
    delete mp_parameters;
}

void PeakODF::set_frame_size(int value)
{
    if (value < 1)
        return;
    m_frameSize = value;
    reinit();
}

void PeakODF::reinit()
{
    // The analysis is destroyed before frameSize changes and is rebuilt with the new size, which
    // also drops the tracked peaks.
    destroy_mq(mp_parameters);
    mp_parameters->frameSize = m_frameSize;
    init_mq(mp_parameters);
}

void PeakODF::reset()
{
    reset_mq(mp_parameters);
}

int PeakODF::get_max_peaks()
{
    return mp_parameters->maxPeaks;
}

void PeakODF::set_max_peaks(int value)
{
    mp_parameters->maxPeaks = value;
}

double PeakODF::max_odf_value()
{
    return 0.0;
}

double PeakODF::get_distance(Peak*, Peak*)
{
    return 0.0;
}

double PeakODF::process_frame(int size, double* frame)
{
    if (!check_frame_size(size))
        return 0.0;
    // Peaks are matched against those kept from the last call, so frames must arrive in order.
    PeakList* peaks = track_peaks(find_peaks(m_frameSize, frame, mp_parameters), mp_parameters);
    double value = 0.0;
    for (PeakList* node = peaks; node && node->peak; node = node->next)
        value += get_distance(node->peak, node->peak->previous);
    return value;
}
