#ifndef TURNSTUDENT_H
#define TURNSTUDENT_H

// A student at the keyboard in a test of the whole window: it taps when the
// question's time line is heard to reach a note, as a student who hears the
// count-in does, not when the page has caught up with the turn. It waits on
// the main thread, where key events are delivered, handling events meanwhile.

#include "audiotimelineclock.h"
#include "imitationquestionengine.h"

#include <QCoreApplication>
#include <QThread>

namespace TestSupport {

// Where the student's turn begins on the engine's time line; -1 before the
// question is sequenced.
inline double turnStart(ImitationQuestionEngine& engine)
{
    double start = -1.0;
    for (const auto& region : engine.sequencer().markerRegions()) {
        if (region->id() == ImitationQuestionEngine::MarkerUserInputBegin)
            start = region->position();
    }
    return start;
}

// Waits until the heard position reaches `position`; false as soon as
// goesOn() says the turn is over first. Events are handled meanwhile, but not
// in the last moments before it: drawing a frame on a loaded machine can take
// longer than a tap may be late.
template <typename GoesOn>
bool waitUntilHeard(ImitationQuestionEngine& engine, double position, GoesOn goesOn)
{
    constexpr double kAttentive = 0.05;
    for (;;) {
        double heard = 0.0;
        const bool playing = engine.sequencer().clock().currentPosition(&heard);
        if (playing && heard >= position)
            return true;
        if (!goesOn())
            return false;
        if (!playing || position - heard > kAttentive)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
}

// How far past `position` the time line is heard now, in seconds: how late a
// tap made now is.
inline double heardPast(ImitationQuestionEngine& engine, double position)
{
    double heard = 0.0;
    return engine.sequencer().clock().currentPosition(&heard) ? heard - position : 0.0;
}

} // namespace TestSupport

#endif // TURNSTUDENT_H
