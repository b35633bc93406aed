#ifndef AUDIOREGIONMIXER_H
#define AUDIOREGIONMIXER_H

#include <QtGlobal>

#include <memory>
#include <vector>

class AudioOutputRegion;

// Merges each run of overlapping (or touching) output regions of a sorted list
// into one region that owns a mixed buffer, so that the callback never has to
// mix. Runs begin on a frame boundary, so channels cannot swap.
class AudioRegionMixer
{
public:
    struct Run
    {
        int first;       // index of the run's first region
        int last;        // index of its last region
        qint64 samples;  // length of the mixed buffer
        qint64 mixed;    // samples added within the 16-bit range
        qint64 limited;  // samples that would have overflowed
    };

    using RegionList = std::vector<std::unique_ptr<AudioOutputRegion>>;

    // regions must be sorted by position. Returns one entry per mixed run; its
    // indexes are those of the list as it stands when the run is found.
    static std::vector<Run> mix(RegionList& regions);
};

#endif // AUDIOREGIONMIXER_H
