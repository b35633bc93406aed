#ifndef METRONOME_H
#define METRONOME_H

#include <QObject>

class AudioBuffer;
class AudioSequencer;

// Lays metronome sounds on a sequencer's time line: a click per beat, an
// accented click on the first beat, or the spoken count of the beat. The
// sounds are shared, process-wide buffers made once by the first metronome.
class Metronome : public QObject
{
    Q_OBJECT

public:
    enum Mode {
        ModeNone = 0,       // no sound
        ModeMonotone = 1,   // the plain click on every beat
        ModeAccented = 2,   // the accented click on beat 0, the plain click on the others
        ModeTalking = 3     // the spoken count of the beat number, beats 0 to 5
    };
    Q_ENUM(Mode)

    explicit Metronome(QObject* parent = nullptr);

    // Fills the shared buffers; the first constructor calls it.
    static void initialize();
    static bool m_initialized;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // Run parameters of sequence().
    void setTempo(int bpm) { m_tempo = bpm; }
    void setBeatCount(int count) { m_beatCount = count; }
    void setBeatsPerBar(int count) { m_beatsPerBar = count; }

    // The shared buffer that sounds for the beat in the current mode, or null
    // when the beat is silent (ModeNone) or cannot be voiced.
    const AudioBuffer* bufferForBeat(int beatNum) const;

    // Adds the sound of one beat at an absolute time-line position (seconds).
    void sequenceBeat(AudioSequencer& sequencer, int beat, double position);

    // m_beatCount beats at m_tempo from the position on.
    void sequence(AudioSequencer& sequencer, double position);

private:
    int m_tempo = 0;
    int m_beatCount = 0;
    int m_beatsPerBar = 0;
    Mode m_mode = ModeMonotone;
};

#endif // METRONOME_H
