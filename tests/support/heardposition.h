#ifndef HEARDPOSITION_H
#define HEARDPOSITION_H

// The student's ear for tests on a JACK server, worked out from what JACK says
// rather than from the stream's reported latencies: laid over a whole time
// line, it notes for every callback the input-clock time of the buffer's first
// frame and the process cycle it belongs to. JACK's capture port latency says
// how long before the cycle began that frame was captured, and a frame
// captured carries the position heard when it was made, so what is heard now
// is that time plus the port latency plus the time since the cycle began, at
// most one period. It can also stall the callback once, where the time line
// reaches a chosen position.
//
// When the cycle began is read off the first callback run in it, the ear's
// own process callback or the stream's, by the monotonic clock, not from
// JACK's frame clock: that is a filtered estimate, which a server cycle run
// late (an xrun of its driver, frequent on a virtual machine) leaves off by
// up to a period for about a second. The ear notes the cycles that began
// late, by the xruns the driver reports (told apart from a late client by
// the delay that JACK reports with them) and by the time since the cycle
// before, so that a test leaves out what was heard around them.

#include "audiosequencerinputlistener.h"
#include "jackdummyserver.h"

#include <jack/jack.h>
#include <jack/statistics.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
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
        // Noted from the callbacks, the stream's among them: room made here.
        m_stalls.reserve(kMostStalls);
        if (jack_set_xrun_callback(mp_client, &HeardPosition::xrun, this) != 0
            || jack_set_process_callback(mp_client, &HeardPosition::cycle, this) != 0 || jack_activate(mp_client) != 0) {
            *reason = QStringLiteral("the ear's JACK client could not follow the server's cycles");
            return false;
        }
        return true;
    }

    using Clock = std::chrono::steady_clock;

    // Whether what was heard at `when` cannot be told: the driver ran a
    // cycle over a millisecond late (an xrun) from a quarter of a second
    // after `when` to a second and the delay before it, as the stream's clock
    // follows JACK's filtered frame clock, which takes about a second to
    // settle; or a cycle began over a millisecond late without an xrun, and
    // `when` fell in the wait for it or just after. A virtual machine's timer
    // makes the dummy driver report many xruns of some microseconds, which
    // leave the sound as it was.
    bool stalledNear(Clock::time_point when) const
    {
        std::lock_guard<std::mutex> lock(m_xrunMutex);
        return std::any_of(m_stalls.begin(), m_stalls.end(), [&](const Stall& stall) {
            const double after = std::chrono::duration<double>(when - stall.at).count();
            const double delay = stall.usecs / 1e6;
            if (delay <= kStall)
                return false;
            return stall.xrun ? after > -0.25 && after < kSettling + delay
                              : after > -delay - 0.005 && after < 0.05;
        });
    }
    // How late each late cycle since the ear joined the server began, in
    // milliseconds (x: an xrun the driver reported), for the log; with a
    // reference, also when (in seconds from it).
    QString serverXrunDelays(Clock::time_point reference = {}) const
    {
        std::lock_guard<std::mutex> lock(m_xrunMutex);
        QStringList delays;
        for (const Stall& stall : m_stalls) {
            QString delay = QString::number(stall.usecs / 1000.0, 'f', 2) + (stall.xrun ? QStringLiteral("x") : QString());
            if (reference != Clock::time_point())
                delay += QStringLiteral("@%1").arg(std::chrono::duration<double>(stall.at - reference).count(), 0,
                                                   'f', 3);
            delays << delay;
        }
        return delays.join(QLatin1Char(' '));
    }

    jack_nframes_t captureLatency() const { return m_captureLatency; }
    jack_nframes_t period() const { return m_period; }

    void newSample(double time, short) override
    {
        if (time == m_lastTime)
            return;
        m_lastTime = time;
        const Clock::time_point now = Clock::now();
        const jack_nframes_t cycleStart = jack_last_frame_time(mp_client);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_time = time;
            m_cycleStart = cycleStart;
            m_valid = true;
            ranAt(cycleStart, now);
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
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_valid)
            return false;
        // The ear's own callback may not have run yet in this cycle, nor the
        // stream's: then the cycle has only just begun.
        double since = 0.0;
        for (const Cycle& cycle : m_cycles) {
            if (cycle.valid && cycle.frame == m_cycleStart)
                since = std::chrono::duration<double>(now - cycle.began).count();
        }
        const double periodSeconds = double(m_period) / double(m_rate);
        *position = m_time + double(m_captureLatency) / double(m_rate) + std::max(0.0, std::min(since, periodSeconds));
        return true;
    }

    // A tap, between two readings of the position heard, and when it was made.
    struct Tap
    {
        double before = 0.0;
        double after = 0.0;
        Clock::time_point at;
    };

    // A student tapping on what it hears: once the position heard reaches each
    // of `count` times, `spacing` apart from `first`, it calls tap(). Stops,
    // with the taps made so far, once cancel is set.
    template <typename TapKey>
    std::vector<Tap> tapWhenHeard(double first, double spacing, int count, const std::atomic<bool>& cancel,
                                  TapKey tap) const
    {
        std::vector<Tap> taps;
        for (int i = 0; i < count; ++i) {
            double position = 0.0;
            while (!(heard(&position) && position >= first + i * spacing)) {
                if (cancel.load())
                    return taps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            taps.push_back(tapNow(tap));
        }
        return taps;
    }

    // Calls tap() between two readings of the position heard.
    template <typename TapKey>
    Tap tapNow(TapKey tap) const
    {
        Tap made;
        heard(&made.before);
        made.at = Clock::now();
        tap();
        heard(&made.after);
        return made;
    }

private:
    // Later than this, in seconds, a cycle stalls the sound.
    static constexpr double kStall = 0.001;
    // How long after a stall what was heard is not judged.
    static constexpr double kSettling = 1.0;
    static constexpr size_t kMostStalls = 100000;

    struct Stall
    {
        Clock::time_point at;
        float usecs;
        bool xrun; // reported by the driver, or a cycle seen to begin late
    };
    struct Cycle
    {
        jack_nframes_t frame = 0;
        Clock::time_point began;
        bool valid = false;
    };

    // A callback of the cycle that began with `frame` ran at `time`: the
    // cycle began no later. Under m_mutex. A cycle that began over a
    // millisecond more than a period after the one before held the sound up
    // as a late cycle of the driver does, without an xrun when it still
    // ended in time.
    void ranAt(jack_nframes_t frame, Clock::time_point time)
    {
        Cycle& last = m_cycles[m_lastCycle];
        if (last.valid && last.frame == frame) {
            last.began = std::min(last.began, time);
            return;
        }
        if (last.valid && frame - last.frame == m_period) {
            const double late = std::chrono::duration<double>(time - last.began).count()
                                - double(m_period) / double(m_rate);
            if (late > kStall)
                noteStall({time, float(late * 1e6), false});
        }
        m_lastCycle = (m_lastCycle + 1) % m_cycles.size();
        m_cycles[m_lastCycle] = {frame, time, true};
    }

    // Not past the room made for them: no allocation in a callback. A test
    // ends long before it fills.
    void noteStall(const Stall& stall)
    {
        std::lock_guard<std::mutex> lock(m_xrunMutex);
        if (m_stalls.size() < kMostStalls)
            m_stalls.push_back(stall);
    }

    static int cycle(jack_nframes_t, void* arg)
    {
        auto* self = static_cast<HeardPosition*>(arg);
        const Clock::time_point now = Clock::now();
        const jack_nframes_t frame = jack_last_frame_time(self->mp_client);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->ranAt(frame, now);
        return 0;
    }

    // A late client's xrun leaves the driver's reported delay as it was.
    static int xrun(void* arg)
    {
        auto* self = static_cast<HeardPosition*>(arg);
        const float delay = jack_get_xrun_delayed_usecs(self->mp_client);
        if (delay != self->m_driverDelay.load()) {
            self->m_driverDelay.store(delay);
            self->noteStall({Clock::now(), delay, true});
        }
        return 0;
    }

    jack_client_t* mp_client = nullptr;
    std::atomic<float> m_driverDelay{0.0f};
    mutable std::mutex m_xrunMutex;
    std::vector<Stall> m_stalls;
    jack_nframes_t m_captureLatency = 0;
    jack_nframes_t m_period = 0;
    jack_nframes_t m_rate = 0;

    mutable std::mutex m_mutex;
    double m_time = 0.0;
    jack_nframes_t m_cycleStart = 0;
    bool m_valid = false;
    // The last cycles, by the frame each began with.
    std::array<Cycle, 4> m_cycles{};
    size_t m_lastCycle = 0;
    // Callback thread only.
    double m_lastTime = -1e9;
    std::atomic<double> m_stallAt{-1.0};
};

} // namespace TestSupport

#endif // HEARDPOSITION_H
