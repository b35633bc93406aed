#ifndef AUDIOTIMELINECLOCK_H
#define AUDIOTIMELINECLOCK_H

#include <QtGlobal>

#include <atomic>

// Where a sequencer's time line is "now", for events that happen off the audio
// thread, such as a key tap. Every callback publishes when it ran and the
// position heard at that moment; a reader extends the last publication by the
// time since, at most one buffer. Callback stalls, clock drift and the delay
// of events reaching the main thread so drop out: the student taps to what is
// heard, and that follows the audio clock, not the wall clock.
//
// One writer (the callback) and any number of readers, without locks or
// allocation: a sequence lock over atomic fields.
class AudioTimeLineClock
{
public:
    using Nanoseconds = qint64;

    // The monotonic clock the callback's publications are dated on.
    static Nanoseconds now();

    // Callback thread: at callTime, the position heard was position (seconds
    // on the time line); the call's buffer lasts span seconds.
    void publish(Nanoseconds callTime, double position, double span);
    // Forgets the last publication; for a time line that has not begun.
    void clear();

    // The position heard at time; false while nothing is published.
    bool positionAt(Nanoseconds time, double* position) const;
    bool currentPosition(double* position) const { return positionAt(now(), position); }

private:
    struct Snapshot
    {
        Nanoseconds callTime;
        double position;
        double span;
        bool valid;
    };

    void write(const Snapshot& snapshot);
    Snapshot read() const;

    std::atomic<quint64> m_sequence{0};
    std::atomic<Nanoseconds> m_callTime{0};
    std::atomic<double> m_position{0.0};
    std::atomic<double> m_span{0.0};
    std::atomic<bool> m_valid{false};
};

#endif // AUDIOTIMELINECLOCK_H
