/*
 * Fits an all-pole predictor to a block of samples with Burg's recursion and extends a signal with
 * such a predictor. burg raises the order one stage at a time, each stage updating the
 * coefficients and the forward and backward prediction errors together. linear_prediction then
 * runs the returned coefficients past the end of the signal, feeding its own predictions back in.
 */
#include "burg.h"

#include <algorithm>
#include <vector>

void burg(int size, const double* x, int m, int order, double* coefficients)
{
    // Nothing is written when there is no stage or no room for a coefficient.
    if (order < 1 || m < 1)
        return;
    // A negative size acts as an empty block: every stage then finds no energy and every
    // coefficient is 0.
    size = std::max(size, 0);
    std::vector<double> forward(x, x + size);
    std::vector<double> backward(x, x + size);
    std::vector<double> a(static_cast<size_t>(order) + 1, 0.0);
    std::vector<double> before(a.size());
    a[0] = 1.0;

    for (int i = 1; i <= order; ++i) {
        double numerator = 0.0;
        double denominator = 0.0;
        for (int n = 0; n < size - i; ++n) {
            numerator += forward[static_cast<size_t>(n + i)] * backward[static_cast<size_t>(n)];
            denominator += forward[static_cast<size_t>(n + i)] * forward[static_cast<size_t>(n + i)]
                + backward[static_cast<size_t>(n)] * backward[static_cast<size_t>(n)];
        }
        // The reflection coefficient stays within -1 to 1, because 2|fb| never exceeds f² + b².
        const double mu = denominator > 0.0 ? -2.0 * numerator / denominator : 0.0;

        // The update reads a[i - n] from the previous stage; updating a in place would overwrite
        // values still to be read.
        before = a;
        for (int n = 0; n <= i; ++n)
            a[static_cast<size_t>(n)] = before[static_cast<size_t>(n)] + mu * before[static_cast<size_t>(i - n)];

        // Both errors are updated from their values before this stage, held in f and b.
        for (int n = 0; n < size - i; ++n) {
            const double f = forward[static_cast<size_t>(n + i)];
            const double b = backward[static_cast<size_t>(n)];
            forward[static_cast<size_t>(n + i)] = f + mu * b;
            backward[static_cast<size_t>(n)] = b + mu * f;
        }
    }
    for (int k = 0; k < std::min(m, order); ++k)
        coefficients[k] = a[static_cast<size_t>(k) + 1];
}

void linear_prediction(int size, const double* signal, int coefficientCount, const double* coefficients, int count,
                       double* predicted)
{
    for (int j = 0; j < count; ++j) {
        double value = 0.0;
        for (int k = 0; k < coefficientCount; ++k) {
            // With size 4, j = 0 and k = 0 give index 3, the last sample; j = 2 and k = 0 give
            // index 5, which is predicted[1].
            const int index = size + j - 1 - k; // in the signal followed by the predictions
            // The index only falls as k grows, so with fewer samples than coefficients the
            // remaining terms are dropped.
            if (index < 0)
                break;
            value -= coefficients[k] * (index < size ? signal[index] : predicted[index - size]);
        }
        predicted[j] = value;
    }
}
