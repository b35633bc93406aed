/*
 * Plays one file at a time through a stereo 44100 Hz sequencer. prepare reads the requested span
 * into a buffer, replaces the sequencer's regions with it at absolute position 0, handing over the
 * buffer's ownership, and prepares the sequencer; playFile reuses what is prepared and plays it.
 * The sequencer's finished signal is relayed as playFinished.
 */
#include "audioplayer.h"

#include "audiobuffer.h"
#include "audioformats.h"
#include "debugging.h"

namespace {
const char* const kModule = "audio-ap";
}

// Never deleted.
AudioPlayer* AudioPlayer::mp_instance = nullptr;

AudioPlayer* AudioPlayer::getInstance()
{
    if (!mp_instance)
        mp_instance = new AudioPlayer;
    return mp_instance;
}

AudioPlayer::AudioPlayer()
    : m_sequencer(44100, 2)
{
    connect(&m_sequencer, &AudioSequencer::finished, this, &AudioPlayer::finished);
}

int AudioPlayer::prepare(const QString& path, double start, double length)
{
    DLOG_ENTERED(kModule);
    AudioBuffer* buffer = nullptr;
    const int status = AudioFormats::read(&buffer, path, AudioFormats::TypeByName, start, length);
    if (status != AudioFormats::StatusSuccess) {
        DLOG(ErrorLevel, kModule, "failed to play %s (afStatus=%d)", qPrintable(path), status);
        // Every read failure is reported as the sequencer's stream failure status.
        return AudioSequencer::StatusStreamFailure;
    }
    DLOG(DebugLevel, kModule, "playing %s", qPrintable(path));
    m_sequencer.reset();
    m_sequencer.addOutput(buffer, 0.0, true, true);
    m_sequencer.prepare();
    return 0;
}

int AudioPlayer::playFile(const QString& path, double start, double length)
{
    DLOG_ENTERED(kModule);
    // A duration of 0 means nothing is prepared; otherwise the prepared sound is played again,
    // whatever path is given now.
    if (m_sequencer.duration() == 0) {
        const int status = prepare(path, start, length);
        if (status != 0)
            return status;
    }
    // A stream that cannot start emits no finished(): the caller must hear of
    // it, or it would wait for an end that never comes.
    return m_sequencer.play();
}

void AudioPlayer::stop()
{
    DLOG_ENTERED(kModule);
    // stop(false) takes the sequencer's lock itself.
    if (m_sequencer.isPlaying())
        m_sequencer.stop(false);
}

void AudioPlayer::finished()
{
    DLOG_ENTERED(kModule);
    emit playFinished();
}
