#ifndef RTONSETDETECTION_H
#define RTONSETDETECTION_H

// Real-time peak picking with an adaptive median threshold: Brossier, Bello
// and Plumbley, "Real-time temporal segmentation of note objects in music signals" (2004).

// The lower median (rank (n - 1) / 2 ascending) found by in-place selection;
// the array is reordered. 0 for n of 0 or less.
double median(double* values, int n);
// The average; 0 for n of 0 or less.
double mean(const double* values, int n);

// Says, one detection-function value at a time, whether the previous value was
// an onset: a local maximum above a threshold that follows the median and mean
// of the recent values and the loudest onset so far.
class RTOnsetDetection
{
public:
    RTOnsetDetection();

    // How the sound changed at a value: it fell (its peaks lost more than
    // they gained), faded (they lost several times what they gained) or died
    // away (its level fell steeply).
    enum class Fall { None, Falling, Fading, Dying };
    // A value that died away is no onset, and counts at most as the median:
    // short notes bring a release into every window and it would raise the
    // threshold over the next attack. A value that faded is no onset when the
    // next still falls; it keeps its value, which a tremolo's next swell is
    // measured against.
    bool is_onset(double value, Fall fall = Fall::None);
    // Values after an onset in which no other onset is reported (0: none);
    // the frames that overlap the one that showed the attack.
    void setMinimumGap(int values);
    // The sound is back where it was before the last onset (a clap has died
    // away into the room's noise): the attack's values no longer raise the
    // threshold, which would otherwise hide a next attack within the window.
    // Nothing once the window has let them go, or without an onset.
    void attackOver();
    // The sound fell and is rising again (a note sung again from a dip): the
    // newest values, those of the fall, count at most as the level, so that
    // the fall does not raise the threshold the rise is measured against.
    // A dip that a sounding note rises from again: until the next onset, or
    // for a window of values, a rise's values count as its foot in the
    // threshold, so that a gentle rise does not raise it over its own peak.
    void fallOver(int values, double level, bool dip = false);
    // The median of the values the threshold was last made from.
    double currentMedian() const { return m_median; }
    // Where the last onset's peak most likely lies, in values after the one
    // that peaked: the vertex of the parabola through it and its neighbours,
    // within half a value either way.
    double peak_offset() const { return m_peakOffset; }

private:
    static constexpr int kWindow = 10; // median window n
    double m_previousValues[kWindow]; // newest first
    double m_scratch[kWindow];
    double m_threshold;
    double m_meanWeight;
    double m_medianWeight;
    double m_largestPeak;
    double m_peakWeight;
    double m_noiseRatio;
    double m_noiseLevel; // nothing raises it yet: values must only exceed 0
    bool m_heard; // a value has been heard since construction
    int m_minimumGap;
    int m_sinceOnset;
    double m_peakOffset;
    double m_median; // of the values the threshold was last made from
    double m_fallbackLevel; // the median before the last onset
    int m_attackValues; // the newest values that are the last onset's attack (0: over, or out of the window)
    Fall m_lastFall; // at the newest value
    int m_riseFromDip; // values left in which a rise from a dip is measured from its foot
};

#endif // RTONSETDETECTION_H
