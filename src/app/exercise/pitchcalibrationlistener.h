#ifndef PITCHCALIBRATIONLISTENER_H
#define PITCHCALIBRATIONLISTENER_H

#include "calibrationinputlistener.h"

#include <QString>

#include <atomic>

// Measures the loudest sample the student makes: the largest magnitude seen
// since the peak was last cleared.
class PitchCalibrationListener : public CalibrationInputListener
{
    Q_OBJECT

public:
    explicit PitchCalibrationListener(QObject* parent = nullptr);
    ~PitchCalibrationListener() override;

    // Audio thread: no allocation, no lock, no logging.
    void newSample(double time, short sample) override;

    int peak() const { return m_peak.load(std::memory_order_relaxed); }
    // While the capture is stopped.
    void clearPeak();
    // The peak as a fraction of full scale (peak / 32768).
    double peakAmplitude() const;
    double noiseFloor() const { return 0.0; }

public slots:
    // Logs a new largest magnitude.
    void poll() override;

signals:
    void noteEvent(QString noteName, int octave);

private:
    std::atomic<int> m_peak{0};
    int m_loggedPeak = 0;
};

#endif // PITCHCALIBRATIONLISTENER_H
