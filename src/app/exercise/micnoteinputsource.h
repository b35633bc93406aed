#ifndef MICNOTEINPUTSOURCE_H
#define MICNOTEINPUTSOURCE_H

#include "audiosequencerinputlistener.h"
#include "noteinputsource.h"
#include "pitchlistener.h"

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

    void start() override;
    void stop() override;

    // Audio callback thread.
    void newSample(double time, short sample) override;
    // Detector thread.
    void newNote(const PitchDetector::NoteInfo& info) override;

private:
    PitchDetector* mp_detector;
};

#endif // MICNOTEINPUTSOURCE_H
