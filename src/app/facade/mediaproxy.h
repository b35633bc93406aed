#ifndef MEDIAPROXY_H
#define MEDIAPROXY_H

#include <QObject>
#include <QString>

// Plays one sound file for a QML page through the shared sound player and
// holds the interaction lock while it plays.
class MediaProxy : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)

public:
    explicit MediaProxy(QObject* parent = nullptr);
    // A page unloaded mid-sound must not leave the whole interface locked.
    ~MediaProxy() override;

    bool playing() const { return m_playing; }
    int duration() const { return m_duration; }

public slots:
    // From `offset` seconds for `duration` seconds (0: to the end).
    void playFile(const QString& path, double offset = 0, double duration = 0);
    void stop();
    void finished();

signals:
    void playingChanged();
    void durationChanged();

private:
    bool m_playing = false;
    int m_duration = 0;
};

#endif // MEDIAPROXY_H
