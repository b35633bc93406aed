/*
 * Base for onset detection functions, holding the sampling rate, frame and hop sizes and an
 * optional window. process slides a frame along the signal one hop at a time, asks the virtual
 * process_frame for each frame's value, and then scales all values so the largest is 1. Subclasses
 * override process_frame and call check_frame_size first, which adopts a mismatched size instead
 * of refusing it.
 */
#include "onsetdetectionfunction.h"

#include "modalexception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

void hann_window(int n, double* values)
{
    if (n == 1)
        return; // 0.5 (1 - cos(0 / 0)) would be NaN; a one-sample window passes its sample
    for (int i = 0; i < n; ++i)
        values[i] *= 0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1)));
}

OnsetDetectionFunction::OnsetDetectionFunction()
    : m_samplingRate(44100)
    , m_frameSize(512)
    , m_hopSize(256)
    , mp_window(nullptr)
{
}

OnsetDetectionFunction::~OnsetDetectionFunction()
{
    delete[] mp_window;
}

void OnsetDetectionFunction::window_frame(double* frame)
{
    // The constructor leaves mp_window null, so frames pass through unchanged until a window is
    // allocated.
    if (!mp_window)
        return;
    for (int i = 0; i < m_frameSize; ++i)
        frame[i] *= mp_window[i];
}

int OnsetDetectionFunction::get_sampling_rate()
{
    return m_samplingRate;
}

int OnsetDetectionFunction::get_frame_size()
{
    return m_frameSize;
}

int OnsetDetectionFunction::get_hop_size()
{
    return m_hopSize;
}

void OnsetDetectionFunction::set_sampling_rate(int value)
{
    m_samplingRate = value;
}

void OnsetDetectionFunction::set_frame_size(int value)
{
    if (value >= 1)
        m_frameSize = value;
}

void OnsetDetectionFunction::set_hop_size(int value)
{
    if (value >= 1)
        m_hopSize = value;
}

bool OnsetDetectionFunction::check_frame_size(int size)
{
    if (size < 1)
        return false;
    // The size is adopted through the virtual set_frame_size, so a subclass that rebuilds its
    // analysis on a new size follows along.
    if (size != m_frameSize) {
        printf("Warning: size of signal passed to process_frame (%d) does not match frame_size (%d), "
               "updating frame size.\n",
               size, m_frameSize);
        set_frame_size(size);
    }
    return true;
}

double OnsetDetectionFunction::process_frame(int size, double*)
{
    check_frame_size(size);
    return 0.0;
}

void OnsetDetectionFunction::process(int signalSize, double* signal, int odfSize, double* odf)
{
    const int frameSize = m_frameSize;
    const int hop = m_hopSize;
    // Example: 1024 samples, frame 512, hop 256 give (1024 - 512) / 256 + 1 = 3 frames, starting
    // at 0, 256 and 512; a signal shorter than one frame gives 0 frames and leaves odf untouched.
    const long frames = signalSize >= frameSize ? (signalSize - frameSize) / hop + 1 : 0;
    if (frames > odfSize)
        throw modal::Exception("odf array has " + std::to_string(odfSize) + " places for " + std::to_string(frames)
                               + " frames");

    for (long i = 0; i < frames; ++i)
        odf[i] = process_frame(frameSize, signal + i * hop);
    // largest starts at 0, so scaling happens only for a positive maximum; values 2, 4, 1 become
    // 0.5, 1, 0.25.
    double largest = 0.0;
    for (long i = 0; i < frames; ++i)
        largest = std::max(largest, odf[i]);
    if (largest != 0.0) {
        for (long i = 0; i < frames; ++i)
            odf[i] /= largest;
    }
}
