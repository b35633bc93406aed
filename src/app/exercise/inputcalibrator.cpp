/*
 * Creates the single calibrator on the first getInstance() call and never deletes it. The level
 * meter and pitch calibrator are its Qt children, built in its constructor.
 */
#include "inputcalibrator.h"

#include "inputlevelmeter.h"
#include "pitchcalibrator.h"

InputCalibrator* InputCalibrator::mp_instance = nullptr;

InputCalibrator* InputCalibrator::getInstance()
{
    if (mp_instance == nullptr)
        mp_instance = new InputCalibrator;
    return mp_instance;
}

InputCalibrator::InputCalibrator()
    : mp_inputLevelMeter(new InputLevelMeter(this))
    , mp_calibrator(new PitchCalibrator(this))
{
}
