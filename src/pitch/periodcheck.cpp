#include "periodcheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
// Longer lags are screened over every eighth sample; such a rough difference
// may stray this far from the full one.
const int kRoughStride = 8;
const double kRoughSlack = 0.15;

double normalisedDifference(const double* x, int count, int lag, int stride = kStride)
{
    double difference = 0.0;
    double energy = 0.0;
    const int compared = std::min(kCompared, count - lag);
    for (int j = 0; j < compared; j += stride) {
        const double a = x[j];
        const double b = x[j + lag];
        difference += (a - b) * (a - b);
        energy += a * a + b * b;
    }
    return energy > 0.0 ? difference / energy : 1.0;
}

// Of the first eight multiples of any period one ends within a ninth of a
// sample of a whole lag, where the wave repeats about as well as at any
// further one: the tracker has no cause to read more periods as one.
const int kMostParts = 8;
// Half the taps of the kernel that shifts the window by part of a sample.
const int kHalfTaps = 8;

// The difference at a lag between whole samples, the shifted window read
// through a Hann-windowed sinc.
double fractionalDifference(const double* x, int count, double lag, int stride)
{
    const int whole = static_cast<int>(std::floor(lag));
    const double part = lag - whole;
    double weights[2 * kHalfTaps];
    double sum = 0.0;
    // sin(pi (n - part)) for a whole n is -(-1)^n sin(pi part).
    const double sine = std::sin(M_PI * part);
    for (int t = 0; t < 2 * kHalfTaps; ++t) {
        const int n = t - (kHalfTaps - 1);
        const double u = n - part;
        const double sinc = std::fabs(u) < 1e-9 ? 1.0 : (n % 2 == 0 ? -sine : sine) / (M_PI * u);
        weights[t] = sinc * (0.5 + 0.5 * std::cos(M_PI * u / kHalfTaps));
        sum += weights[t];
    }
    // From the kernel's reach on, so that short lags, too, have samples before.
    const double* from = x + kHalfTaps;
    const int compared = std::min(kCompared, count - whole - 2 * kHalfTaps);
    if (compared <= 0 || sum <= 0.0)
        return 2.0;
    double difference = 0.0;
    double energy = 0.0;
    for (int j = 0; j < compared; j += stride) {
        const double a = from[j];
        const double* around = from + j + whole - (kHalfTaps - 1);
        double b = 0.0;
        for (int t = 0; t < 2 * kHalfTaps; ++t)
            b += weights[t] * around[t];
        b /= sum;
        difference += (a - b) * (a - b);
        energy += a * a + b * b;
    }
    return energy > 0.0 ? difference / energy : 1.0;
}

// The vertex of the parabola through the differences at the three lags
// around a whole lag.
double vertexNear(const double* x, int count, int lag)
{
    const double left = normalisedDifference(x, count, lag - 1);
    const double centre = normalisedDifference(x, count, lag);
    const double right = normalisedDifference(x, count, lag + 1);
    const double curvature = left - 2.0 * centre + right;
    const double shift = curvature > 0.0 ? std::max(-0.5, std::min(0.5, 0.5 * (left - right) / curvature)) : 0.0;
    return lag + shift;
}

// A high bright note's period is seldom a whole lag: the nearest whole lag
// leaves its top harmonics out of step, while the few periods that happen to
// end near a whole sample (3 of A#5's 47.3, 7 of C6's 42.1) repeat almost
// exactly, and the tracker then reads those few periods as one. The shortest
// exact fraction of the picked lag that repeats within bound, and plainly
// not at its own half, is the period; 0 when none is. (A low smooth wave
// differs little from itself at any short lag: it is unlike itself only
// half a period on.)
double shortestExactFraction(const double* x, int count, int picked, double bound, double& difference)
{
    if (picked < 2 || picked + 1 > count / 2)
        return 0.0;
    const double lag = vertexNear(x, count, picked);
    for (int parts = std::min(kMostParts, static_cast<int>(lag / kShortestPeriod)); parts >= 2; --parts) {
        const double fraction = lag / parts;
        if (fractionalDifference(x, count, fraction, kRoughStride) > bound + kRoughSlack)
            continue;
        difference = fractionalDifference(x, count, fraction, kStride);
        if (difference <= bound && fractionalDifference(x, count, 0.5 * fraction, kStride) > kNothingNear)
            return fraction;
    }
    return 0.0;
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

// A window whose second half holds under this share of its first half's
// energy is a note's release (a decay of some 100 dB a second).
const double kDying = 0.75;

bool dyingAway(const double* x, int count)
{
    double first = 0.0;
    double second = 0.0;
    for (int i = 0; i < count / 2; ++i)
        first += x[i] * x[i];
    for (int i = count / 2; i < count; ++i)
        second += x[i] * x[i];
    return second < kDying * first;
}

// Where the picked lag is only part of the period (a strong even harmonic, a
// formant ringing between harmonics, random phases that give the wave no
// plain shape) or a few samples off it, the window repeats far better at a
// longer lag, not always a whole multiple of the picked one. Every longer lag
// is weighed; the shortest dip that repeats about as well as the best of them
// is taken when that best repeats plainly and clearly better than the picked
// lag. A release keeps the tracker's reading: a longer lag there would only
// lend the dying note's pitch to an onset the release set off. Returns 0 when
// no longer lag does.
int clearlyBetterLongerLag(const double* x, int count, int picked, double pickedDifference)
{
    if (pickedDifference <= PeriodCheck::kAsWell || dyingAway(x, count))
        return 0;
    const int first = picked + 1;
    const int last = count / 2;
    if (first > last)
        return 0;
    // Every other lag, over every eighth sample: a quarter of the cost of
    // each, and a tone below 3 kHz has no dip narrower than two lags.
    std::vector<double> rough((last - first) / 2 + 1);
    for (int i = 0; i < static_cast<int>(rough.size()); ++i)
        rough[i] = normalisedDifference(x, count, first + 2 * i, kRoughStride);
    // Each rough dip that may repeat plainly enough, followed downhill to the
    // bottom of its dip in full.
    std::vector<std::pair<int, double>> dips;
    const int screened = static_cast<int>(rough.size());
    for (int i = 0; i < screened; ++i) {
        const bool lowest
            = (i == 0 || rough[i - 1] >= rough[i]) && (i + 1 == screened || rough[i + 1] >= rough[i]);
        if (!lowest || rough[i] > PeriodCheck::kLongerPeriodic + kRoughSlack)
            continue;
        int lag = first + 2 * i;
        double d = normalisedDifference(x, count, lag);
        for (;;) {
            const double before = lag > first ? normalisedDifference(x, count, lag - 1) : 2.0;
            const double after = lag < last ? normalisedDifference(x, count, lag + 1) : 2.0;
            if (before < d && before <= after) {
                --lag;
                d = before;
            } else if (after < d) {
                ++lag;
                d = after;
            } else {
                break;
            }
        }
        dips.emplace_back(lag, d);
    }
    double best = 2.0;
    for (const auto& dip : dips)
        best = std::min(best, dip.second);
    if (best > PeriodCheck::kLongerPeriodic || best > PeriodCheck::kClearlyBetter * pickedDifference
        || best > pickedDifference - PeriodCheck::kAsWell)
        return 0;
    const double bound = std::min(best + PeriodCheck::kAsWell, PeriodCheck::kClearlyBetter * pickedDifference);
    int shortest = 0;
    for (const auto& dip : dips) {
        if (dip.second <= bound && (shortest == 0 || dip.first < shortest))
            shortest = dip.first;
    }
    return shortest;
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
    if (tried == 0)
        return estimate;
    int shortest = 0;
    double picked = 2.0;
    for (int i = 0; i < tried; ++i) {
        if (differences[i] <= best + kAsWell && (shortest == 0 || lags[i] < shortest)) {
            shortest = lags[i];
            picked = differences[i];
        }
    }
    double exact = 0.0;
    if (best <= kPeriodic) {
        double difference = 2.0;
        exact = shortestExactFraction(samples, count, shortest, best + kAsWell, difference);
        if (exact > 0.0) {
            shortest = static_cast<int>(std::lround(exact));
            picked = difference;
        }
    }
    const int longer = clearlyBetterLongerLag(samples, count, shortest, picked);
    if (longer > 0) {
        shortest = longer;
        exact = 0.0;
    } else if (best > kPeriodic) {
        return estimate;
    }
    const double checked = exact > 0.0 ? exact : shortest;
    if (estimate > 0.0 && std::fabs(checked - kSampleRate / estimate) <= kSamePeriod * checked)
        return estimate;
    return kSampleRate / (exact > 0.0 ? exact : vertexNear(samples, count, shortest));
}
