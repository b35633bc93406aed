/*
 * Plays sound for a QML page through the shared AudioPlayer and ties the interaction lock to that
 * playback. playFile pushes the lock and listens for playFinished. finished pops the lock and
 * stops listening, and it is reached either from that signal or from a failed start. The
 * destructor does the same for a proxy destroyed mid-sound.
 */
#include "mediaproxy.h"

#include "audioplayer.h"
#include "debugging.h"
#include "qmlglobals.h"

namespace {
const char* const kModule = "qz-mproxy";
}

MediaProxy::MediaProxy(QObject* parent)
    : QObject(parent)
{
}

MediaProxy::~MediaProxy()
{
    if (!m_playing)
        return;
    AudioPlayer* player = AudioPlayer::getInstance();
    disconnect(player, &AudioPlayer::playFinished, this, &MediaProxy::finished);
    player->stop();
    m_playing = false;
    QmlGlobals::getInstance()->popLock();
}

void MediaProxy::playFile(const QString& path, double offset, double duration)
{
    DLOG(DebugLevel, kModule, "playing %s (offset=%lf, duration=%lf)", qPrintable(path), offset, duration);
    AudioPlayer* player = AudioPlayer::getInstance();
    // Whatever the shared player is playing, whether from this proxy or another, is stopped first.
    if (player->isPlaying())
        player->stop();

    m_playing = true;
    emit playingChanged();
    // Unique: a proxy that plays again must not hear one end twice.
    connect(player, &AudioPlayer::playFinished, this, &MediaProxy::finished, Qt::UniqueConnection);
    QmlGlobals::getInstance()->pushLock();

    // A failed prepare or start goes through finished at once, so the lock pushed above is
    // released again.
    if (player->prepare(path, offset, duration) != 0) {
        finished();
        return;
    }
    if (player->playFile(path, offset, duration) != 0)
        finished();
}

void MediaProxy::stop()
{
    DLOG_ENTERED(kModule);
    AudioPlayer::getInstance()->stop();
}

void MediaProxy::finished()
{
    DLOG_ENTERED(kModule);
    // m_playing keeps a second arrival here from popping the lock twice.
    if (!m_playing)
        return;
    m_playing = false;
    DLOG(TraceLevel, kModule, "emitting signal (playing=false)");
    emit playingChanged();
    QmlGlobals::getInstance()->popLock();
    disconnect(AudioPlayer::getInstance(), &AudioPlayer::playFinished, this, &MediaProxy::finished);
}
