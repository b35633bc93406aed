#include "periodcheck.h"

#include <algorithm>
#include <cmath>

namespace {
const double kSampleRate = 44100.0;
const double kShortestPeriod = kSampleRate / 3000.0; // the tracker's top frequency
// Samples compared at each lag: a short window's half, so that every lag up
// to it is compared over as many samples; every other one of them is enough
// to tell the lags apart, at half the cost.
const int kCompared = 512;
const int kStride = 2;
// A lag whose difference is above this is not searched around (white noise
// gives about 1 at every lag).
const double kNothingNear = 0.8;

double normalisedDifference(const double* x, int count, int lag)
{
    double difference = 0.0;
    double energy = 0.0;
    const int compared = std::min(kCompared, count - lag);
    for (int j = 0; j < compared; j += kStride) {
        const double a = x[j];
        const double b = x[j + lag];
        difference += (a - b) * (a - b);
        energy += a * a + b * b;
    }
    return energy > 0.0 ? difference / energy : 1.0;
}

// The best whole lag near the period, and its difference. The tracker's
// estimate of a high note may be some hundredths off, more than a lag.
double bestLagNear(const double* x, int count, double period, int& lag)
{
    const int centre = static_cast<int>(std::lround(period));
    lag = centre;
    double best = normalisedDifference(x, count, centre);
    // Noise, or a lag far from any period: nothing near it repeats either.
    if (best > kNothingNear)
        return best;
    const int reach = std::max(1, std::min(3, static_cast<int>(std::lround(0.05 * period))));
    for (int l = std::max(1, centre - reach); l <= centre + reach && l <= count / 2; ++l) {
        if (l == centre)
            continue;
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
    // Where the first level saw the period the tracker confirmed, only that
    // period and its half are tried: both levels may have seen twice the period.
    const bool agree = period > 0.0 && std::fabs(finestDistance - period) <= kSamePeriod * period;
    const double proposed[] = {period, agree ? 0.0 : finestDistance};
    const int largestDivisor = agree ? 2 : kLargestDivisor;
    const int most = 2 * kLargestDivisor;
    int lags[most];
    double differences[most];
    int tried = 0;
    double best = 2.0;
    for (double whole : proposed) {
        for (int divisor = 1; whole > 0.0 && divisor <= largestDivisor; ++divisor) {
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
    // Between whole lags: the vertex of the parabola through the three around the best.
    const double left = normalisedDifference(samples, count, shortest - 1);
    const double centre = normalisedDifference(samples, count, shortest);
    const double right = normalisedDifference(samples, count, shortest + 1);
    const double curvature = left - 2.0 * centre + right;
    const double shift = curvature > 0.0 ? std::max(-0.5, std::min(0.5, 0.5 * (left - right) / curvature)) : 0.0;
    return kSampleRate / (shortest + shift);
}
