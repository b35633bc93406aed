/*
 * Runs the microphone check. startCapture resets the peak listener and the page state, calibrate
 * judges the measured peak against a least value and stores the result through Settings, and
 * startTest/stopTest drive a tester listener that feeds this calibrator's own detector and relays
 * each note as testNote. load copies the stored detector values back into that detector.
 */
#include "pitchcalibrator.h"

#include "debugging.h"
#include "noteinputmanager.h"
#include "pitchcalibrationlistener.h"
#include "pitchdetector.h"
#include "pitchtesterlistener.h"
#include "settings.h"

#include <algorithm>

namespace {
const char* const kModule = "qz-calibrator";
// This is the least peak, as a fraction of full scale, that counts as real input: 0.01 × 32768 ≈
// 328.
const double kLeastPeak = 0.01;
} // namespace

PitchCalibrator::PitchCalibrator(QObject* parent)
    : QObject(parent)
    , mp_detector(NoteInputManager::getInstance()->createPitchDetector())
    , mp_calibrationListener(new PitchCalibrationListener)
    , mp_tester(new PitchTesterListener)
{
    mp_tester->setDetector(mp_detector);
    // The tester's notes come back through onNoteEvent, which logs them and re-emits them as
    // testNote.
    connect(mp_tester, &PitchTesterListener::noteEvent, this, &PitchCalibrator::onNoteEvent);
}

PitchCalibrator::~PitchCalibrator()
{
    // Both listeners' streams are halted first, and only then are the detector and the listeners
    // deleted.
    mp_calibrationListener->sequencer().stop();
    mp_tester->sequencer().stop();
    // The detector's worker ends before the listener it reports to goes.
    delete mp_detector;
    delete mp_calibrationListener;
    delete mp_tester;
}

void PitchCalibrator::setCalibrated(bool calibrated)
{
    m_calibrated = calibrated;
    emit calibratedChanged();
}

void PitchCalibrator::startCapture()
{
    DLOG_ENTERED(kModule);
    // Stopping first lets clearPeak run while the capture is stopped, as the listener requires;
    // the new capture then starts from a peak of 0.
    mp_calibrationListener->stop();
    mp_calibrationListener->clearPeak();
    mp_calibrationListener->start();
    m_calibrated = false;
    emit calibratedChanged();
    m_progress = 0;
    emit progressChanged();
    m_failReason.clear();
    emit failReasonChanged();
}

void PitchCalibrator::stopCapture()
{
    DLOG_ENTERED(kModule);
    mp_calibrationListener->stop();
}

void PitchCalibrator::calibrate()
{
    DLOG_ENTERED(kModule);
    // The test is strictly above 0.01, so a peak of 300 (≈0.0092) fails. It sets a fail reason and
    // leaves the calibrated flag as it was, which is false after startCapture.
    if (mp_calibrationListener->peakAmplitude() > kLeastPeak) {
        m_calibrated = true;
        emit calibratedChanged();
    } else {
        m_failReason = QStringLiteral("Could not detect your input.  Is the microphone working?");
        emit failReasonChanged();
    }
    // Progress reaches 100 on both outcomes, and the result is saved even on failure, storing the
    // current calibrated flag.
    m_progress = 100;
    emit progressChanged();
    save();
}

void PitchCalibrator::abortCalibration()
{
    DLOG_ENTERED(kModule);
}

// Some worked values: 0.005 gives 1.0, 0.2 gives 0.4, 0.5 gives 0.75, and 0.8 gives min(1.0, 1.2)
// = 1.0.
double PitchCalibrator::peakAmplitudeFor(double p)
{
    if (p < kLeastPeak)
        return 1.0;
    if (p < 0.5)
        return 2.0 * p;
    return std::min(1.0, 1.5 * p);
}

void PitchCalibrator::save()
{
    Settings* settings = Settings::instance();
    // The noise floor is always stored as 0. The Settings setters apply these values to the mic
    // source's detector, not to this calibrator's.
    settings->set_input_mic_noise_floor(0.0);
    settings->set_input_mic_peak_amplitude(peakAmplitudeFor(mp_calibrationListener->peakAmplitude()));
    settings->set_input_mic_calibrated(m_calibrated);
}

bool PitchCalibrator::load()
{
    Settings* settings = Settings::instance();
    // This is the only path that puts the stored values into this calibrator's own detector.
    mp_detector->m_noiseFloor.store(settings->input_mic_noise_floor());
    mp_detector->m_peakAmplitude.store(settings->input_mic_peak_amplitude());
    m_calibrated = settings->input_mic_calibrated();
    return m_calibrated;
}

void PitchCalibrator::startTest()
{
    DLOG_ENTERED(kModule);
    mp_tester->start();
}

void PitchCalibrator::stopTest()
{
    DLOG_ENTERED(kModule);
    mp_tester->stop();
}

void PitchCalibrator::onNoteEvent(QString note, int octave)
{
    DLOG(TraceLevel, kModule, "onNoteEvent %s%02d", qUtf8Printable(note), octave);
    emit testNote(note, octave);
}
