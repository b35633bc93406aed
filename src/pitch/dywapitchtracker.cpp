/*
 * Estimates a window's pitch in the time domain. The window is mean-centred, its extrema after
 * zero crossings are found, and the spacings between them are histogrammed level by level while
 * pairwise averaging halves the signal, until two adjacent levels agree on a period. The raw
 * frequency then passes through the tracker's state, which holds the last accepted pitch, a
 * confidence from -1 to 5 and the last raw estimate, so that strays are held, octave errors folded
 * and real changes of note followed. dywapitch_inittracking must run on a tracker before its first
 * dywapitch_computepitch.
 */
#include "dywapitchtracker.h"

#include "debugging.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const int kMaxFlwtLevels = 6;
const double kMaxFrequency = 3000.0;
const int kDifferenceLevels = 3; // extrema paired with their first and second successors
const double kAmplitudeThresholdRatio = 0.75;
const double kSampleRate = 44100.0;

const double kAcceptedError = static_cast<double>(0.2f);
const int kMaxConfidence = 5;
const int kOctaveCorrectionConfidence = 3;

// Relative distance of a from b, the difference truncated to whole hertz.
double distance(double a, double b)
{
    // Differences under 1 Hz count as none, and the divisor is b, so the measure is not symmetric:
    // distance(441.7, 440) is 1 / 440.
    return std::fabs(std::trunc(a - b)) / b;
}
} // namespace

bool _power2p(int value)
{
    if (value < 0)
        return false;
    while (value != 0 && value != 2) {
        if (value & 1)
            return false;
        value >>= 1;
    }
    return true;
}

int _bitcount(int value)
{
    int count = 0;
    while (value != 0 && value != 1 && value != 2) {
        ++count;
        value /= 2;
    }
    return count + (value == 0 ? 0 : value);
}

int _ceil_power2(int value)
{
    if (_power2p(value))
        return value;
    if (value == 1)
        return 2;
    // Not a power of 2: 2 raised to the binary digit count, so 5 becomes 8 and 3 becomes 4.
    return _2power(_bitcount(value));
}

int _floor_power2(int value)
{
    if (_power2p(value))
        return value;
    // One below the ceiling: 5 gives 4, and 1 gives 2 / 2 = 1.
    return _ceil_power2(value) / 2;
}

int _2power(int exponent)
{
    if (exponent <= 0)
        return 1;
    if (exponent >= 31)
        return 1 << 30; // beyond int: the largest power that fits
    return 1 << exponent;
}

int _iabs(int value)
{
    return value < 0 ? -value : value;
}

double _dywapitch_computeWaveletPitch(const double* samples, int start, int count, double* finestDistance)
{
    if (finestDistance)
        *finestDistance = 0.0;
    // A count of 1 floors to 1 and is refused below; a count of 6 uses only the first 4 samples.
    const int n = _floor_power2(count);
    if (samples == nullptr || start < 0 || n < 2)
        return 0.0;

    std::vector<double> x(samples + start, samples + start + n);
    double dc = 0.0;
    double maxValue = 0.0;
    double minValue = 0.0;
    for (double value : x) {
        dc += value;
        maxValue = std::max(maxValue, value);
        minValue = std::min(minValue, value);
    }
    dc /= n;
    // max and min start at 0, so a signal lying wholly above or below 0 still measures its swing
    // against 0; only extrema at least three quarters of that swing from the mean count.
    const double threshold = kAmplitudeThresholdRatio * std::max(maxValue - dc, dc - minValue);

    std::vector<int> minima;
    std::vector<int> maxima;
    std::vector<int> histogram(static_cast<size_t>(n));
    minima.reserve(static_cast<size_t>(n));
    maxima.reserve(static_cast<size_t>(n));

    int length = n;
    double previousModeDistance = -1.0;
    for (int level = 0; level < kMaxFlwtLevels; ++level) {
        // The least spacing, in this level's samples, between two extrema of one kind: 14 at level
        // 0, then 7, 3, 1 and 0 once halving puts a 3000 Hz period under one sample; also the
        // half-width of the histogram window.
        const int delta = static_cast<int>(kSampleRate / (_2power(level) * kMaxFrequency));
        if (length < 2)
            return 0.0;

        minima.clear();
        maxima.clear();
        double previousDv = -1000.0;
        int lastMinimum = -1000000;
        int lastMaximum = -1000000;
        bool awaitMaximum = false;
        bool awaitMinimum = false;
        for (int i = 2; i < length; ++i) {
            const double s = x[static_cast<size_t>(i)] - dc;
            const double s1 = x[static_cast<size_t>(i - 1)] - dc;
            if (s1 <= 0 && s > 0)
                awaitMaximum = true;
            if (s1 >= 0 && s < 0)
                awaitMinimum = true;
            const double dv = s - s1;
            if (previousDv > -1000.0) {
                // A slope turning from falling to rising has its turn at i - 1 but records i;
                // every index is off by the same one, so distances are unaffected.
                if (awaitMinimum && previousDv < 0 && dv >= 0 && std::fabs(s) >= threshold
                    && i > lastMinimum + delta) {
                    minima.push_back(i);
                    lastMinimum = i;
                    awaitMinimum = false;
                }
                if (awaitMaximum && previousDv > 0 && dv <= 0 && std::fabs(s) >= threshold
                    && i > lastMaximum + delta) {
                    maxima.push_back(i);
                    lastMaximum = i;
                    awaitMaximum = false;
                }
            }
            previousDv = dv;
        }
        if (minima.empty() && maxima.empty())
            return 0.0;

        // Distances of this level are below length; what lies beyond from an
        // earlier level is cleared as far as the mode's reach.
        std::fill(histogram.begin(), histogram.begin() + std::min(n, length + delta + 1), 0);
        for (const std::vector<int>* extrema : {&minima, &maxima}) {
            const int count = static_cast<int>(extrema->size());
            for (int k = 0; k < count; ++k) {
                // Pairing with the second successor too keeps a period counted whole when an extra
                // extremum splits it in two.
                for (int j = 1; j < kDifferenceLevels && k + j < count; ++j)
                    ++histogram[static_cast<size_t>(_iabs((*extrema)[k] - (*extrema)[k + j]))];
            }
        }

        int bestDistance = -1;
        int bestValue = -1;
        // The sum over i - delta .. i + delta, slid along.
        int summed = 0;
        for (int j = 0; j < std::min(length, delta); ++j)
            summed += histogram[static_cast<size_t>(j)];
        // At each i the sum covers histogram[i - delta .. i + delta] within the level; the first
        // maximum wins, except that an equal sum at exactly twice the best distance replaces it,
        // preferring the longer period.
        for (int i = 0; i < length; ++i) {
            if (i + delta < length)
                summed += histogram[static_cast<size_t>(i + delta)];
            if (i - delta - 1 >= 0)
                summed -= histogram[static_cast<size_t>(i - delta - 1)];
            if (summed == bestValue && i == 2 * bestDistance) {
                bestDistance = i;
            } else if (summed > bestValue) {
                bestValue = summed;
                bestDistance = i;
            }
        }

        // The stretch around the best distance may hold two groups of
        // distances, the period and a shorter one between two extrema of a
        // period (a clarinet's odd harmonics): averaging them would put the
        // pitch a semitone or more too high. The mode is the group with the
        // most distances, a run of non-empty bins.
        const int low = std::max(0, bestDistance - delta);
        const int high = std::min(n - 1, bestDistance + delta);
        double weighted = 0.0;
        int counted = 0;
        // Bins 49:2, 50:5, 51:1, an empty 52 and 60:3 form groups of 8 and 3 hits, so the mode is
        // (98 + 250 + 51) / 8 = 49.875; an empty bin ends a group and ties keep the earlier group.
        for (int k = low; k <= high;) {
            double groupWeighted = 0.0;
            int groupCounted = 0;
            for (; k <= high && histogram[static_cast<size_t>(k)] > 0; ++k) {
                const int hits = histogram[static_cast<size_t>(k)];
                groupWeighted += static_cast<double>(k) * hits;
                groupCounted += hits;
            }
            if (groupCounted > counted) {
                weighted = groupWeighted;
                counted = groupCounted;
            }
            ++k;
        }
        // Nothing counted: this level confirms nothing, and gives the next nothing to confirm.
        const double modeDistance = counted > 0 ? weighted / counted : -1.0;
        if (level == 0 && finestDistance && modeDistance > 0.0)
            *finestDistance = modeDistance;

        // Halving halves the period in samples, so this distance doubled must lie within 2 * delta
        // of the last level's. A 440 Hz tone shows about 100.2 samples at level 0 and 50.1 at
        // level 1, giving 44100 / (2^0 * 100.2) ≈ 440 Hz; level 0 never returns, having no
        // previous.
        if (previousModeDistance > -1.0 && modeDistance > -1.0
            && std::fabs(2.0 * modeDistance - previousModeDistance) <= 2.0 * delta) {
            return kSampleRate / (std::pow(2.0, level - 1) * previousModeDistance);
        }
        previousModeDistance = modeDistance;

        // The sixth level can only confirm the fifth.
        if (level + 1 >= kMaxFlwtLevels)
            return 0.0;
        const int half = length / 2;
        // Slot i is written only after slots 2i and 2i + 1, at or beyond it, are read; n being a
        // power of 2 keeps each length even.
        for (int i = 0; i < half; ++i)
            x[static_cast<size_t>(i)] = (x[static_cast<size_t>(2 * i)] + x[static_cast<size_t>(2 * i + 1)]) / 2.0;
        length = half;
    }
    return 0.0;
}

double _dywapitch_dynamicprocess(_dywapitchtracker* tracker, double pitch)
{
    // A raw 0 and -1 both mean no pitch from here on.
    if (pitch == 0.0)
        pitch = -1.0;
    double estimate = -1.0;
    double& previous = tracker->_prevPitch;
    int& confidence = tracker->_pitchConfidence;
    bool folded = false;

    if (pitch != -1.0) {
        if (previous == -1.0) {
            estimate = pitch;
            previous = pitch;
            confidence = 1;
        } else if (distance(previous, pitch) < kAcceptedError) {
            previous = pitch;
            estimate = pitch;
            confidence = std::min(kMaxConfidence, confidence + 1);
        } else if (confidence >= kOctaveCorrectionConfidence && distance(previous, 2.0 * pitch) < kAcceptedError) {
            // A stray octave error is folded back, but each fold costs
            // confidence: a sound that stays an octave away is a leap.
            estimate = 2.0 * pitch;
            previous = estimate;
            confidence -= 2;
            folded = true;
        } else if (confidence >= kOctaveCorrectionConfidence && distance(previous, 0.5 * pitch) < kAcceptedError) {
            estimate = 0.5 * pitch;
            previous = estimate;
            confidence -= 2;
            folded = true;
        } else if (tracker->_lastRaw != -1.0 && distance(tracker->_lastRaw, pitch) < kAcceptedError) {
            // Two windows in a row agree on the new pitch: no stray estimate
            // but a change of note, which holding the old pitch would hide.
            estimate = pitch;
            previous = pitch;
            confidence = 2;
        } else if (confidence >= 1) {
            estimate = previous;
            confidence = std::max(0, confidence - 1);
        } else {
            estimate = pitch;
            previous = pitch;
            confidence = 1;
        }
    } else if (previous != -1.0) {
        if (confidence >= 1) {
            estimate = previous;
            confidence = std::max(0, confidence - 1);
        } else {
            previous = -1.0;
            confidence = 0;
            estimate = -1.0;
        }
    }

    // A missing pitch stores -1, so a window without pitch in between breaks the two-in-a-row
    // agreement.
    tracker->_lastRaw = pitch;
    tracker->_folded = folded;
    // Confidence -1, left by init when no pitch has come yet, or 0 yields 0.
    const double result = confidence >= 1 ? estimate : -1.0;
    return result == -1.0 ? 0.0 : result;
}

void dywapitch_inittracking(_dywapitchtracker* tracker)
{
    tracker->_prevPitch = -1.0;
    tracker->_pitchConfidence = -1;
    tracker->_lastRaw = -1.0;
    tracker->_folded = false;
}

int dywapitch_neededsamplecount(int minFrequency)
{
    if (minFrequency <= 0)
        return 0;
    // 132300 / minFrequency is three periods of minFrequency at 44100 Hz: 80 Hz gives 1653,
    // rounded up to 2048.
    return _ceil_power2(static_cast<int>(132300.0 / minFrequency));
}

double dywapitch_computepitch(_dywapitchtracker* tracker, double* samples, int startSample, int sampleCount)
{
    const double raw = _dywapitch_computeWaveletPitch(samples, startSample, sampleCount);
    // The confidence logged is the one before this window updates it.
    DLOG(TraceLevel, "pitch-wavl", "raw pitch: %2.lf ; confidence: %.2lf", raw,
         static_cast<double>(tracker->_pitchConfidence));
    return _dywapitch_dynamicprocess(tracker, raw);
}
