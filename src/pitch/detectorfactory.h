#ifndef DETECTORFACTORY_H
#define DETECTORFACTORY_H

class PitchDetector;

// Builds the microphone's detectors: wavelet pitch, peak-based onsets and the
// heuristic chain, on chunks of 2048 samples with two pitch results each.
class DetectorFactory
{
public:
    // The caller owns the detector; it deletes its strategies and heuristics.
    static PitchDetector* createPitchDetector();

private:
    DetectorFactory() = delete;
};

#endif // DETECTORFACTORY_H
