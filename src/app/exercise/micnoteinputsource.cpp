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
    , m_feeding(false)
    , m_captureBegun(false)
{
}

void MicNoteInputSource::beginCapture()
{
    DLOG(TraceLevel, kModule, "preparing mic capture");
    restartDetector();
    m_captureBegun.store(true);
}

void MicNoteInputSource::start()
{
    DLOG(TraceLevel, kModule, "starting mic note input source");
    if (!m_captureBegun.exchange(false))
        restartDetector();
}

void MicNoteInputSource::restartDetector()
{
    if (mp_detector == nullptr)
        return;
    m_feeding.store(false);
    mp_detector->setListener(this);
    // Drops the chunks, and the half-filled one, of any earlier capture.
    mp_detector->start();
    m_feeding.store(true);
}

void MicNoteInputSource::stop()
{
    DLOG(TraceLevel, kModule, "stopping mic note input source");
    m_feeding.store(false);
    m_captureBegun.store(false);
}

void MicNoteInputSource::newSample(double, short sample)
{
    if (m_feeding.load(std::memory_order_acquire))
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
