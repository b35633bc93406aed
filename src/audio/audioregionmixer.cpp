/*
 * Finds runs in a position-sorted list: a run grows while the next region starts at or before the
 * furthest sample end reached so far. A run of two or more becomes one owned region whose buffer
 * is the sum of its members, placed at the first member's position and start frame. Sample offsets
 * are start frames times the channel count, two for a region without a buffer. The list is shrunk
 * in place, so later runs report indexes after earlier merges.
 */
#include "audioregionmixer.h"

#include "audiobuffer.h"
#include "audioregion.h"
#include "debugging.h"

#include <limits>

namespace {

const char* const kModule = "audio-seq";

qint64 startSample(const AudioOutputRegion& region)
{
    const AudioBuffer* buffer = region.buffer();
    // Frame 441 of a stereo buffer starts at sample 882.
    return region.startFrame() * (buffer ? buffer->getChannelCount() : 2);
}

qint64 endSample(const AudioOutputRegion& region)
{
    return startSample(region) + region.totalSamples();
}

} // namespace

std::vector<AudioRegionMixer::Run> AudioRegionMixer::mix(RegionList& regions)
{
    std::vector<Run> runs;

    for (size_t i = 0; i < regions.size(); ++i) {
        const qint64 runStart = startSample(*regions[i]);
        qint64 runEnd = endSample(*regions[i]);
        size_t last = i;
        // Touching counts: a stereo region of frames 0 to 100 ends at sample 200, and one starting
        // at frame 100 starts at sample 200, so it joins.
        while (last + 1 < regions.size() && startSample(*regions[last + 1]) <= runEnd) {
            ++last;
            runEnd = std::max(runEnd, endSample(*regions[last]));
        }
        // A lone region is left as it is.
        if (last == i)
            continue;

        const int first = static_cast<int>(i);
        const int lastIndex = static_cast<int>(last);
        DLOG(DebugLevel, kModule, "regions %d to %d are overlapping", first, lastIndex);

        auto* mixedBuffer = new AudioBuffer(2, AudioBuffer::SampleFormatInt16, 44100);
        std::vector<short>& out = mixedBuffer->getSamples();
        // Sized to the run's span; the first region starts it, so its samples are copied at offset
        // 0.
        out.assign(static_cast<size_t>(runEnd - runStart), 0);
        if (const AudioBuffer* head = regions[i]->buffer())
            std::copy(head->getSamples().begin(), head->getSamples().end(), out.begin());

        Run run{first, lastIndex, static_cast<qint64>(out.size()), 0, 0};
        for (size_t j = i + 1; j <= last; ++j) {
            DLOG(TraceLevel, kModule, "mixing %d and %d", first, static_cast<int>(j));
            const AudioBuffer* buffer = regions[j]->buffer();
            if (buffer == nullptr)
                continue;
            const qint64 offset = startSample(*regions[j]) - runStart;
            const std::vector<short>& in = buffer->getSamples();
            for (size_t k = 0; k < in.size(); ++k) {
                const size_t at = static_cast<size_t>(offset) + k;
                const int sum = int(out[at]) + int(in[k]);
                if (sum <= std::numeric_limits<short>::max() && sum >= std::numeric_limits<short>::min()) {
                    out[at] = static_cast<short>(sum);
                    ++run.mixed;
                } else {
                    // A sum outside 16 bits repeats the previous output sample instead: 30000 plus
                    // 5000 would be 35000. At sample 0 silence is used.
                    out[at] = at > 0 ? out[at - 1] : short(0);
                    ++run.limited;
                }
            }
        }

        const double position = regions[i]->position();
        const qint64 startFrame = regions[i]->startFrame();
        auto merged = std::make_unique<AudioOutputRegion>(mixedBuffer, position, startFrame, true);
        // After the erase the outer loop's next index is the region just past the run.
        regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      regions.begin() + static_cast<std::ptrdiff_t>(last + 1));
        regions[i] = std::move(merged);

        DLOG(DebugLevel, kModule, "mixed regions %d-%d (samples=%lld ; mixed=%lld ; limited=%lld)",
             run.first, run.last, static_cast<long long>(run.samples), static_cast<long long>(run.mixed),
             static_cast<long long>(run.limited));
        runs.push_back(run);
    }
    return runs;
}
