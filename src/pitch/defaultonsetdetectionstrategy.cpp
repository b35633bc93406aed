#include "defaultonsetdetectionstrategy.h"

#include "debugging.h"
#include "lpcomplexodf.h"
#include "peakampdifferenceodf.h"
#include "pitchdetector.h"
#include "rtonsetdetection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// Of a room's noise, whose loudest spectral peaks lie low, the 20 loudest peaks
// leave out the band of a clap well above it; more peaks take it in.
const int kPeaks = 30;
// Under this RMS (-50 dBFS) the spectral peaks of steady noise come and go
// across the peak threshold, and their coming counts as an attack.
const double kSilence = 0.003;
// An attack that rose this far above the level before it (4 dB), and a
// frame back this close to that level (3 dB): a clap died away into the
// room's noise. A legato change rises less, a held note does not fall back.
const double kRisen = 1.6;
const double kFallenBack = 1.41;
// A frame this much quieter than the one before it, whose tracked peaks
// mostly lost amplitude, is a sound dying away. A quieter frame whose peaks
// lost kFading times what they gained is a sound fading (a damped string,
// slower than that step) when the next frame still falls; a note begun under
// the last one's release rises there.
const double kDying = 0.85;
const double kFading = 6.0;
// An attack makes the windowed frames differ most once it is well inside the
// frame: measured on claps, whose first onset dates them, 15/32 of the frame
// in; a tone, which holds on, at about a third (measured on sung notes
// through the loopback: 6 ms earlier at 2048 samples).
const double kClapLead = 15.0 / 32.0;
const double kToneLead = 1.0 / 3.0;
// Frames whose quietest shows the level before an attack: the attack entered
// the frames up to a frame before the one whose value peaked.
const int kLevelFrames = 6;

// Of a room's noise the tracked peaks may all lie low, under a soft clap's
// band: the clap is plainly heard but its peaks are not tracked. The frame's
// energy above kBandFloor Hz shows it: a peak of that energy kBandRise times
// (6 dB) what it was kBandRiseFrames hops before, in a frame louder than the
// level before it (a note's end clicks too, but leaves the frame quieter),
// with the room's noise under it (from silence the tracked peaks see every
// attack). It waits kClapWaitBeyond hops past the frames that overlap its peak
// for the tracked peaks, which date an attack they show themselves, and is a
// clap only if that energy has fallen under kBandFallen of its peak by then:
// a note begun there holds it.
const double kBandFloor = 700.0;
const double kBandRise = 4.0;
const int kBandRiseFrames = 3;
const double kBandLouder = 1.2;
const int kClapWaitBeyond = 2;
const double kBandFallen = 0.35;

// The frame's energy above kBandFloor over the last frames.
class ClapBand
{
public:
    // The current frame's squared magnitudes, bins of binHz each.
    void add(const double* magnitudes, int bins, double binHz)
    {
        double energy = 0.0;
        for (int k = std::min(bins, static_cast<int>(std::ceil(kBandFloor / binHz))); k < bins; ++k)
            energy += magnitudes[k];
        std::copy_backward(m_energy, m_energy + kHistory - 1, m_energy + kHistory);
        m_energy[0] = energy;
        m_frames = std::min(m_frames + 1, kHistory);
    }
    // The previous frame's energy peaked as a clap's does.
    bool peaked() const
    {
        return m_frames == kHistory && m_energy[1] > m_energy[0] && m_energy[1] >= m_energy[2]
            && m_energy[1] >= kBandRise * m_energy[kBandRiseFrames + 1];
    }
    double peak() const { return m_energy[1]; }
    double current() const { return m_energy[0]; }
    // The vertex of the parabola through the peak and its neighbours, in frames
    // after the peak, within half a frame either way.
    double peakOffset() const
    {
        const double curvature = m_energy[2] - 2.0 * m_energy[1] + m_energy[0];
        return std::max(-0.5, std::min(0.5, 0.5 * (m_energy[2] - m_energy[0]) / curvature));
    }

private:
    static constexpr int kHistory = kBandRiseFrames + 2;
    double m_energy[kHistory] = {}; // newest first
    int m_frames = 0;
};

// A fall to under half the level before it (6 dB) from a level that held
// within 4.4 dB over the frames before, and a frame 3 dB above the bottom of
// the fall: a note sung again from a dip. A tremolo that deep never holds.
const double kDipped = 0.5;
const double kHeldLevel = 0.6;
const double kRisingAgain = 1.41;
const double kReleasedInto = 0.1;
// Two notes played legato cross in a dip: the level falls by 3 to 12 dB
// from under a tenth (1 dB) below where it held, within two frames' span,
// and rises again. A deeper dip is a consonant or a release; a longer fall a
// decaying string.
const double kCrossed = 0.7;
const double kCrossedAbove = 0.25;
const double kNearTop = 0.9;

// Where in a frame the sound is quietest, in blocks of kQuietBlock samples:
// the end of the run of blocks from the quietest on that stay within a tenth
// of the frame's range of energy above it; 0 when that run reaches the
// frame's end, and the sound rises only after it. Between two notes the
// frame's level shows no more than that the dip lies somewhere in it: a
// silent gap and the crossing of two notes look alike there.
const size_t kQuietBlock = 128;
const double kQuietRange = 0.1;
size_t quietestEnd(const std::vector<double>& blockEnergies)
{
    const size_t blocks = blockEnergies.size();
    if (blocks == 0)
        return 0;
    const auto lowest = std::min_element(blockEnergies.begin(), blockEnergies.end());
    const double highest = *std::max_element(blockEnergies.begin(), blockEnergies.end());
    const double limit = *lowest + kQuietRange * (highest - *lowest);
    size_t end = static_cast<size_t>(lowest - blockEnergies.begin()) + 1;
    while (end < blocks && blockEnergies[end] <= limit)
        ++end;
    return end < blocks ? end * kQuietBlock : 0;
}
} // namespace

class DefaultOnsetDetectionStrategyPrivate : public PeakAmpDifferenceODF
{
public:
    DefaultOnsetDetectionStrategyPrivate(int frameSize, int hopSize, int samplingRate)
    {
        set_frame_size(frameSize);
        set_max_peaks(kPeaks);
        set_hop_size(hopSize);
        set_sampling_rate(samplingRate);
        m_complexOdf.set_frame_size(frameSize);
        m_complexOdf.set_hop_size(hopSize);
        m_complexOdf.set_sampling_rate(samplingRate);
        m_buffer.reserve(static_cast<size_t>(frameSize) * 4);
        m_picker.setMinimumGap(frameSize / hopSize);
        m_blockEnergies.resize(static_cast<size_t>(frameSize) / kQuietBlock);
    }

    void addToBand() { m_band.add(mp_parameters->magnitudes, mp_parameters->numBins, mp_parameters->fundamental); }

    // The frame's value, and the amplitude its tracked peaks lost over what
    // they gained: a sound dying away changes the frame as much as an attack.
    double processFrame(int size, double* frame, double& lossOverGain)
    {
        m_rise = 0.0;
        m_fall = 0.0;
        const double value = process_frame(size, frame);
        lossOverGain = m_rise > 0.0 ? m_fall / m_rise : (m_fall > 0.0 ? kFading : 0.0);
        return value;
    }

    double get_distance(Peak* peak, Peak* previous) override
    {
        const double change = previous ? static_cast<double>(peak->amplitude) - previous->amplitude
                                       : static_cast<double>(peak->amplitude);
        (change >= 0.0 ? m_rise : m_fall) += std::fabs(change);
        return PeakAmpDifferenceODF::get_distance(peak, previous);
    }
    double m_rise = 0.0;
    double m_fall = 0.0;

    // Built for the linear-prediction variant of the strategy; not fed.
    LPComplexODF m_complexOdf;
    RTOnsetDetection m_complexPicker;

    RTOnsetDetection m_picker;
    std::vector<double> m_buffer;
    std::vector<double> m_blockEnergies; // of the current frame, kQuietBlock samples each
    size_t m_bufferStart = 0; // first unconsumed sample of m_buffer
    quint64 m_position = 0; // stream index of the sample at m_bufferStart
    // After lost audio the first frame has no true predecessor: it only
    // starts the peak tracking.
    bool m_resuming = false;
    double m_previousRms = 0.0; // of the frame before the current one
    double m_recentRms[kLevelFrames] = {}; // of the frames before the current one, a ring
    int m_recentIndex = 0; // where the next goes
    double m_levelBefore = 0.0; // RMS before the last onset's attack
    double m_loudestSince = 0.0; // RMS of the loudest frame since that onset
    int m_sinceReported = std::numeric_limits<int>::max(); // hops since an onset was last reported
    ClapBand m_band;
    int m_clapWaited = -1; // hops a clap the band showed has waited (-1: none waits)
    unsigned long m_clapPosition = 0;
    double m_clapPeak = 0.0; // its energy above kBandFloor
    double m_fallFrom = 0.0; // RMS of the frame where the level last began to fall
    double m_medianBeforeFall = 0.0; // the picker's median at that frame
    double m_valueBeforeFall = 0.0; // and its value
    double m_fallBottom = 0.0; // RMS of the quietest frame since
    int m_fallFrames = 0; // frames since
    bool m_heldBeforeFall = false; // the level held over the frames before it
    bool m_onsetSinceFall = false; // an onset was reported since
    quint64 m_fallBottomAt = 0; // stream index where the quietest frame since is quietest (0: at its end)
    int m_fallBottomFrames = 0; // frames from where the fall began to that frame
    int m_fallHeldFrames = 0; // to the last frame before it still near where it began
    // Where the last dip between two sounding notes bottomed out, while an
    // onset after it may still come (0: none).
    quint64 m_dipBottomAt = 0;
    int m_sinceDip = 0; // hops since that dip's rise began
};

DefaultOnsetDetectionStrategy::DefaultOnsetDetectionStrategy(int frameSize, int hopSize, int samplingRate)
    : d(nullptr)
{
    frameSize = std::max(1, frameSize);
    hopSize = std::max(1, hopSize);
    DLOG(TraceLevel, "pitch-dods", "frameSize=%d; hopSize=%d, samplingRate=%d", frameSize, hopSize, samplingRate);
    d = new DefaultOnsetDetectionStrategyPrivate(frameSize, hopSize, samplingRate);
}

DefaultOnsetDetectionStrategy::~DefaultOnsetDetectionStrategy()
{
    delete d;
}

void DefaultOnsetDetectionStrategy::reset()
{
    const int frameSize = d->get_frame_size();
    const int hopSize = d->get_hop_size();
    const int samplingRate = d->get_sampling_rate();
    delete d;
    d = new DefaultOnsetDetectionStrategyPrivate(frameSize, hopSize, samplingRate);
}

void DefaultOnsetDetectionStrategy::skip(quint64 samples)
{
    if (samples == 0)
        return;
    // Frames across the gap would splice two moments into one sound, and the
    // peak tracking would hear the splice as an attack: both start afresh
    // after it. The peak picker keeps its threshold, which knows how loud the
    // capture has been; a fresh one would take small changes for attacks.
    const qint64 buffered = static_cast<qint64>(d->m_buffer.size()) - static_cast<qint64>(d->m_bufferStart);
    const quint64 resume = static_cast<quint64>(static_cast<qint64>(d->m_position) + buffered) + samples;
    const RTOnsetDetection picker = d->m_picker;
    reset();
    d->m_picker = picker;
    d->m_position = resume;
    d->m_resuming = true;
}

void DefaultOnsetDetectionStrategy::process(QVector<double>& chunk, PitchDetector* detector)
{
    std::vector<double>& buffer = d->m_buffer;
    // Consumed samples are dropped once per chunk rather than once per frame; a
    // hop longer than the frame may reach into samples still to come.
    const size_t consumed = std::min(d->m_bufferStart, buffer.size());
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    d->m_bufferStart -= consumed;
    buffer.insert(buffer.end(), chunk.constBegin(), chunk.constEnd());

    const size_t frameSize = static_cast<size_t>(d->get_frame_size());
    const size_t hopSize = static_cast<size_t>(d->get_hop_size());
    while (buffer.size() >= d->m_bufferStart + frameSize) {
        double* frame = buffer.data() + d->m_bufferStart;
        double lossOverGain = 0.0;
        const double value = d->processFrame(static_cast<int>(frameSize), frame, lossOverGain);
        double energy = 0.0;
        size_t i = 0;
        for (double& block : d->m_blockEnergies) {
            block = 0.0;
            for (const size_t end = i + kQuietBlock; i < end; ++i)
                block += frame[i] * frame[i];
            energy += block;
        }
        for (; i < frameSize; ++i)
            energy += frame[i] * frame[i];
        const double rms = std::sqrt(energy / static_cast<double>(frameSize));
        followFall(rms, value);
        d->addToBand();
        const int gap = static_cast<int>(frameSize / hopSize);
        if (d->m_sinceReported < std::numeric_limits<int>::max())
            ++d->m_sinceReported;
        // The picker hears the quiet values too, so that its threshold knows them.
        bool onset = false;
        if (d->m_resuming) {
            d->m_resuming = false;
        } else {
            using Fall = RTOnsetDetection::Fall;
            Fall fall = Fall::None;
            if (lossOverGain > 1.0 && rms < d->m_previousRms)
                fall = rms < kDying * d->m_previousRms ? Fall::Dying
                    : lossOverGain >= kFading          ? Fall::Fading
                                                       : Fall::Falling;
            onset = d->m_picker.is_onset(value, fall);
            // The frames that overlap a reported attack show it again.
            const bool free = d->m_previousRms >= kSilence && d->m_sinceReported >= gap;
            const double levelBefore = *std::min_element(d->m_recentRms, d->m_recentRms + kLevelFrames);
            if (onset && free) {
                // In a legato change the new note is heard where it
                // outweighs the old, at the bottom of the dip between them;
                // its own rise peaks later.
                qint64 tonePosition = static_cast<qint64>(attackPosition(frameSize, hopSize, kToneLead));
                const qint64 peakCentre = static_cast<qint64>(d->m_position + frameSize / 2 - hopSize);
                if (d->m_dipBottomAt > 0
                    && peakCentre - static_cast<qint64>(d->m_dipBottomAt) <= static_cast<qint64>(gap * hopSize))
                    tonePosition = std::min(tonePosition, static_cast<qint64>(d->m_dipBottomAt));
                detector->submitOnset(attackPosition(frameSize, hopSize, kClapLead), tonePosition);
                d->m_sinceReported = 0;
                d->m_onsetSinceFall = true;
                d->m_clapWaited = -1;
            } else if (free && d->m_clapWaited < 0 && d->m_band.peaked() && levelBefore >= kSilence
                       && d->m_previousRms >= kBandLouder * levelBefore) {
                d->m_clapPosition = positionOf(d->m_band.peakOffset(), frameSize, hopSize, kClapLead);
                d->m_clapPeak = d->m_band.peak();
                d->m_clapWaited = 0;
            }
            if (d->m_clapWaited >= 0 && ++d->m_clapWaited >= gap + kClapWaitBeyond) {
                if (d->m_band.current() <= kBandFallen * d->m_clapPeak) {
                    detector->submitOnset(d->m_clapPosition);
                    d->m_sinceReported = d->m_clapWaited;
                    d->m_onsetSinceFall = true;
                }
                d->m_clapWaited = -1;
            }
        }
        if (onset) {
            d->m_levelBefore = *std::min_element(d->m_recentRms, d->m_recentRms + kLevelFrames);
            d->m_loudestSince = std::max(rms, d->m_previousRms);
        } else {
            d->m_loudestSince = std::max(d->m_loudestSince, rms);
            if (rms <= kFallenBack * d->m_levelBefore && d->m_loudestSince >= kRisen * d->m_levelBefore)
                d->m_picker.attackOver();
        }
        if (onset || ++d->m_sinceDip > gap)
            d->m_dipBottomAt = 0;
        d->m_recentRms[d->m_recentIndex] = rms;
        d->m_recentIndex = (d->m_recentIndex + 1) % kLevelFrames;
        d->m_previousRms = rms;
        d->m_position += hopSize;
        d->m_bufferStart += hopSize;
    }
}

void DefaultOnsetDetectionStrategy::followFall(double rms, double value)
{
    // The fall's values are as large as the rise's (the detection function
    // weighs a peak's loss as its gain), and with vibrato over the note
    // before, the rise stayed under the threshold they raised: a repeat sung
    // from a dip went unheard. Before the rise's values reach the picker, the
    // fall counts as the median before it; a tremolo's or vibrato's own
    // swings are in that median already. A dip that showed an onset of its
    // own needs none: a second would follow the attack.
    const auto fallFromHere = [this, rms, value] {
        d->m_fallFrom = rms;
        d->m_medianBeforeFall = d->m_picker.currentMedian();
        d->m_valueBeforeFall = value;
        d->m_fallBottom = rms;
        d->m_fallBottomAt = 0; // the top of the fall: no dip yet
        d->m_fallBottomFrames = 0;
        d->m_fallHeldFrames = 0;
        d->m_fallFrames = 0;
        d->m_onsetSinceFall = false;
        d->m_heldBeforeFall =
            *std::min_element(d->m_recentRms, d->m_recentRms + kLevelFrames) >= kHeldLevel * rms;
    };
    // Where a note begun legato outweighs the one before, an onset that
    // follows is dated.
    const auto crossed = [this] {
        const int crossFrames = 2 * d->get_frame_size() / d->get_hop_size();
        const double bottom = d->m_fallBottom;
        if (d->m_fallBottomAt > 0 && bottom <= kCrossed * d->m_fallFrom && bottom >= kCrossedAbove * d->m_fallFrom
            && bottom >= kSilence && d->m_fallBottomFrames - d->m_fallHeldFrames <= crossFrames
            && !d->m_onsetSinceFall) {
            d->m_dipBottomAt = d->m_fallBottomAt;
            d->m_sinceDip = 0;
        }
    };
    ++d->m_fallFrames;
    if (rms < d->m_fallBottom) {
        d->m_fallBottom = rms;
        const size_t end = quietestEnd(d->m_blockEnergies);
        d->m_fallBottomAt = end > 0 ? d->m_position + end : 0;
        d->m_fallBottomFrames = d->m_fallFrames;
    }
    if (d->m_fallFrames == d->m_fallBottomFrames && rms >= kNearTop * d->m_fallFrom)
        d->m_fallHeldFrames = d->m_fallFrames;
    const bool dipped = d->m_fallBottom <= kDipped * d->m_fallFrom;
    if (rms >= kRisingAgain * d->m_fallBottom) {
        // A fall into near silence is a note released before the next, held
        // or not: its values would raise the threshold over the next attack.
        // Short notes released slowly fill the median with releases: such a
        // fall counts as no more than the sound before it.
        // A dip that was no release, after an onset (a note sounds, not a
        // swell out of a room's noise): the note sung again from it may rise
        // gently above that noise.
        const bool released = d->m_fallBottom < kReleasedInto * d->m_fallFrom;
        if (dipped && (d->m_heldBeforeFall || released) && !d->m_onsetSinceFall)
            d->m_picker.fallOver(d->m_fallFrames - 1,
                                 released ? std::min(d->m_medianBeforeFall, d->m_valueBeforeFall)
                                          : d->m_medianBeforeFall,
                                 !released && d->m_sinceReported < std::numeric_limits<int>::max());
        crossed();
        fallFromHere();
    } else if (!dipped && rms >= d->m_previousRms) {
        crossed();
        // Not a fall yet: it begins where the level last stops rising.
        fallFromHere();
    }
}

unsigned long DefaultOnsetDetectionStrategy::attackPosition(size_t frameSize, size_t hopSize, double lead) const
{
    // The value that peaked was the previous frame's, one hop back; the
    // parabola through the peak and its neighbours places it between hops.
    return positionOf(d->m_picker.peak_offset(), frameSize, hopSize, lead);
}

unsigned long DefaultOnsetDetectionStrategy::positionOf(double peakOffset, size_t frameSize, size_t hopSize,
                                                       double lead) const
{
    const double peakFrame = static_cast<double>(d->m_position) - static_cast<double>(hopSize)
        + peakOffset * static_cast<double>(hopSize);
    const double attack = peakFrame + lead * static_cast<double>(frameSize);
    return static_cast<unsigned long>(std::llround(std::max(0.0, attack)));
}
