#ifndef TIMELINEDRIVER_H
#define TIMELINEDRIVER_H

// Runs an engine's time line without a device: the sequencer's callback body
// is called buffer after buffer with no latency, and what it leaves for the
// main thread (markers, the end) is delivered after every buffer.

#include "audiosequencer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <vector>

namespace EngineTest {

class TimeLineDriver
{
public:
    static constexpr unsigned long kFrames = 512;
    static constexpr double kRate = 44100.0;

    explicit TimeLineDriver(AudioSequencer& sequencer)
        : m_sequencer(sequencer)
        , m_input(kFrames, 0)
        , m_output(kFrames, 0)
    {
        m_timing.sampleRate = kRate;
    }

    // The input clock at the end of the last buffer (seconds).
    double now() const { return m_now; }

    // Runs buffers until the clock reaches t or the time line stops.
    void runUntil(double t)
    {
        while (m_now < t && m_sequencer.isPlaying())
            step();
    }

    void runToEnd() { runUntil(1e9); }

    // What the microphone hears: fills one buffer whose first frame is at
    // that time-line frame (negative while the stream settles). Silence
    // without one.
    std::function<void(short* input, unsigned long frames, long long firstFrame)> feed;

    // Without delivery, what the buffer leaves waits for a later one (a busy
    // main thread).
    void step(bool deliverAfter = true)
    {
        if (feed)
            feed(m_input.data(), kFrames, (m_calls - AudioSequencer::kWarmUpCalls) * (long long)kFrames);
        m_sequencer.processBuffer(m_input.data(), m_output.data(), kFrames, m_timing);
        if (++m_calls > AudioSequencer::kWarmUpCalls)
            m_now = double(m_calls - AudioSequencer::kWarmUpCalls) * kFrames / kRate;
        if (deliverAfter)
            deliver();
    }

    void deliver()
    {
        QMetaObject::invokeMethod(&m_sequencer, "dispatchCallbackEvents", Qt::DirectConnection);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private:
    AudioSequencer& m_sequencer;
    AudioSequencer::StreamTiming m_timing;
    std::vector<short> m_input;
    std::vector<short> m_output;
    long m_calls = 0;
    double m_now = 0.0;
};

} // namespace EngineTest

#endif // TIMELINEDRIVER_H
