#ifndef INPUTCALIBRATOR_H
#define INPUTCALIBRATOR_H

#include <QObject>

class InputLevelMeter;
class PitchCalibrator;

// The calibration page's services: the input level meter and the microphone
// calibrator. Created on first use, kept to the end of the process.
class InputCalibrator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(InputLevelMeter* inputLevelMeter READ inputLevelMeter CONSTANT)
    Q_PROPERTY(PitchCalibrator* calibrator READ calibrator CONSTANT)

public:
    static InputCalibrator* getInstance();

    InputLevelMeter* inputLevelMeter() const { return mp_inputLevelMeter; }
    PitchCalibrator* calibrator() const { return mp_calibrator; }

private:
    InputCalibrator();

    static InputCalibrator* mp_instance;

    InputLevelMeter* mp_inputLevelMeter;
    PitchCalibrator* mp_calibrator;
};

#endif // INPUTCALIBRATOR_H
