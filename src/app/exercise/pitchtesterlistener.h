#ifndef PITCHTESTERLISTENER_H
#define PITCHTESTERLISTENER_H

#include "calibrationinputlistener.h"
#include "pitchlistener.h"

#include <QString>

#include <atomic>

class PitchDetector;

// The calibration page's test mode: captured samples go to a detector, and
// every pitched note it reports is signalled by name and octave.
class PitchTesterListener : public CalibrationInputListener, public PitchListener
{
    Q_OBJECT

public:
    explicit PitchTesterListener(QObject* parent = nullptr);
    ~PitchTesterListener() override;

    // Not owned.
    void setDetector(PitchDetector* detector) { mp_detector.store(detector); }
    PitchDetector* detector() const { return mp_detector.load(); }

    // Starts the detector on a fresh capture, then the stream; refused
    // (with the assertion) without a detector.
    void start() override;

    // Audio thread.
    void newSample(double time, short sample) override;
    // Detector thread; the signal reaches main-thread receivers queued.
    void newNote(const PitchDetector::NoteInfo& info) override;

signals:
    void noteEvent(QString noteName, int octave);

private:
    std::atomic<PitchDetector*> mp_detector{nullptr};
};

#endif // PITCHTESTERLISTENER_H
