#include "waveletstrategy.h"

#include "debugging.h"
#include "dywapitchtracker.h"
#include "periodcheck.h"
#include "pitchdetector.h"

#include <algorithm>
#include <cmath>

namespace {
// The tracker needs 132300 / f samples to see a frequency f: a short window of
// 1024 samples reaches down to about 129 Hz, near C3. A cello, a bass voice or
// a low choir sings below that, where a short window holds under three
// periods and mostly gives no pitch or a wrong one.
double reachOf(int samples)
{
    return samples > 0 ? 132300.0 / _floor_power2(samples) : 0.0;
}
} // namespace

WaveletStrategy::WaveletStrategy()
    : mp_tracker(new _dywapitchtracker)
    , m_heardPeak(0.0)
    , m_tailChunk(0)
    , m_hasTail(false)
{
    dywapitch_inittracking(mp_tracker);
}

WaveletStrategy::~WaveletStrategy()
{
    delete mp_tracker;
}

void WaveletStrategy::reset()
{
    dywapitch_inittracking(mp_tracker);
    m_heardPeak = 0.0;
    m_hasTail = false;
}

double WaveletStrategy::longWindowPitch(const QVector<double>& chunk, int end, int width, unsigned chunkIndex)
{
    const int length = 2 * width;
    const int from = end - length;
    double finest = 0.0;
    if (from >= 0) {
        const double raw = _dywapitch_computeWaveletPitch(chunk.constData(), from, length, &finest);
        return PeriodCheck::check(chunk.constData() + from, length, raw, finest);
    }
    // A lost chunk leaves a gap between the tail and this chunk.
    if (!m_hasTail || m_tailChunk + 1 != chunkIndex || m_tail.size() < -from)
        return 0.0;
    m_long.resize(length);
    std::copy(m_tail.constEnd() + from, m_tail.constEnd(), m_long.begin());
    std::copy(chunk.constBegin(), chunk.constBegin() + end, m_long.begin() - from);
    const double raw = _dywapitch_computeWaveletPitch(m_long.constData(), 0, length, &finest);
    return PeriodCheck::check(m_long.constData(), length, raw, finest);
}

void WaveletStrategy::process(QVector<double>& chunk, PitchDetector* detector)
{
    const int subdivisions = static_cast<int>(detector->getSubdivisions());
    if (subdivisions <= 0)
        return;
    // Windows that tile the chunk: with one sample more each, the end of every
    // window's power-of-2 floor would leave part of the chunk unanalysed.
    const int width = static_cast<int>(detector->getChunkSize()) / subdivisions;
    for (int i = 0; i < subdivisions; ++i) {
        const int start = i * width;
        const int count = std::max(0, std::min(width, chunk.size() - start));
        double finest = 0.0;
        double raw = count > 0 ? _dywapitch_computeWaveletPitch(chunk.constData(), start, count, &finest) : 0.0;
        if (count > 0)
            raw = PeriodCheck::check(chunk.constData() + start, _floor_power2(count), raw, finest);
        // Below the short window's reach a window twice as long decides; above
        // it the short window stays the judge, so a note change is not smeared.
        // Two notes sounding together during a change (a third: 4 to 5) repeat
        // only at a common period far below both: a long window's low pitch
        // counts only after silence or a low note.
        const double reach = reachOf(count);
        const double previous = mp_tracker->_prevPitch;
        if (count == width && raw < reach && previous < 2.0 * reach) {
            const double low = longWindowPitch(chunk, start + count, width, detector->getChunkIndex());
            if (low > 0.0 && low < reach)
                raw = low;
        }
        DLOG(TraceLevel, "pitch-wavl", "raw pitch: %2.lf ; confidence: %.2lf", raw,
             static_cast<double>(mp_tracker->_pitchConfidence));
        double peak = 0.0;
        double energy = 0.0;
        for (int k = start; k < start + count; ++k) {
            peak = std::max(peak, std::fabs(chunk.at(k)));
            energy += chunk.at(k) * chunk.at(k);
        }
        const double level = count > 0 ? std::sqrt(energy / count) : 0.0;
        const double pitch = _dywapitch_dynamicprocess(mp_tracker, raw);
        // A window with sound but no pitch of its own is where one note gives
        // way to the next; a much quieter one is a rest or a note dying away.
        PitchDetector::Hold hold = PitchDetector::Hold::None;
        if (raw == 0.0 && pitch > 0.0) {
            hold = peak >= 0.5 * m_heardPeak   ? PitchDetector::Hold::OverSound
                   : peak >= 0.1 * m_heardPeak ? PitchDetector::Hold::OverQuiet
                                               : PitchDetector::Hold::OverSilence;
        } else if (mp_tracker->_folded) {
            hold = PitchDetector::Hold::Folded;
        }
        detector->submitPitch(pitch, hold, level);
        if (raw > 0.0)
            m_heardPeak = peak;
    }
    const int keep = std::min(width, chunk.size());
    m_tail.resize(keep);
    std::copy(chunk.constEnd() - keep, chunk.constEnd(), m_tail.begin());
    m_tailChunk = detector->getChunkIndex();
    m_hasTail = true;
}
