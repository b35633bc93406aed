#include "micnoteinputsource.h"

#include "debugging.h"
#include "noteinput.h"
#include "pitchdetector.h"

namespace {
const char* const kModule = "qz-notein";
}

MicNoteInputSource::MicNoteInputSource(PitchDetector* detector, QObject* parent)
    : NoteInputSource(QStringLiteral("mic"), parent)
    , mp_detector(detector)
{
}

void MicNoteInputSource::start()
{
    DLOG(TraceLevel, kModule, "starting mic note input source");
    if (mp_detector == nullptr)
        return;
    mp_detector->setListener(this);
    mp_detector->start();
}

void MicNoteInputSource::stop()
{
    DLOG(TraceLevel, kModule, "stopping mic note input source");
}

void MicNoteInputSource::newSample(double, short sample)
{
    NoteInput* target = input();
    if (target == nullptr || !target->isStarted() || mp_detector == nullptr)
        return;
    mp_detector->addSample(sample);
}

void MicNoteInputSource::newNote(const PitchDetector::NoteInfo& info)
{
    DLOG_ENTERED(kModule);
    if (info.note == Pitch::NONE)
        return;
    DLOG(DebugLevel, kModule, "%s new mic note: %s%d; offset: %.2lf", qPrintable(name()),
         Pitch::noteToStr(info.note), info.octave, info.offset);
    if (NoteInput* target = input())
        target->handleInput(this, info.note, info.octave, info.offset);
}
