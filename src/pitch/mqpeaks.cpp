/*
 * Picks the loudest spectral peaks of a windowed frame and links them to the peaks of the previous
 * frame. init_mq allocates the window, transform and scratch once. find_peaks windows, transforms,
 * keeps local maxima above the threshold, ranks the loudest maxPeaks and returns them sorted by
 * frequency. track_peaks links them to params->prevPeaks and shifts the lists, so params owns the
 * last two frames' peaks, which reset_mq and destroy_mq free, the older frame first.
 */
#include "mqpeaks.h"

#include "onsetdetectionfunction.h"
#include "realfft.h"

#include <algorithm>
#include <cmath>

namespace {
// Bin frequencies assume this rate: a frame of 1024 samples gives 44100 / 1024, about 43.07 Hz per
// bin.
const double kSampleRate = 44100.0;

PeakList* newNode(Peak* peak)
{
    return new PeakList{nullptr, nullptr, peak};
}

// Frees a frame's peaks, first unhooking the following frame's back links to them.
void freeFramePeaks(PeakList* list)
{
    // Only a back link that still points at this peak is cleared, so a following peak matched
    // elsewhere keeps its link.
    for (PeakList* node = list; node; node = node->next) {
        if (node->peak && node->peak->next && node->peak->next->previous == node->peak)
            node->peak->next->previous = nullptr;
    }
    delete_peak_list(list);
}
} // namespace

int init_mq(MQParameters* params)
{
    // A size below 1 becomes 1, giving one bin and no empty buffers.
    params->frameSize = std::max(1, params->frameSize);
    const int size = params->frameSize;
    // For example, 1024 samples give 513 bins, from zero up to half the sample rate.
    params->numBins = size / 2 + 1;
    params->fundamental = kSampleRate / size;
    params->window = new double[static_cast<size_t>(size)];
    std::fill(params->window, params->window + size, 1.0);
    hann_window(size, params->window);
    // The trailing () zero-fills the input buffer.
    params->fftIn = new double[static_cast<size_t>(size)]();
    params->fft = new RealFft(size);
    params->fftOut = new std::complex<double>[static_cast<size_t>(params->numBins)];
    // With no previous peaks the first track_peaks call links nothing and only stores its list.
    params->prevPeaks = nullptr;
    params->prevPrevPeaks = nullptr;
    const size_t bins = static_cast<size_t>(params->numBins);
    params->magnitudes = new double[bins];
    params->maxima = new int[bins];
    params->loudAmplitudes = new float[bins];
    params->loudBins = new int[bins];
    return 0;
}

void reset_mq(MQParameters* params)
{
    // The previous frame's peaks point back at the older ones: those go first.
    freeFramePeaks(params->prevPrevPeaks);
    freeFramePeaks(params->prevPeaks);
    params->prevPrevPeaks = nullptr;
    params->prevPeaks = nullptr;
}

void destroy_mq(MQParameters* params)
{
    // The peaks go before the buffers, and every pointer is nulled, so a repeated call deletes
    // only null pointers.
    reset_mq(params);
    delete[] params->window;
    delete[] params->fftIn;
    delete params->fft;
    delete[] params->fftOut;
    delete[] params->magnitudes;
    delete[] params->maxima;
    delete[] params->loudAmplitudes;
    delete[] params->loudBins;
    params->window = nullptr;
    params->fftIn = nullptr;
    params->fft = nullptr;
    params->fftOut = nullptr;
    params->magnitudes = nullptr;
    params->maxima = nullptr;
    params->loudAmplitudes = nullptr;
    params->loudBins = nullptr;
}

PeakList* new_peak_list()
{
    // An empty list is a single node with a null peak, which the other functions treat as length
    // 0.
    return newNode(nullptr);
}

void delete_peak_list(PeakList* peakList)
{
    while (peakList) {
        PeakList* next = peakList->next;
        delete peakList->peak;
        delete peakList;
        peakList = next;
    }
}

PeakList* add_peak(Peak* newPeak, PeakList* peakList)
{
    if (!peakList)
        peakList = new_peak_list();
    // The first peak fills the empty head node in place.
    if (!peakList->peak) {
        peakList->peak = newPeak;
        return peakList;
    }
    PeakList* node = peakList;
    PeakList* before = nullptr;
    // Kept amplitudes 5, 3, 3 and a new 3: the walk passes only the 5, so the new peak goes
    // second.
    while (node && node->peak->amplitude > newPeak->amplitude) {
        before = node;
        node = node->next;
    }
    PeakList* inserted = newNode(newPeak);
    inserted->next = node;
    inserted->previous = before;
    if (node)
        node->previous = inserted;
    // A peak inserted at the front becomes the new head, so callers must keep the returned
    // pointer.
    if (!before)
        return inserted;
    before->next = inserted;
    return peakList;
}

int peak_list_length(const PeakList* peakList)
{
    int count = 0;
    for (; peakList && peakList->peak; peakList = peakList->next)
        ++count;
    return count;
}

PeakList* merge(PeakList* left, PeakList* right)
{
    // A dummy head on the stack gives the first splice the same path as the rest; it is never
    // returned.
    PeakList head{nullptr, nullptr, nullptr};
    PeakList* tail = &head;
    while (left && right) {
        // Ties keep the left run first: the sort is stable.
        if (right->peak->frequency < left->peak->frequency) {
            tail->next = right;
            right = right->next;
        } else {
            tail->next = left;
            left = left->next;
        }
        tail = tail->next;
    }
    // One run is exhausted, so the remainder of the other is appended whole.
    tail->next = left ? left : right;
    // The splice set only next, so back links are rebuilt in a second pass.
    PeakList* previous = nullptr;
    for (PeakList* node = head.next; node; node = node->next) {
        node->previous = previous;
        previous = node;
    }
    return head.next;
}

PeakList* merge_sort(PeakList* peakList, int count)
{
    if (!peakList || count <= 1) {
        if (peakList)
            peakList->previous = nullptr;
        return peakList;
    }
    // With count 5, half is 2: middle stops on the second node and the right run starts at the
    // third with count 3.
    const int half = count / 2;
    PeakList* middle = peakList;
    for (int i = 1; i < half; ++i)
        middle = middle->next;
    PeakList* right = middle->next;
    middle->next = nullptr;
    return merge(merge_sort(peakList, half), merge_sort(right, count - half));
}

PeakList* sort_peaks_by_frequency(PeakList* peakList, int count)
{
    if (!peakList || !peakList->peak)
        return peakList;
    return merge_sort(peakList, count);
}

void free_peak_below(PeakList* node)
{
    PeakList* below = node ? node->next : nullptr;
    if (!below)
        return;
    node->next = below->next;
    if (below->next)
        below->next->previous = node;
    // Reciprocal links from neighbouring frames' peaks are cut before the peak is freed.
    if (Peak* peak = below->peak) {
        if (peak->next && peak->next->previous == peak)
            peak->next->previous = nullptr;
        if (peak->previous && peak->previous->next == peak)
            peak->previous->next = nullptr;
    }
    // Detached so that delete_peak_list frees only this node and its peak.
    below->next = nullptr;
    delete_peak_list(below);
}

double get_magnitude(double re, double im)
{
    return std::sqrt(re * re + im * im);
}

double get_phase(double re, double im)
{
    return std::atan2(im, re);
}

PeakList* find_peaks(int size, const double* frame, MQParameters* params)
{
    const int frameSize = params->frameSize;
    // Short frames are zero-padded and long ones truncated to frameSize; a negative size copies
    // nothing.
    const int copied = std::min(std::max(size, 0), frameSize);
    for (int i = 0; i < copied; ++i)
        params->fftIn[i] = frame[i] * params->window[i];
    std::fill(params->fftIn + copied, params->fftIn + frameSize, 0.0);
    params->fft->transform(params->fftIn, params->fftOut);

    // Maxima are found on squared magnitudes (the same order) in passes without
    // branches on the data: on noise, where every third bin is a maximum, the
    // branches of a single pass were mostly mispredicted.
    const std::complex<double>* bins = params->fftOut;
    const int numBins = params->numBins;
    double* magnitudes = params->magnitudes;
    for (int k = 0; k < numBins; ++k)
        magnitudes[k] = std::norm(bins[k]);
    // Squares keep the order of magnitudes, so a threshold of 0.1 becomes 0.01; a threshold of
    // zero or less becomes -1, which every squared magnitude exceeds.
    const double threshold = params->peakThreshold > 0.0 ? params->peakThreshold * params->peakThreshold : -1.0;
    int* maxima = params->maxima;
    int maximumCount = 0;
    // The first and last bins have one neighbour and are never maxima.
    for (int k = 1; k < numBins - 1; ++k) {
        const double current = magnitudes[k];
        // The index is always written but kept only when the count advances; the next bin
        // overwrites a rejected one.
        maxima[maximumCount] = k;
        maximumCount += (current > magnitudes[k - 1]) & (current > magnitudes[k + 1]) & (current > threshold);
    }

    // Only the loudest maxPeaks maxima become peaks with a phase, ranked loudest
    // first; a new one goes before the first kept one that is not louder, as in
    // add_peak, so of equally loud ones the higher bin ranks first.
    const int keep = std::min(std::max(0, params->maxPeaks), numBins);
    float* loudAmplitudes = params->loudAmplitudes;
    int* loudBins = params->loudBins;
    int loudCount = 0;
    for (int i = 0; i < maximumCount; ++i) {
        const int k = maxima[i];
        const float amplitude = static_cast<float>(std::sqrt(magnitudes[k]));
        // With the ranking full, a maximum quieter than the last kept is dropped, while an equally
        // loud one still enters and pushes the last out; keep 0 drops all.
        if (loudCount == keep && (keep == 0 || loudAmplitudes[keep - 1] > amplitude))
            continue;
        // Kept 9, 5, 2 with keep 3 and a new 5 from a higher bin: at starts on the last slot,
        // shifts the 2 out and the 5 down, and stops below the 9, leaving 9, 5 (new), 5.
        int at = std::min(loudCount, keep - 1);
        while (at > 0 && !(loudAmplitudes[at - 1] > amplitude)) {
            loudAmplitudes[at] = loudAmplitudes[at - 1];
            loudBins[at] = loudBins[at - 1];
            --at;
        }
        loudAmplitudes[at] = amplitude;
        loudBins[at] = k;
        loudCount = std::min(loudCount + 1, keep);
    }

    // The head node takes the first peak, later ones are appended in loudness order.
    PeakList* peaks = new_peak_list();
    PeakList* tail = peaks;
    for (int i = 0; i < loudCount; ++i) {
        const int k = loudBins[i];
        const std::complex<double>& bin = bins[k];
        // Frequency is bin times bin width and phase the angle of the bin; the peak starts with no
        // links.
        auto* peak = new Peak{loudAmplitudes[i], static_cast<float>(k * params->fundamental),
                              static_cast<float>(get_phase(bin.real(), bin.imag())), k, nullptr, nullptr};
        if (!tail->peak) {
            tail->peak = peak;
            continue;
        }
        PeakList* node = newNode(peak);
        node->previous = tail;
        tail->next = node;
        tail = node;
    }
    // loudCount equals the number of listed peaks, so the whole list is sorted; with none the
    // empty node is returned.
    return sort_peaks_by_frequency(peaks, loudCount);
}

Peak* find_closest_match(const Peak* peak, PeakList* peakList, double matchingInterval, bool backwards)
{
    Peak* best = nullptr;
    // Starting at the interval admits only strictly nearer candidates, and the strict comparison
    // keeps the first of equal ones.
    double bestDistance = matchingInterval;
    for (PeakList* node = peakList; node && node->peak; node = node->next) {
        Peak* candidate = node->peak;
        // Forwards skips current peaks already claimed; backwards skips previous peaks already
        // continued.
        if (backwards ? candidate->next != nullptr : candidate->previous != nullptr)
            continue;
        const double distance = std::fabs(static_cast<double>(candidate->frequency) - peak->frequency);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

PeakList* track_peaks(PeakList* peakList, MQParameters* params)
{
    const double interval = params->matchingInterval;
    // An empty current list links nothing, but the lists still shift below.
    if (peakList && peakList->peak) {
        for (PeakList* node = params->prevPeaks; node && node->peak; node = node->next) {
            Peak* previous = node->peak;
            Peak* current = find_closest_match(previous, peakList, interval, false);
            if (!current)
                continue;
            // A link is made only when the match is mutual: the current peak's nearest free
            // previous peak must be this one.
            Peak* reverse = find_closest_match(current, params->prevPeaks, interval, true);
            if (reverse == previous) {
                current->previous = previous;
                previous->next = current;
                continue;
            }
            // The closest current peak belongs to another previous peak: take the
            // nearest free one below it, if this peak reaches it.
            Peak* below = nullptr;
            for (PeakList* other = peakList; other && other->peak; other = other->next) {
                Peak* candidate = other->peak;
                if (candidate == current || candidate->previous || candidate->frequency >= current->frequency)
                    continue;
                if (!below || candidate->frequency > below->frequency)
                    below = candidate;
            }
            // The peak below must itself lie within the interval, otherwise this previous peak's
            // track ends here.
            if (below && std::fabs(static_cast<double>(below->frequency) - previous->frequency) < interval) {
                below->previous = previous;
                previous->next = below;
            }
        }
    }
    // The frame two back is freed only now, cutting prevPeaks' back links into it, and each list
    // moves back one frame; peakList then belongs to params.
    freeFramePeaks(params->prevPrevPeaks);
    params->prevPrevPeaks = params->prevPeaks;
    params->prevPeaks = peakList;
    return peakList;
}
