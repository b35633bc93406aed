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
// before, and the cycles whose start JACK's frame clock puts over a
// millisecond away from when they began: the stream's time stamps come from
// that clock, which an xrun's reset of the server leaves off for seconds. A
// test leaves out what was heard around them.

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
#include <cstdint>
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
    // `when` fell in the wait for it or just after; or JACK's frame clock put
    // the start of the cycle `when` fell in, or of the one before, over a
    // millisecond away from when it began. A virtual machine's timer makes
    // the dummy driver report many xruns of some microseconds: they leave the
    // sound as it was, but the server's reset of its clock at each can leave
    // that clock tens of milliseconds off for seconds.
    bool stalledNear(Clock::time_point when) const
    {
        std::lock_guard<std::mutex> lock(m_xrunMutex);
        return std::any_of(m_stalls.begin(), m_stalls.end(), [&](const Stall& stall) {
            const double after = std::chrono::duration<double>(when - stall.at).count();
            const double delay = std::fabs(stall.usecs) / 1e6;
            if (delay <= kStall)
                return false;
            switch (stall.kind) {
            case Stall::Xrun:
                return after > -0.25 && after < kSettling + delay;
            case Stall::Late:
                return after > -delay - 0.005 && after < 0.05;
            case Stall::ClockOff:
                break;
            }
            // Heard through that cycle's time stamps, or the one's before it.
            return after > -periodSeconds() - kStall && after < 2.0 * periodSeconds() + kStall;
        });
    }
    // How late each late cycle since the ear joined the server began, in
    // milliseconds (x: an xrun the driver reported; c: how much later it
    // began than JACK's frame clock says, the farthest of a run of such
    // cycles), for the log; with a reference, also when (in seconds from it,
    // from and to for a run).
    QString stallLog(Clock::time_point reference = {}) const
    {
        std::lock_guard<std::mutex> lock(m_xrunMutex);
        const auto seconds = [&](Clock::time_point at) {
            return QString::number(std::chrono::duration<double>(at - reference).count(), 'f', 3);
        };
        QStringList delays;
        for (size_t i = 0; i < m_stalls.size(); ++i) {
            static const char* const kinds[] = {"x", "", "c"};
            const Stall& stall = m_stalls[i];
            float usecs = stall.usecs;
            size_t last = i;
            while (stall.kind == Stall::ClockOff && last + 1 < m_stalls.size()
                   && m_stalls[last + 1].kind == Stall::ClockOff
                   && std::chrono::duration<double>(m_stalls[last + 1].at - m_stalls[last].at).count()
                          < 3.0 * periodSeconds()) {
                ++last;
                if (std::fabs(m_stalls[last].usecs) > std::fabs(usecs))
                    usecs = m_stalls[last].usecs;
            }
            QString delay = QString::number(usecs / 1000.0, 'f', 2) + QLatin1String(kinds[stall.kind]);
            if (reference != Clock::time_point()) {
                delay += QLatin1Char('@') + seconds(stall.at);
                if (last != i)
                    delay += QLatin1Char('-') + seconds(m_stalls[last].at);
            }
            delays << delay;
            i = last;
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
        const CycleTimes cycle = cycleTimes();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_time = time;
            m_cycleStart = cycle.frame;
            m_valid = true;
            ranAt(cycle, now);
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
        *position = m_time + double(m_captureLatency) / double(m_rate) + std::max(0.0, std::min(since, periodSeconds()));
        return true;
    }

    // A tap, between two readings of the position heard, and when it was made.
    struct Tap
    {
        double before = 0.0;
        double after = 0.0;
        Clock::time_point at;

        // How far a tap graded at `time` from `zero` on the time line lies
        // outside what was heard around it, in seconds (negative: early); 0
        // between the two readings.
        double offBy(double time, double zero) const
        {
            const double from = before - zero;
            const double to = after - zero;
            return time < from ? time - from : time > to ? time - to : 0.0;
        }
    };

    // A student tapping on what it hears: once the position heard reaches
    // `first` moved on by each of `offsets`, it calls tap(). Stops, with the
    // taps made so far, once cancel is set.
    template <typename Offsets, typename TapKey>
    std::vector<Tap> tapWhenHeard(double first, const Offsets& offsets, const std::atomic<bool>& cancel,
                                  TapKey tap) const
    {
        std::vector<Tap> taps;
        for (double offset : offsets) {
            double position = 0.0;
            while (!(heard(&position) && position >= first + offset)) {
                if (cancel.load())
                    return taps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            taps.push_back(tapNow(tap));
        }
        return taps;
    }
    // The same at `count` times, `spacing` apart from `first`.
    template <typename TapKey>
    std::vector<Tap> tapWhenHeard(double first, double spacing, int count, const std::atomic<bool>& cancel,
                                  TapKey tap) const
    {
        std::vector<double> offsets;
        for (int i = 0; i < count; ++i)
            offsets.push_back(i * spacing);
        return tapWhenHeard(first, offsets, cancel, tap);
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
        enum Kind { Xrun, Late, ClockOff };
        Clock::time_point at;
        float usecs;
        Kind kind; // reported by the driver, a cycle seen to begin late, or put elsewhere by JACK's clock
    };
    struct Cycle
    {
        jack_nframes_t frame = 0;
        Clock::time_point began;
        // When its first callback ran, and when JACK's frame clock says it
        // began, in JACK's microseconds.
        jack_time_t ranJack = 0;
        jack_time_t startJack = 0;
        bool valid = false;
    };
    struct CycleTimes
    {
        jack_nframes_t frame = 0;
        jack_time_t now = 0;
        jack_time_t start = 0;
    };

    double periodSeconds() const { return double(m_period) / double(m_rate); }

    // The cycle running now, as JACK's frame clock sees it.
    CycleTimes cycleTimes() const
    {
        CycleTimes times;
        times.now = jack_get_time();
        jack_time_t next = 0;
        float periodUsecs = 0.0f;
        if (jack_get_cycle_times(mp_client, &times.frame, &times.start, &next, &periodUsecs) != 0) {
            times.frame = jack_last_frame_time(mp_client);
            times.start = times.now;
        }
        return times;
    }

    // A callback of the cycle `times` ran at `time`: the cycle began no
    // later. Under m_mutex. A cycle that began over a millisecond more than a
    // period after the one before held the sound up as a late cycle of the
    // driver does, without an xrun when it still ended in time.
    void ranAt(const CycleTimes& times, Clock::time_point time)
    {
        Cycle& last = m_cycles[m_lastCycle];
        if (last.valid && last.frame == times.frame) {
            if (time < last.began) {
                last.began = time;
                last.ranJack = times.now;
            }
            return;
        }
        if (last.valid) {
            const double off = double(std::int64_t(last.ranJack) - std::int64_t(last.startJack)) / 1e6;
            if (std::fabs(off) > kStall)
                noteStall({last.began, float(off * 1e6), Stall::ClockOff});
        }
        if (last.valid && times.frame - last.frame == m_period) {
            const double late = std::chrono::duration<double>(time - last.began).count() - periodSeconds();
            if (late > kStall)
                noteStall({time, float(late * 1e6), Stall::Late});
        }
        m_lastCycle = (m_lastCycle + 1) % m_cycles.size();
        m_cycles[m_lastCycle] = {times.frame, time, times.now, times.start, true};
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
        const CycleTimes times = self->cycleTimes();
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->ranAt(times, now);
        return 0;
    }

    // A late client's xrun leaves the driver's reported delay as it was.
    static int xrun(void* arg)
    {
        auto* self = static_cast<HeardPosition*>(arg);
        const float delay = jack_get_xrun_delayed_usecs(self->mp_client);
        if (delay != self->m_driverDelay.load()) {
            self->m_driverDelay.store(delay);
            self->noteStall({Clock::now(), delay, Stall::Xrun});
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
