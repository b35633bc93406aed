/*
 * Routes note events from registered sources to an evaluator while a capture is started. start()
 * records the offset, starts the wall clock, and points each source back at this input and starts
 * it; only then does it set the started flag. handleInput() filters by active source, times the
 * event and grades it under the evaluation mutex. When the evaluator reports completion, it stops
 * the sources and emits inputFinished outside the lock. stop() and a completing handleInput() both
 * exchange the started flag, so only one of them stops the sources.
 */
#include "noteinput.h"

#include "audiotimelineclock.h"
#include "debugging.h"
#include "evaluator.h"
#include "noteinputsource.h"

namespace {
const char* const kModule = "qz-notein";
}

NoteInput::NoteInput(QObject* parent)
    : QObject(parent)
    , mp_evaluator(nullptr)
    , m_isStarted(false)
    , m_startOffset(0.0)
    , mp_timeLine(nullptr)
    , m_timeLineZero(0.0)
    , mp_activeSource(nullptr)
{
}

NoteInput::~NoteInput()
{
    // stop() stops the sources only when started; the loop clears any back pointer still aimed at
    // this input either way.
    stop();
    for (NoteInputSource* src : qAsConst(m_sourceList))
        src->releaseInput(this);
}

void NoteInput::registerSource(NoteInputSource* src)
{
    DASSERT(src, nullptr);
    if (src == nullptr)
        return;
    DLOG(DebugLevel, kModule, "registering %s", qPrintable(src->name()));
    if (!m_sourceList.contains(src)) {
        // A source that goes away must not stay behind as a dangling pointer.
        connect(src, &QObject::destroyed, this, [this, src] {
            // src is used only as a key here; it is not dereferenced.
            m_sourceList.remove(src);
            NoteInputSource* expected = src;
            // Clears the active source only if it is still the destroyed one.
            mp_activeSource.compare_exchange_strong(expected, nullptr);
        });
    }
    // A QSet ignores a duplicate, so registering twice neither doubles the source nor adds a
    // second connection.
    m_sourceList.insert(src);
    // Only the first registered source becomes active by itself; later ones change nothing.
    if (m_sourceList.size() == 1)
        setActiveSource(src);
}

void NoteInput::unregisterSource(NoteInputSource* src)
{
    DASSERT(src, nullptr);
    if (src == nullptr)
        return;
    DLOG(DebugLevel, kModule, "unregistering %s", qPrintable(src->name()));
    // The active source and the destroyed connection are left as they are.
    m_sourceList.remove(src);
}

void NoteInput::setActiveSource(NoteInputSource* src)
{
    DASSERT(src, nullptr);
    DASSERT(m_sourceList.contains(src), nullptr);
    if (src == nullptr || !m_sourceList.contains(src))
        return;
    DLOG(DebugLevel, kModule, "setting as active: %s", qPrintable(src->name()));
    mp_activeSource.store(src);
}

void NoteInput::setEvaluator(Evaluator* evaluator)
{
    // Waits for an evaluation in progress on another thread.
    std::lock_guard<std::recursive_mutex> lock(m_evaluationMutex);
    mp_evaluator.store(evaluator);
}

void NoteInput::start(double offset)
{
    DASSERT(mp_evaluator, nullptr);
    DASSERT(!m_isStarted, nullptr);
    // Starting while started, or without an evaluator, returns without doing anything.
    if (mp_evaluator.load() == nullptr || m_isStarted.load())
        return;

    m_startOffset.store(offset);
    m_clock.start();

    NoteInputSource* active = mp_activeSource.load();
    DLOG(DebugLevel, kModule, "current active source: %s", active ? qPrintable(active->name()) : "(none)");
    for (NoteInputSource* src : qAsConst(m_sourceList)) {
        DLOG(DebugLevel, kModule, "starting %s", qPrintable(src->name()));
        src->setInput(this);
        src->start();
    }
    // Last: a source's events count only once it has let go of the previous
    // capture (a detector's half-filled chunk, for one).
    m_isStarted.store(true);
}

void NoteInput::setTimeLine(const AudioTimeLineClock* clock, double zero)
{
    // The zero is stored before the clock, and takeTimeNow() loads the clock first, so a reader
    // that sees the new clock also sees the new zero.
    m_timeLineZero.store(zero);
    mp_timeLine.store(clock);
}

void NoteInput::stop()
{
    {
        // Waits for a note being graded on another thread; only one caller
        // stops the sources, whichever thread comes first.
        std::lock_guard<std::recursive_mutex> lock(m_evaluationMutex);
        // exchange() returns the previous value, so only the caller that finds the flag set goes
        // on to stop the sources.
        if (!m_isStarted.exchange(false))
            return;
    }
    stopSources();
}

void NoteInput::stopSources()
{
    for (NoteInputSource* src : qAsConst(m_sourceList)) {
        DLOG(DebugLevel, kModule, "stopping %s", qPrintable(src->name()));
        src->stop();
        src->releaseInput(this);
    }
}

void NoteInput::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_evaluationMutex);
    m_isStarted.store(false);
}

bool NoteInput::takeTimeNow(double* time) const
{
    const AudioTimeLineClock* timeLine = mp_timeLine.load();
    if (timeLine == nullptr) {
        *time = m_clock.nsecsElapsed() / 1e9;
        return true;
    }
    double position = 0.0;
    if (!timeLine->currentPosition(&position)) {
        DLOG(DebugLevel, kModule, "dropping an event: the time line has not begun");
        return false;
    }
    *time = position - m_timeLineZero.load();
    return true;
}

void NoteInput::handleInput(NoteInputSource* source, Pitch::Note note, int octave, double time)
{
    NoteInputSource* active = mp_activeSource.load();
    // An event with no source, or one that arrives when no source is active, passes the filter.
    if (source != nullptr && active != nullptr && source != active) {
        DLOG(DebugLevel, kModule, "discarding input from inactive source source...");
        return;
    }

    bool complete = false;
    quint64 epoch = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_evaluationMutex);
        // A note that arrives after the capture ended (or before it began) is
        // dropped before the evaluator is looked at: it may be gone already.
        if (!m_isStarted.load())
            return;
        DASSERT(mp_evaluator, nullptr);
        Evaluator* evaluator = mp_evaluator.load();
        if (evaluator == nullptr)
            return;
        // A negative time means "now".
        if (time < 0.0 && !takeTimeNow(&time))
            return;
        // An event at 2.5 s with a start offset of 0.5 is graded at 2.0 s.
        complete = evaluator->evaluate(note, octave, time - m_startOffset.load());
        if (complete) {
            // True only if the input was still started; a concurrent stop() may already have
            // cleared it and stopped the sources.
            complete = m_isStarted.exchange(false);
            epoch = evaluator->epoch();
        }
    }

    if (complete) {
        // Runs outside the lock, so the sources' stop() and the signal's receivers run without it.
        stopSources();
        DLOG(DebugLevel, kModule, "emitting inputFinished");
        emit inputFinished(epoch);
    }
}
