#ifndef MQPEAKS_H
#define MQPEAKS_H

// Spectral peak picking and frame-to-frame peak tracking:
// McAulay and Quatieri, "Speech analysis/synthesis based on a sinusoidal
// representation" (1986), as used by Glover, Lazzarini and Timoney,
// "Real-time detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

#include <complex>

class RealFft;

struct Peak
{
    float amplitude;
    float frequency; // Hz
    float phase; // radians
    int bin;
    Peak* next; // the matched peak of the following frame
    Peak* previous; // the matched peak of the preceding frame
};

// Singly linked through next, with a back link; an empty list is one node
// without a peak.
struct PeakList
{
    PeakList* next;
    PeakList* previous;
    Peak* peak;
};

struct MQParameters
{
    int frameSize;
    int maxPeaks; // 20
    int numBins; // frame size / 2 + 1
    double peakThreshold; // 0.1
    double fundamental; // bin width in Hz
    double matchingInterval; // Hz, 200
    double* window;
    double* fftIn;
    RealFft* fft;
    std::complex<double>* fftOut;
    PeakList* prevPeaks;
    PeakList* prevPrevPeaks;
    // Scratch of find_peaks, numBins each, so that a frame allocates no buffers.
    double* magnitudes; // squared
    int* maxima;
    float* loudAmplitudes;
    int* loudBins;
};

// Window, buffers and transform for params->frameSize (at least 1); no tracked peaks.
int init_mq(MQParameters* params);
// Frees the peaks of the two previous frames.
void reset_mq(MQParameters* params);
// Frees everything init_mq made and the tracked peaks.
void destroy_mq(MQParameters* params);

// The loudest maxPeaks peaks of the frame (frameSize samples), ascending in frequency.
PeakList* find_peaks(int size, const double* frame, MQParameters* params);
// Links the previous frame's peaks to the current ones; the list becomes the
// previous frame's, owned by params.
PeakList* track_peaks(PeakList* peakList, MQParameters* params);

PeakList* new_peak_list();
// Frees the nodes and their peaks.
void delete_peak_list(PeakList* peakList);
// Inserts by descending amplitude, before the first peak that is not louder.
PeakList* add_peak(Peak* newPeak, PeakList* peakList);
int peak_list_length(const PeakList* peakList);
// Stable sort by ascending frequency of the first count nodes' peaks.
PeakList* merge_sort(PeakList* peakList, int count);
PeakList* merge(PeakList* left, PeakList* right);
PeakList* sort_peaks_by_frequency(PeakList* peakList, int count);
// The peak of the list closest in frequency to peak and nearer than the
// interval, among those without a previous link (forwards) or without a next
// link (backwards); the first of equally close ones.
Peak* find_closest_match(const Peak* peak, PeakList* peakList, double matchingInterval, bool backwards);
// Takes the node that follows node (the peak below it in an amplitude-ordered
// list) out of the list and frees it with its peak, which the list owns;
// peaks of other frames linked to it lose that link. Nothing below: nothing.
void free_peak_below(PeakList* node);
double get_magnitude(double re, double im);
double get_phase(double re, double im);

#endif // MQPEAKS_H
