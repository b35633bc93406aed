#ifndef MICNOTEINPUTSOURCE_H
#define MICNOTEINPUTSOURCE_H

#include "audiosequencerinputlistener.h"
#include "noteinputsource.h"
#include "pitchlistener.h"
#include "wavrecorder.h"

#include <QString>

#include <atomic>

class NoteInput;
class PitchDetector;

// The microphone: every captured sample of the engine's input region goes to
// a pitch detector, and every note it detects to the started input.
class MicNoteInputSource : public NoteInputSource, public AudioSequencerInputListener, public PitchListener
{
    Q_OBJECT

public:
    // The detector is not owned.
    explicit MicNoteInputSource(PitchDetector* detector, QObject* parent = nullptr);

    PitchDetector* detector() const { return mp_detector; }

    // Where the next capture is recorded as a WAV file; empty records nothing.
    // Set before every attempt (main thread).
    void setCapturePath(const QString& path) { m_capturePath = path; }
    QString capturePath() const { return m_capturePath; }

    // The input answered by clapping: for it every onset the detector reports
    // is a tap at the onset's time, and pitched notes are not passed on.
    // Claps have no pitch the detector could name. Onsets closer than this to
    // the one before belong to the same clap (its noise makes several).
    static constexpr double kSameClap = 0.05;
    void setTapInput(NoteInput* input) { mp_tapInput.store(input); }

    // Readies the detector for a capture whose input region is about to play
    // (main thread, before the time line starts): it is fed from the region's
    // first sample on, so its times count from there whenever the input is
    // started; notes before that are dropped by the input.
    void beginCapture();

    // Starts the detector afresh, unless beginCapture() prepared it already.
    void start() override;
    void stop() override;

    // Audio callback thread.
    void newSample(double time, short sample) override;
    // Detector thread.
    void newOnset(const PitchDetector::OnsetInfo& info) override;
    void newNote(const PitchDetector::NoteInfo& info) override;

private:
    void restartDetector();
    void openCapture();

    PitchDetector* mp_detector;
    // Samples go to the detector only while this is set (read per sample on
    // the audio thread).
    std::atomic<bool> m_feeding;
    std::atomic<bool> m_captureBegun;
    std::atomic<NoteInput*> mp_tapInput;
    std::atomic<double> m_lastOnset;
    QString m_capturePath;
    // The audio thread only hands samples over; the recorder's thread writes
    // the file. Closed on whichever thread stops the source.
    WavRecorder m_capture;
};

#endif // MICNOTEINPUTSOURCE_H
