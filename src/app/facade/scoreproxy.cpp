/*
 * Wraps the score's playback in the interaction lock: play() pushes the lock before starting and
 * pops it again if the start fails, and onStopped() pops it when playback ends.
 */
#include "scoreproxy.h"

#include "debugging.h"
#include "qmlglobals.h"

namespace {
const char* const kModule = "qz-sproxy";
}

ScoreProxy::ScoreProxy(QQuickItem* parent)
    : Score(parent)
{
}

ScoreProxy::~ScoreProxy()
{
    // Inside this destructor onStopped() is still ours and releases the lock.
    if (playing())
        stop();
}

bool ScoreProxy::play()
{
    // A second play() while playing pushes no second lock.
    if (playing())
        return false;
    DLOG(DebugLevel, kModule, "attempting to begin playback");
    QmlGlobals::getInstance()->pushLock();
    const bool started = Score::play();
    if (!started) {
        DLOG(DebugLevel, kModule, "failed to play score");
        QmlGlobals::getInstance()->popLock();
    }
    return started;
}

void ScoreProxy::stop()
{
    if (!playing())
        return;
    DLOG(DebugLevel, kModule, "attempting to stop playback");
    Score::stop();
}

void ScoreProxy::onStopped()
{
    DLOG(DebugLevel, kModule, "playback stopped");
    QmlGlobals::getInstance()->popLock();
}
