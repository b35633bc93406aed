/*
 * Tracks the largest sample magnitude heard since the last clear. The audio thread raises an
 * atomic peak in newSample, while main-thread callers read it, scale it to full scale, or log each
 * new maximum from poll.
 */
#include "pitchcalibrationlistener.h"

#include "debugging.h"

#include <cstdlib>

namespace {
const char* const kModule = "qz-calibrator";
}

PitchCalibrationListener::PitchCalibrationListener(QObject* parent)
    : CalibrationInputListener(parent)
{
}

PitchCalibrationListener::~PitchCalibrationListener()
{
    sequencer().stop();
}

void PitchCalibrationListener::newSample(double, short sample)
{
    // -32768 counts as 32768: the peak is an int, not a short.
    const int magnitude = std::abs(int(sample));
    if (magnitude > m_peak.load(std::memory_order_relaxed))
        m_peak.store(magnitude, std::memory_order_relaxed);
}

void PitchCalibrationListener::clearPeak()
{
    m_peak.store(0, std::memory_order_relaxed);
    // The logged maximum is reset along with the peak, so that the first poll after a clear logs
    // again.
    m_loggedPeak = 0;
}

double PitchCalibrationListener::peakAmplitude() const
{
    // Dividing by 32768 maps the peak onto 0..1: a peak of 16384 gives 0.5, and 32768 (from a
    // sample of -32768) gives exactly 1.0.
    return peak() / 32768.0;
}

void PitchCalibrationListener::poll()
{
    const int current = peak();
    if (current > m_loggedPeak) {
        DLOG(TraceLevel, kModule, "new max: %d\n", current);
        m_loggedPeak = current;
    }
}
