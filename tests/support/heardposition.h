#ifndef HEARDPOSITION_H
#define HEARDPOSITION_H

// The student's ear for tests on a JACK server, worked out from what JACK says
// rather than from the stream's reported latencies: laid over a whole time
// line, it notes for every callback the input-clock time of the buffer's first
// frame and the start of JACK's process cycle. JACK's capture port latency
// says how long before the cycle began that frame was captured, and a frame
// captured carries the position heard when it was made, so what is heard now
// is that time plus the port latency plus the frames since the cycle began
// (by JACK's own frame clock), at most one period. It can also stall the
// callback once, where the time line reaches a chosen position.
//
// JACK's frame clock is a filtered estimate: when the server's own cycle runs
// late (an xrun of its driver, as a loaded machine causes) it is off by up to
// a period for about a second, and so is this ear. The ear counts such xruns,
// told apart from a late client by the driver's delay that JACK reports with
// them, so that a test can take again what it heard meanwhile.

#include "audiosequencerinputlistener.h"
#include "jackdummyserver.h"

#include <jack/jack.h>
#include <jack/statistics.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

class HeardPosition : public AudioSequencerInputListener
{
public:
    HeardPosition() = default;
    HeardPosition(const HeardPosition&) = delete;
    HeardPosition& operator=(const HeardPosition&) = delete;
    ~HeardPosition() override
    {
        if (mp_client != nullptr)
            jack_client_close(mp_client);
    }

    // Joins the server of JACK_DEFAULT_SERVER as a client of its own and reads
    // the latency of the capture port the stream listens to ("system:capture_1"
    // for the "system" device). False, with the reason, when it cannot.
    bool open(const char* capturePort, QString* reason)
    {
        mp_client = jack_client_open(jackClientName("heard-position").constData(), JackNoStartServer, nullptr);
        if (mp_client == nullptr) {
            *reason = QStringLiteral("no JACK server to ask for the capture latency");
            return false;
        }
        jack_port_t* port = jack_port_by_name(mp_client, capturePort);
        if (port == nullptr) {
            *reason = QStringLiteral("no JACK port %1").arg(QString::fromLatin1(capturePort));
            return false;
        }
        jack_latency_range_t range;
        jack_port_get_latency_range(port, JackCaptureLatency, &range);
        m_captureLatency = range.max;
        m_period = jack_get_buffer_size(mp_client);
        m_rate = jack_get_sample_rate(mp_client);
        if (m_period == 0 || m_rate == 0) {
            *reason = QStringLiteral("the JACK server gave no period or rate");
            return false;
        }
        m_driverDelay.store(jack_get_xrun_delayed_usecs(mp_client));
        if (jack_set_xrun_callback(mp_client, &HeardPosition::xrun, this) != 0 || jack_activate(mp_client) != 0) {
            *reason = QStringLiteral("the ear's JACK client could not be told of xruns");
            return false;
        }
        return true;
    }

    // Cycles the server's driver ran late since the ear joined the server.
    int serverXruns() const { return m_serverXruns.load(); }

    jack_nframes_t captureLatency() const { return m_captureLatency; }
    jack_nframes_t period() const { return m_period; }

    void newSample(double time, short) override
    {
        if (time == m_lastTime)
            return;
        m_lastTime = time;
        const jack_nframes_t cycleStart = jack_last_frame_time(mp_client);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_time = time;
            m_cycleStart = cycleStart;
            m_valid = true;
        }
        const double stallAt = m_stallAt.load();
        if (stallAt >= 0.0 && time >= stallAt) {
            m_stallAt.store(-1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    // The next callback at or after position sleeps for 30 ms.
    void stallAt(double position) { m_stallAt.store(position); }

    // Past one period the callback is late and the sound stalls with it.
    bool heard(double* position) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_valid)
            return false;
        // JACK's frame clock is an estimate that may lag the cycle's start a
        // little after a stall; the counters wrap.
        const qint64 since = static_cast<qint32>(jack_frame_time(mp_client) - m_cycleStart);
        const qint64 clamped = std::max<qint64>(0, std::min<qint64>(since, m_period));
        *position = m_time + double(m_captureLatency + clamped) / double(m_rate);
        return true;
    }

    // A student tapping on what it hears: once the position heard reaches each
    // of `count` times, `spacing` apart from `first`, it calls tap() between
    // two readings of the position heard, returned as the pair (before, after).
    // Stops, with the taps made so far, once cancel is set.
    template <typename Tap>
    std::vector<std::pair<double, double>> tapWhenHeard(double first, double spacing, int count,
                                                        const std::atomic<bool>& cancel, Tap tap) const
    {
        std::vector<std::pair<double, double>> taps;
        for (int i = 0; i < count; ++i) {
            double position = 0.0;
            while (!(heard(&position) && position >= first + i * spacing)) {
                if (cancel.load())
                    return taps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            double before = 0.0;
            double after = 0.0;
            heard(&before);
            tap();
            heard(&after);
            taps.emplace_back(before, after);
        }
        return taps;
    }

private:
    // A late client's xrun leaves the driver's reported delay as it was.
    static int xrun(void* arg)
    {
        auto* self = static_cast<HeardPosition*>(arg);
        const float delay = jack_get_xrun_delayed_usecs(self->mp_client);
        if (delay != self->m_driverDelay.load()) {
            self->m_driverDelay.store(delay);
            ++self->m_serverXruns;
        }
        return 0;
    }

    jack_client_t* mp_client = nullptr;
    std::atomic<float> m_driverDelay{0.0f};
    std::atomic<int> m_serverXruns{0};
    jack_nframes_t m_captureLatency = 0;
    jack_nframes_t m_period = 0;
    jack_nframes_t m_rate = 0;

    mutable std::mutex m_mutex;
    double m_time = 0.0;
    jack_nframes_t m_cycleStart = 0;
    bool m_valid = false;
    // Callback thread only.
    double m_lastTime = -1e9;
    std::atomic<double> m_stallAt{-1.0};
};

} // namespace TestSupport

#endif // HEARDPOSITION_H
