#ifndef AUDIOPLAYER_H
#define AUDIOPLAYER_H

#include "audiosequencer.h"

#include <QObject>
#include <QString>

// Plays one sound file at a time for the user interface, on a sequencer of
// its own; playFinished() follows every end of playing, natural or stopped.
class AudioPlayer : public QObject
{
    Q_OBJECT

public:
    // Created on first use and kept until the process ends.
    static AudioPlayer* getInstance();
    static AudioPlayer* mp_instance;

    // Replaces what the sequencer holds by `length` seconds of the file from
    // `start` (length 0: to the end). 0, or 4 when the file cannot be read.
    int prepare(const QString& path, double start, double length);
    // Plays what is prepared, preparing the file first when nothing ever was.
    // 0, the status of prepare, or the sequencer's when the stream cannot start.
    int playFile(const QString& path, double start, double length);
    void stop();

    bool isPlaying() const { return m_sequencer.isPlaying(); }
    AudioSequencer& sequencer() { return m_sequencer; }

signals:
    void playFinished();

public slots:
    void finished();

private:
    AudioPlayer();

    AudioSequencer m_sequencer;
};

#endif // AUDIOPLAYER_H
