#ifndef PEAKODF_H
#define PEAKODF_H

// Onset detection on tracked sinusoidal peaks: Glover, Lazzarini and Timoney,
// "Real-time detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "mqpeaks.h"
#include "onsetdetectionfunction.h"

// Finds and tracks the frame's spectral peaks; the value is the sum of
// get_distance over the current peaks and their matches in the previous frame.
class PeakODF : public OnsetDetectionFunction
{
public:
    PeakODF();
    ~PeakODF() override;

    // Rebuilds the analysis (and drops the tracked peaks).
    void set_frame_size(int value) override;
    double process_frame(int size, double* frame) override;

    virtual void reinit();
    // Drops the tracked peaks only.
    virtual void reset();
    virtual int get_max_peaks();
    virtual void set_max_peaks(int value);
    virtual double max_odf_value();
    virtual double get_distance(Peak* peak, Peak* previous);

protected:
    MQParameters* mp_parameters;

private:
    PeakODF(const PeakODF&) = delete;
    PeakODF& operator=(const PeakODF&) = delete;
};

#endif // PEAKODF_H
