#ifndef PITCHCALIBRATOR_H
#define PITCHCALIBRATOR_H

#include <QObject>
#include <QString>

class PitchCalibrationListener;
class PitchDetector;
class PitchTesterListener;

// The microphone check of the calibration page: a short capture measures the
// loudest sample and turns it into the microphone's peak amplitude setting,
// and a test mode reports the notes a detector of its own hears.
class PitchCalibrator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString gmnCode READ gmnCode CONSTANT)
    Q_PROPERTY(bool calibrated READ calibrated WRITE setCalibrated NOTIFY calibratedChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString failReason READ failReason NOTIFY failReasonChanged)

public:
    // Every calibrator, also one made by QML, has its own detector.
    explicit PitchCalibrator(QObject* parent = nullptr);
    ~PitchCalibrator() override;

    QString gmnCode() const { return QStringLiteral("[]"); }
    bool calibrated() const { return m_calibrated; }
    // Touches no setting.
    void setCalibrated(bool calibrated);
    int progress() const { return m_progress; }
    QString failReason() const { return m_failReason; }

    Q_INVOKABLE void startCapture();
    Q_INVOKABLE void stopCapture();
    Q_INVOKABLE void calibrate();
    Q_INVOKABLE void abortCalibration();
    Q_INVOKABLE void startTest();
    Q_INVOKABLE void stopTest();

    // Stores the measured peak amplitude and whether the capture succeeded.
    void save();
    // Copies the stored detector values into this calibrator's detector and
    // returns the stored calibrated flag, which it keeps.
    bool load();

    PitchDetector* detector() const { return mp_detector; }
    PitchCalibrationListener* calibrationListener() const { return mp_calibrationListener; }
    PitchTesterListener* tester() const { return mp_tester; }

    // The peak amplitude stored for a measured peak p (peak / 32768).
    static double peakAmplitudeFor(double p);

signals:
    void calibratedChanged();
    void progressChanged();
    void failReasonChanged();
    void testNote(QString note, int octave);

public slots:
    void onNoteEvent(QString note, int octave);

private:
    PitchDetector* mp_detector;
    PitchCalibrationListener* mp_calibrationListener;
    PitchTesterListener* mp_tester;
    bool m_calibrated = false;
    int m_progress = 0;
    QString m_failReason;
};

#endif // PITCHCALIBRATOR_H
