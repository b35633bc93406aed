#ifndef MICNOTEINPUTSOURCE_H
#define MICNOTEINPUTSOURCE_H

#include "audiosequencerinputlistener.h"
#include "noteinputsource.h"
#include "pitchlistener.h"

#include <atomic>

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
    void newNote(const PitchDetector::NoteInfo& info) override;

private:
    void restartDetector();

    PitchDetector* mp_detector;
    // Samples go to the detector only while this is set (read per sample on
    // the audio thread).
    std::atomic<bool> m_feeding;
    std::atomic<bool> m_captureBegun;
};

#endif // MICNOTEINPUTSOURCE_H
