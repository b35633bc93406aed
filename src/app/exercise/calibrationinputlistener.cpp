#include "calibrationinputlistener.h"

#include "debugging.h"

namespace {
const char* const kModule = "qz-calibrator";
// A year: the capture runs until it is stopped.
const double kCaptureLength = 3.1536e7;
const int kPollMilliseconds = 10;
} // namespace

CalibrationInputListener::CalibrationInputListener(QObject* parent)
    : QObject(parent)
    , m_sequencer(44100, 2)
{
    m_sequencer.addInput(this, kCaptureLength, 0.0, true);
    m_pollTimer.setInterval(kPollMilliseconds);
    connect(&m_pollTimer, &QTimer::timeout, this, &CalibrationInputListener::poll);
}

CalibrationInputListener::~CalibrationInputListener()
{
    m_sequencer.stop();
}

void CalibrationInputListener::start()
{
    DLOG_ENTERED(kModule);
    m_sequencer.prepare();
    // The sequencer reports a stream it could not open; nothing arrives then.
    if (m_sequencer.play() == AudioSequencer::StatusSuccess)
        m_pollTimer.start();
}

void CalibrationInputListener::stop()
{
    DLOG_ENTERED(kModule);
    m_sequencer.stop();
    m_pollTimer.stop();
    poll();
}
