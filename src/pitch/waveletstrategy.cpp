#include "waveletstrategy.h"

#include "debugging.h"
#include "dywapitchtracker.h"
#include "pitchdetector.h"

#include <algorithm>

WaveletStrategy::WaveletStrategy()
    : mp_tracker(new _dywapitchtracker)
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
        detector->submitPitch(_dywapitch_dynamicprocess(mp_tracker, raw));
    }
}
