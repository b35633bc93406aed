/*
 * Turns captured samples into levels on the audio thread and hands them to the main thread through
 * a lock-free ring. newSample() averages each block of samples and writes the level; poll() drains
 * what was written and emits each level.
 */
#include "inputlevelmeter.h"

#include <cstdlib>

InputLevelMeter::InputLevelMeter(QObject* parent)
    : CalibrationInputListener(parent)
{
}

InputLevelMeter::~InputLevelMeter()
{
    sequencer().stop();
}

void InputLevelMeter::newSample(double, short sample)
{
    m_sum += std::abs(int(sample)) / 32767.0;
    if (++m_count < kSamplesPerLevel)
        return;
    const double level = m_sum / kSamplesPerLevel;
    m_sum = 0.0;
    m_count = 0;
    const unsigned written = m_written.load(std::memory_order_relaxed);
    // The counters run freely as unsigned values, so their difference stays right across
    // wraparound. When 1024 levels are waiting, the new one is dropped.
    if (written - m_read.load(std::memory_order_acquire) >= unsigned(kRingSize))
        return;
    m_ring[written % kRingSize] = level;
    m_written.store(written + 1, std::memory_order_release);
}

void InputLevelMeter::poll()
{
    const unsigned written = m_written.load(std::memory_order_acquire);
    unsigned read = m_read.load(std::memory_order_relaxed);
    while (read != written) {
        const double level = m_ring[read % kRingSize];
        m_read.store(++read, std::memory_order_release);
        emit newInputLevel(level);
    }
}
