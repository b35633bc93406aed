#include "rtonsetdetection.h"

#include <algorithm>
#include <limits>

double median(double* values, int n)
{
    if (n <= 0)
        return 0.0;
    double* middle = values + (n - 1) / 2;
    std::nth_element(values, middle, values + n);
    return *middle;
}

double mean(const double* values, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    return sum / n;
}

RTOnsetDetection::RTOnsetDetection()
    : m_threshold(static_cast<double>(0.1f))
    , m_meanWeight(1.35)
    , m_medianWeight(1.0)
    , m_largestPeak(0.0)
    , m_peakWeight(static_cast<double>(0.05f))
    , m_noiseRatio(static_cast<double>(0.05f))
    , m_noiseLevel(0.0)
    , m_heard(false)
    , m_minimumGap(0)
    , m_sinceOnset(std::numeric_limits<int>::max())
    , m_peakOffset(0.0)
    , m_median(0.0)
    , m_fallbackLevel(0.0)
    , m_attackValues(0)
    , m_lastFall(Fall::None)
    , m_riseFromDip(0)
{
    std::fill(m_previousValues, m_previousValues + kWindow, 0.0);
    std::fill(m_scratch, m_scratch + kWindow, 0.0);
}

void RTOnsetDetection::attackOver()
{
    // From its rise to the newest value, the attack counts as the level before it.
    for (int i = 0; i < m_attackValues; ++i)
        m_previousValues[i] = std::min(m_previousValues[i], m_fallbackLevel);
    m_attackValues = 0;
}

void RTOnsetDetection::fallOver(int values, double level, bool dip)
{
    m_riseFromDip = dip ? kWindow : 0;
    for (int i = 0; i < std::min(values, kWindow); ++i)
        m_previousValues[i] = std::min(m_previousValues[i], level);
}

void RTOnsetDetection::setMinimumGap(int values)
{
    m_minimumGap = std::max(0, values);
}

bool RTOnsetDetection::is_onset(double value, Fall fall)
{
    // The history begins with the first value heard, not with silence that
    // was never heard: steady noise at the start is no attack.
    if (!m_heard)
        std::fill(m_previousValues, m_previousValues + kWindow, value);
    m_heard = true;
    const bool released = m_lastFall == Fall::Fading && fall != Fall::None;
    const double p0 = m_previousValues[0];
    const double p1 = m_previousValues[1];
    // The frames that still hold an attack's samples show it again: one onset for one attack.
    const bool held = m_sinceOnset < m_minimumGap;
    const bool onset = !held && !released && p0 > m_threshold && p0 > value && p0 > p1
        && value > m_noiseRatio * m_noiseLevel;
    if (onset) {
        m_sinceOnset = 0;
        m_fallbackLevel = m_median;
        m_attackValues = 3; // its rise, its peak and this value, once this value is in
        // A strict maximum: the parabola opens downwards.
        const double curvature = p1 - 2.0 * p0 + value;
        m_peakOffset = std::max(-0.5, std::min(0.5, 0.5 * (p1 - value) / curvature));
    } else if (m_sinceOnset < m_minimumGap) {
        ++m_sinceOnset;
    }

    if (m_attackValues > 0 && !onset)
        m_attackValues = m_attackValues < kWindow ? m_attackValues + 1 : 0;

    std::copy(m_previousValues, m_previousValues + kWindow, m_scratch);
    // After a dip a rise's own values do not raise the threshold its peak must pass.
    int foot = 0;
    while (m_riseFromDip > 0 && foot + 1 < kWindow && m_scratch[foot] > m_scratch[foot + 1])
        ++foot;
    m_riseFromDip = onset ? 0 : std::max(0, m_riseFromDip - 1);
    for (int i = 0; i < foot; ++i)
        m_scratch[i] = m_scratch[foot];
    const double average = mean(m_scratch, kWindow);
    m_median = median(m_scratch, kWindow);
    m_threshold = m_medianWeight * m_median + m_meanWeight * average + m_peakWeight * m_largestPeak;

    std::copy_backward(m_previousValues, m_previousValues + kWindow - 1, m_previousValues + kWindow);
    m_previousValues[0] = fall == Fall::Dying ? std::min(value, m_median) : value;
    m_lastFall = fall;

    if (onset && m_previousValues[1] > m_largestPeak)
        m_largestPeak = m_previousValues[1];
    return onset;
}
