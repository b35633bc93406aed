#include "periodcheck.h"

#include <algorithm>
#include <cmath>

namespace {
const double kSampleRate = 44100.0;
const double kShortestPeriod = kSampleRate / 3000.0; // the tracker's top frequency

double normalisedDifference(const double* x, int count, int lag)
{
    double difference = 0.0;
    double energy = 0.0;
    for (int j = 0; j + lag < count; ++j) {
        const double a = x[j];
        const double b = x[j + lag];
        difference += (a - b) * (a - b);
        energy += a * a + b * b;
    }
    return energy > 0.0 ? difference / energy : 1.0;
}

// The best whole lag next to the period, and its difference.
double bestLagNear(const double* x, int count, double period, int& lag)
{
    const int centre = static_cast<int>(std::lround(period));
    double best = 2.0;
    for (int l = std::max(1, centre - 1); l <= centre + 1 && l <= count / 2; ++l) {
        const double difference = normalisedDifference(x, count, l);
        if (difference < best) {
            best = difference;
            lag = l;
        }
    }
    return best;
}
} // namespace

double PeriodCheck::check(const double* samples, int count, double estimate, double finestDistance)
{
    const double period = estimate > 0.0 ? kSampleRate / estimate : 0.0;
    // Where the first level saw the period the tracker confirmed, it stands.
    if (period > 0.0 && std::fabs(finestDistance - period) <= kSamePeriod * period)
        return estimate;
    const double proposed[] = {period, finestDistance};
    const int most = 2 * kLargestDivisor;
    int lags[most];
    double differences[most];
    int tried = 0;
    double best = 2.0;
    for (double whole : proposed) {
        for (int divisor = 1; whole > 0.0 && divisor <= kLargestDivisor; ++divisor) {
            const double lag = whole / divisor;
            if (lag < kShortestPeriod || lag > count / 2)
                continue;
            differences[tried] = bestLagNear(samples, count, lag, lags[tried]);
            best = std::min(best, differences[tried]);
            ++tried;
        }
    }
    if (best > kPeriodic)
        return estimate;
    int shortest = 0;
    for (int i = 0; i < tried; ++i) {
        if (differences[i] <= best + kAsWell && (shortest == 0 || lags[i] < shortest))
            shortest = lags[i];
    }
    if (estimate > 0.0 && std::fabs(shortest - kSampleRate / estimate) <= kSamePeriod * shortest)
        return estimate;
    return kSampleRate / shortest;
}
