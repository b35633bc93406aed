#ifndef SCOREPROXY_H
#define SCOREPROXY_H

#include "score.h"

// A score for QML pages whose playback holds the interaction lock from its
// start until it ends.
class ScoreProxy : public Score
{
    Q_OBJECT

public:
    explicit ScoreProxy(QQuickItem* parent = nullptr);
    // Stops a playback still running, so its lock is released.
    ~ScoreProxy() override;

    Q_INVOKABLE bool play() override;
    Q_INVOKABLE void stop() override;

protected:
    void onStopped() override;
};

#endif // SCOREPROXY_H
