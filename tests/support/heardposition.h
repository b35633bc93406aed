#ifndef HEARDPOSITION_H
#define HEARDPOSITION_H

// The student's ear for tests on a real device: laid over a whole time line,
// it keeps for the last callback when its first frame arrived and which
// input-clock time it carried, and from that works out what is heard now:
// that time plus the input latency, moved on by the time since, at most one
// buffer. It can also stall the callback once, where the time line reaches a
// chosen position.

#include "audiosequencerinputlistener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace TestSupport {

class HeardPosition : public AudioSequencerInputListener
{
public:
    static double steadySeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void newSample(double time, short) override
    {
        if (time != m_lastTime) {
            const double now = steadySeconds();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_callTime = now;
                m_time = time;
                m_span = (m_samples > 0 ? m_samples : 512) / 44100.0;
                m_valid = true;
            }
            m_lastTime = time;
            m_samples = 0;
            const double stallAt = m_stallAt.load();
            if (stallAt >= 0.0 && time >= stallAt) {
                m_stallAt.store(-1.0);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        }
        ++m_samples;
    }

    // The next callback at or after position sleeps for 30 ms.
    void stallAt(double position) { m_stallAt.store(position); }

    bool heard(double inputLatency, double* position) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_valid)
            return false;
        *position = m_time + inputLatency + std::min(steadySeconds() - m_callTime, m_span);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    double m_callTime = 0.0;
    double m_time = 0.0;
    double m_span = 0.0;
    bool m_valid = false;
    // Callback thread only.
    double m_lastTime = -1e9;
    long m_samples = 0;
    std::atomic<double> m_stallAt{-1.0};
};

} // namespace TestSupport

#endif // HEARDPOSITION_H
