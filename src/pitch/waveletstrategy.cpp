#include "waveletstrategy.h"

#include "debugging.h"
#include "dywapitchtracker.h"
#include "pitchdetector.h"

#include <algorithm>
#include <cmath>

WaveletStrategy::WaveletStrategy()
    : mp_tracker(new _dywapitchtracker)
    , m_heardPeak(0.0)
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
        const double raw = count > 0 ? _dywapitch_computeWaveletPitch(chunk.constData(), start, count) : 0.0;
        DLOG(TraceLevel, "pitch-wavl", "raw pitch: %2.lf ; confidence: %.2lf", raw,
             static_cast<double>(mp_tracker->_pitchConfidence));
        double peak = 0.0;
        for (int k = start; k < start + count; ++k)
            peak = std::max(peak, std::fabs(chunk.at(k)));
        const double pitch = _dywapitch_dynamicprocess(mp_tracker, raw);
        // A window with sound but no pitch of its own is where one note gives
        // way to the next; a much quieter one is a rest or a note dying away.
        PitchDetector::Hold hold = PitchDetector::Hold::None;
        if (raw == 0.0 && pitch > 0.0) {
            hold = peak >= 0.5 * m_heardPeak   ? PitchDetector::Hold::OverSound
                   : peak >= 0.1 * m_heardPeak ? PitchDetector::Hold::OverQuiet
                                               : PitchDetector::Hold::OverSilence;
        }
        detector->submitPitch(pitch, hold);
        if (raw > 0.0)
            m_heardPeak = peak;
    }
}
