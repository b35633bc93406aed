#ifndef NOTEINPUT_H
#define NOTEINPUT_H

#include "pitch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>

#include <atomic>
#include <mutex>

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

    // Event times count from the start, less the offset.
    void start(double offset);
    void stop();
    // Clears the started flag only: sources are neither stopped nor detached.
    void reset();
    bool isStarted() const { return m_isStarted.load(); }

    // One event of a source; time in seconds, or negative for "now" by the
    // input's clock.
    void handleInput(NoteInputSource* source, Pitch::Note note, int octave, double time);

signals:
    void inputFinished();

private:
    void stopSources();

    std::atomic<Evaluator*> mp_evaluator;
    std::atomic<bool> m_isStarted;
    std::atomic<double> m_startOffset;
    QElapsedTimer m_clock;
    QSet<NoteInputSource*> m_sourceList;
    std::atomic<NoteInputSource*> mp_activeSource;
    // Recursive: a handler of a grade (on the tapping thread) may stop the
    // capture or replace the evaluator.
    std::recursive_mutex m_evaluationMutex;
};

#endif // NOTEINPUT_H
