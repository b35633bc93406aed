/*
 * Publishes the audio callback's time-line position through a sequence lock and lets any thread
 * extend it to the present. publish() and clear() both go through write(), which makes the counter
 * odd, stores the four relaxed atomic fields, then makes it even again. read() loops until one
 * even, unchanged count brackets its loads. positionAt() adds the time since the publication,
 * capped at one buffer.
 */
#include "audiotimelineclock.h"

#include <algorithm>
#include <chrono>
#include <thread>

AudioTimeLineClock::Nanoseconds AudioTimeLineClock::now()
{
    // steady_clock never runs backwards, so a difference between two of its readings does not turn
    // negative through clock adjustments.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void AudioTimeLineClock::publish(Nanoseconds callTime, double position, double span)
{
    write({callTime, position, span, true});
}

void AudioTimeLineClock::clear()
{
    write({0, 0.0, 0.0, false});
}

void AudioTimeLineClock::write(const Snapshot& snapshot)
{
    // Odd while the fields change; readers that saw an odd or changed count
    // read again.
    const quint64 sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    // A reader whose loads catch any new field value is then sure to see the odd count on its
    // second check.
    std::atomic_thread_fence(std::memory_order_release);
    m_callTime.store(snapshot.callTime, std::memory_order_relaxed);
    m_position.store(snapshot.position, std::memory_order_relaxed);
    m_span.store(snapshot.span, std::memory_order_relaxed);
    m_valid.store(snapshot.valid, std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

AudioTimeLineClock::Snapshot AudioTimeLineClock::read() const
{
    for (int attempt = 0;; ++attempt) {
        const quint64 before = m_sequence.load(std::memory_order_acquire);
        Snapshot snapshot;
        snapshot.callTime = m_callTime.load(std::memory_order_relaxed);
        snapshot.position = m_position.load(std::memory_order_relaxed);
        snapshot.span = m_span.load(std::memory_order_relaxed);
        snapshot.valid = m_valid.load(std::memory_order_relaxed);
        // Keeps the field loads ahead of the second count load, so a write that overlapped them
        // shows up as a changed count.
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && m_sequence.load(std::memory_order_relaxed) == before)
            return snapshot;
        // The writer is inside a publication, which takes nanoseconds.
        if (attempt > 64)
            std::this_thread::yield();
    }
}

bool AudioTimeLineClock::positionAt(Nanoseconds time, double* position) const
{
    const Snapshot snapshot = read();
    if (!snapshot.valid)
        return false;
    // Past one buffer the callback is late: the sound stalls with it.
    const double elapsed = std::min(double(time - snapshot.callTime) / 1e9, snapshot.span);
    if (position != nullptr)
        *position = snapshot.position + elapsed;
    return true;
}
