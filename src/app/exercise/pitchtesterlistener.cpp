/*
 * Feeds captured samples to a detector it does not own and turns the detector's pitched notes into
 * noteEvent signals. start registers the listener with the detector and starts the detector before
 * the stream.
 */
#include "pitchtesterlistener.h"

#include "debugging.h"
#include "pitchdetector.h"

PitchTesterListener::PitchTesterListener(QObject* parent)
    : CalibrationInputListener(parent)
{
}

PitchTesterListener::~PitchTesterListener()
{
    sequencer().stop();
}

void PitchTesterListener::start()
{
    // The assertion fires in debug builds; without a detector, start returns and the stream is not
    // started.
    DASSERT(mp_detector, nullptr);
    PitchDetector* detector = mp_detector.load();
    if (detector == nullptr)
        return;
    detector->setListener(this);
    // Notes of an earlier test must not be dated into this one.
    detector->start();
    CalibrationInputListener::start();
}

void PitchTesterListener::newSample(double, short sample)
{
    if (PitchDetector* detector = mp_detector.load())
        detector->addSample(sample / 32767.0);
}

void PitchTesterListener::newNote(const PitchDetector::NoteInfo& info)
{
    // Reports without a pitch are dropped, so only named notes are signalled.
    if (info.note == Pitch::NONE)
        return;
    emit noteEvent(QString::fromLatin1(Pitch::noteToStr(info.note)), info.octave);
}
