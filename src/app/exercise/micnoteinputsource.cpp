/*
 * Feeds microphone samples to a pitch detector and an optional WAV recorder, then routes the
 * detector's callbacks. Onsets become taps for the tap input, and named notes go to any other
 * started input. beginCapture() or start() opens the capture file and restarts the detector.
 * m_captureBegun lets the next start() skip a second restart, and m_feeding keeps the audio thread
 * away from the detector while it restarts and after stop().
 */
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
    , mp_tapInput(nullptr)
    , m_lastOnset(-1.0)
{
}

void MicNoteInputSource::beginCapture()
{
    DLOG(TraceLevel, kModule, "preparing mic capture");
    openCapture();
    restartDetector();
    m_captureBegun.store(true);
}

void MicNoteInputSource::start()
{
    DLOG(TraceLevel, kModule, "starting mic note input source");
    // exchange() clears the flag, so one beginCapture() spares exactly one start().
    if (!m_captureBegun.exchange(false)) {
        openCapture();
        restartDetector();
    }
}

void MicNoteInputSource::openCapture()
{
    // An earlier file is closed even when no new path is set.
    m_capture.close();
    if (m_capturePath.isEmpty())
        return;
    if (m_capture.open(m_capturePath, true) != WavWriter::StatusSuccess)
        DLOG(WarnLevel, kModule, "could not open the capture file %s", qUtf8Printable(m_capturePath));
}

void MicNoteInputSource::restartDetector()
{
    if (mp_detector == nullptr)
        return;
    // The audio thread stops adding samples before the detector is restarted and resumes only once
    // start() has returned.
    m_feeding.store(false);
    m_lastOnset.store(-1.0);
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
    m_capture.close();
}

void MicNoteInputSource::newSample(double, short sample)
{
    if (!m_feeding.load(std::memory_order_acquire))
        return;
    m_capture.push(sample);
    mp_detector->addSample(sample);
}

void MicNoteInputSource::newOnset(const PitchDetector::OnsetInfo& info)
{
    NoteInput* target = input();
    if (target == nullptr || target != mp_tapInput.load())
        return;
    // Every onset is stored, kept or not. With onsets at 1.00, 1.03 and 1.20, the one at 1.03 is
    // dropped (0.03 < 0.05), and 1.20 is compared with 1.03 and passes.
    const double previous = m_lastOnset.exchange(info.offset);
    if (previous >= 0.0 && info.offset - previous < kSameClap)
        return;
    DLOG(DebugLevel, kModule, "%s new mic tap; offset: %.2lf", qPrintable(name()), info.offset);
    // Claps have no pitch, so Note(0) stands in for one; the evaluator of the clapping input
    // grades the time only.
    target->handleInput(this, Pitch::Note(0), -1, info.offset);
}

void MicNoteInputSource::newNote(const PitchDetector::NoteInfo& info)
{
    DLOG_ENTERED(kModule);
    if (info.note == Pitch::NONE)
        return;
    DLOG(DebugLevel, kModule, "%s new mic note: %s%d; offset: %.2lf", qPrintable(name()),
         Pitch::noteToStr(info.note), info.octave, info.offset);
    NoteInput* target = input();
    if (target != nullptr && target != mp_tapInput.load())
        target->handleInput(this, info.note, info.octave, info.offset);
}
