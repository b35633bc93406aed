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

    // What the microphone captures at each frame of the time line; silence
    // unless set.
    void setInput(std::function<short(qint64 frame)> input) { m_inputAt = std::move(input); }

    // Runs buffers until the clock reaches t or the time line stops.
    void runUntil(double t)
    {
        while (m_now < t && m_sequencer.isPlaying())
            step();
    }

    void runToEnd() { runUntil(1e9); }

    void step()
    {
        process();
        deliver();
    }

    // One buffer without handing anything to the main thread: the audio
    // going on while the main thread is busy elsewhere.
    void process()
    {
        const bool begun = m_calls >= AudioSequencer::kWarmUpCalls;
        for (unsigned long i = 0; i < kFrames; ++i)
            m_input[i] = begun && m_inputAt ? m_inputAt(m_frame + qint64(i)) : short(0);
        m_sequencer.processBuffer(m_input.data(), m_output.data(), kFrames, m_timing);
        if (begun)
            m_frame += qint64(kFrames);
        if (++m_calls > AudioSequencer::kWarmUpCalls)
            m_now = double(m_calls - AudioSequencer::kWarmUpCalls) * kFrames / kRate;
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
    qint64 m_frame = 0;
    std::function<short(qint64)> m_inputAt;
};

} // namespace EngineTest

#endif // TIMELINEDRIVER_H
