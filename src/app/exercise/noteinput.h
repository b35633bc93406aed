#ifndef NOTEINPUT_H
#define NOTEINPUT_H

#include "pitch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>

#include <atomic>
#include <mutex>

class AudioTimeLineClock;
class Evaluator;
class NoteInputSource;

// One input mode (clapping, playing or singing): its registered sources, the
// one whose events count, and the hand-over of timed notes to an evaluator.
//
// Threads: keyboard taps, start, reset and the engine's stop run on the main
// thread; microphone notes (and with them the evaluation, a completing stop
// and inputFinished) on the pitch detector's worker. The evaluation runs under
// a lock that stop(), reset() and setEvaluator() also take: once one of them
// has returned, no note is being graded, so the evaluator may be finalized,
// reset or deleted.
class NoteInput : public QObject
{
    Q_OBJECT

public:
    explicit NoteInput(QObject* parent = nullptr);
    ~NoteInput() override;

    void registerSource(NoteInputSource* src);
    void unregisterSource(NoteInputSource* src);
    void setActiveSource(NoteInputSource* src);
    NoteInputSource* activeSource() const { return mp_activeSource.load(); }
    const QSet<NoteInputSource*>& sources() const { return m_sourceList; }

    // Set by the engine before every start; not owned.
    void setEvaluator(Evaluator* evaluator);
    Evaluator* evaluator() const { return mp_evaluator.load(); }

    // Where a source's "now" is taken: the position heard on that time line,
    // counted from the position zero. Without one, from the start by the wall
    // clock. The clock is not owned; null forgets it.
    void setTimeLine(const AudioTimeLineClock* clock, double zero);
    const AudioTimeLineClock* timeLine() const { return mp_timeLine.load(); }

    // Event times count from the start (or the time line's zero), less the
    // offset. The sources are started before the input counts as started, so
    // that nothing of an earlier capture reaches this one.
    void start(double offset);
    void stop();
    // Clears the started flag only: sources are neither stopped nor detached.
    void reset();
    bool isStarted() const { return m_isStarted.load(); }

    // One event of a source; time in seconds, or negative for "now" by the
    // input's clock (an event for which the time line has no position yet is
    // dropped).
    void handleInput(NoteInputSource* source, Pitch::Note note, int octave, double time);

signals:
    // The capture completed; epoch is the evaluator's at that moment, so that
    // a receiver can tell an earlier attempt's completion from its own.
    void inputFinished(quint64 epoch);

private:
    void stopSources();
    bool takeTimeNow(double* time) const;

    std::atomic<Evaluator*> mp_evaluator;
    std::atomic<bool> m_isStarted;
    std::atomic<double> m_startOffset;
    QElapsedTimer m_clock;
    std::atomic<const AudioTimeLineClock*> mp_timeLine;
    std::atomic<double> m_timeLineZero;
    QSet<NoteInputSource*> m_sourceList;
    std::atomic<NoteInputSource*> mp_activeSource;
    // Recursive: a handler of a grade (on the tapping thread) may stop the
    // capture or replace the evaluator.
    std::recursive_mutex m_evaluationMutex;
};

#endif // NOTEINPUT_H
