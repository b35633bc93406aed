#ifndef LINEARPREDICTIONODF_H
#define LINEARPREDICTIONODF_H

// Linear-prediction detection functions: Glover, Lazzarini and Timoney,
// "Real-time detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include "onsetdetectionfunction.h"

#include <vector>

// Base of the functions that compare a measure with its value predicted, by
// Burg's method, from its last order values.
class LinearPredictionODF : public OnsetDetectionFunction
{
public:
    ~LinearPredictionODF() override;

    int get_order();
    // Orders below 1 are refused; the state is rebuilt.
    void set_order(int value);

    virtual void init() = 0;
    virtual void destroy() = 0;

protected:
    // |value - prediction| for the history (oldest first, order values), then
    // value joins the history and the oldest leaves.
    double predictAndPush(double* history, double value);

    int m_order = 5;
    std::vector<double> m_coefficients;
};

#endif // LINEARPREDICTIONODF_H
