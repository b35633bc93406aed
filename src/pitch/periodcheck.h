#ifndef PERIODCHECK_H
#define PERIODCHECK_H

// A candidate period checked against the window's own repetition: the
// squared difference of the window and itself shifted by a lag, normalised by
// their energy (de Cheveigne and Kawahara, "YIN, a fundamental frequency
// estimator for speech and music", 2002; McLeod and Wyvill, "A smarter way
// to find pitch", 2005).

// The wavelet tracker confirms a period only where two of its levels agree.
// A bright tone (a square's or a sawtooth's harmonics up to the top of the
// band) rings at its steps, and the halved levels fold that ringing back as
// partials of no note: they then confirm twice or three times the period, or
// nothing, though the first level saw the period right (and now and then the
// first level, too, sees twice the period). Of the periods the tracker
// proposes and their fractions, the shortest that repeats about as well as
// the best one is the window's period, unless a longer lag repeats clearly
// better: a weak fundamental, a voice's formant or random harmonic phases
// can make both levels see only part of the period. A high bright note's
// period is seldom a whole lag, so the few periods that end near a whole
// sample may repeat far better than one: an exact fraction of the picked lag
// that repeats about as well is the period.
class PeriodCheck
{
public:
    // estimate: the tracker's frequency (Hz; 0 = none); finestDistance: its
    // first level's period (samples; 0 = none). Returns the estimate when it
    // stands, the checked frequency when the window repeats plainly at
    // another of the proposed periods or clearly better at a longer lag, and
    // the estimate unchanged when it repeats plainly at none of them.
    static double check(const double* samples, int count, double estimate, double finestDistance);

    // A window repeats plainly at a lag whose normalised difference is at
    // most this (0: the same samples again; 1: no likeness).
    static constexpr double kPeriodic = 0.2;
    // Lags within this of the best one repeat as well as it does.
    static constexpr double kAsWell = 0.05;
    // A longer lag replaces the picked one when its difference is at most this
    // fraction of the picked one's (and lower by more than kAsWell)...
    static constexpr double kClearlyBetter = 0.5;
    // ...and at most this. A choir's voices, never quite together, repeat
    // only about as well at their period, and as well at chance longer lags.
    static constexpr double kLongerPeriodic = 0.1;
    // Each proposed period is tried whole and divided by 2 up to this.
    static constexpr int kLargestDivisor = 4;
    // The estimate stands when the checked period lies within this fraction of
    // its own (a quarter of a semitone); otherwise the checked period gives the pitch.
    static constexpr double kSamePeriod = 0.015;
};

#endif // PERIODCHECK_H
