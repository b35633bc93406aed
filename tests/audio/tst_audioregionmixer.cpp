/*
 * Checks how AudioRegionMixer::mix joins output regions that touch or overlap on the time line,
 * and what it reports for each run it forms. Each test lays out regions with lay() or by hand and
 * calls mix() on the list in place. It then compares the regions left behind, their interleaved
 * stereo samples and the returned Run records. The cases cover which regions join, channel
 * alignment when positions round, 16-bit overflow, and buffers that are empty or not owned by
 * their region.
 */
#include "audiobuffer.h"
#include "audioregion.h"
#include "audioregionmixer.h"

#include <QtTest>

namespace {

const int kRate = 44100;

struct Laid
{
    qint64 frame;            // start frame on the time line
    std::vector<short> left; // left samples; right = left + 1
};

// Builds one owned region per entry, filling its buffer with left/right pairs, and gives it both a
// position in seconds and the start frame AudioRegion::frameAt derives from it.
AudioRegionMixer::RegionList lay(const std::vector<Laid>& laid)
{
    AudioRegionMixer::RegionList regions;
    for (const Laid& l : laid) {
        auto* buffer = new AudioBuffer;
        for (short s : l.left) {
            buffer->getSamples().push_back(s);
            buffer->getSamples().push_back(static_cast<short>(s + 1));
        }
        const double position = double(l.frame) / kRate;
        regions.push_back(std::make_unique<AudioOutputRegion>(buffer, position,
                                                              AudioRegion::frameAt(position, kRate), true));
    }
    return regions;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Laid>)
Q_DECLARE_METATYPE(std::vector<qint64>)

class TestAudioRegionMixer : public QObject
{
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void mixedSamplesStayInTheirChannel();
    void overflowRepeatsThePreviousSample();
    void emptyAndUnownedBuffers();
};

void TestAudioRegionMixer::runs_data()
{
    QTest::addColumn<std::vector<Laid>>("laid");
    QTest::addColumn<std::vector<qint64>>("expectedStarts");
    // One entry per run: first, last, samples, mixed, limited.
    QTest::addColumn<std::vector<qint64>>("expectedRuns");

    const std::vector<short> ten(10, 100);
    // The second region begins one frame after the first ends, so nothing joins and mix() returns
    // no runs.
    QTest::newRow("apart") << std::vector<Laid>{{0, ten}, {11, ten}} << std::vector<qint64>{0, 11}
                           << std::vector<qint64>{};
    // Frames 0-19 form one run of 40 samples; in every row, mixed is 20 for each region folded
    // into the run's first region.
    QTest::newRow("touching") << std::vector<Laid>{{0, ten}, {10, ten}} << std::vector<qint64>{0}
                              << std::vector<qint64>{0, 1, 40, 20, 0};
    QTest::newRow("overlapping") << std::vector<Laid>{{0, ten}, {5, ten}} << std::vector<qint64>{0}
                                 << std::vector<qint64>{0, 1, 30, 20, 0};
    // Run indices are positions in the list handed to mix(): regions 1 and 2 span frames 100-113,
    // which is 14 frames or 28 samples.
    QTest::newRow("only the last two overlap")
        << std::vector<Laid>{{0, ten}, {100, ten}, {104, ten}} << std::vector<qint64>{0, 100}
        << std::vector<qint64>{1, 2, 28, 20, 0};
    QTest::newRow("one inside another") << std::vector<Laid>{{0, std::vector<short>(100, 1)}, {20, ten}}
                                        << std::vector<qint64>{0} << std::vector<qint64>{0, 1, 200, 20, 0};
    QTest::newRow("two runs") << std::vector<Laid>{{0, ten}, {9, ten}, {50, ten}, {55, ten}}
                              << std::vector<qint64>{0, 50}
                              << std::vector<qint64>{0, 1, 38, 20, 0, 1, 2, 30, 20, 0};
    // The regions at 5 and 25 miss each other but both lie inside the first region's frames 0-29,
    // so all three form one run of 35 frames.
    QTest::newRow("chain through a long region")
        << std::vector<Laid>{{0, std::vector<short>(30, 1)}, {5, ten}, {25, ten}} << std::vector<qint64>{0}
        << std::vector<qint64>{0, 2, 70, 40, 0};
}

void TestAudioRegionMixer::runs()
{
    QFETCH(std::vector<Laid>, laid);
    QFETCH(std::vector<qint64>, expectedStarts);
    QFETCH(std::vector<qint64>, expectedRuns);

    AudioRegionMixer::RegionList regions = lay(laid);
    const std::vector<AudioRegionMixer::Run> runs = AudioRegionMixer::mix(regions);

    std::vector<qint64> starts;
    for (const auto& r : regions)
        starts.push_back(r->startFrame());
    QCOMPARE(starts, expectedStarts);

    std::vector<qint64> flat;
    for (const auto& run : runs)
        flat.insert(flat.end(), {run.first, run.last, run.samples, run.mixed, run.limited});
    QCOMPARE(flat, expectedRuns);
}

void TestAudioRegionMixer::mixedSamplesStayInTheirChannel()
{
    // 0.3 s is 13229.99... frames in floating point: the run must still begin
    // on frame 13230, or every mixed left sample would land on a right one.
    AudioRegionMixer::RegionList regions;
    auto* a = new AudioBuffer;
    a->getSamples() = {10, 20, 10, 20, 10, 20, 10, 20};
    auto* b = new AudioBuffer;
    b->getSamples() = {1, 2, 1, 2};
    const double pa = 0.3;
    // b begins two frames after a, so its pairs land on a's third and fourth frames: {10,20} plus
    // {1,2} gives {11,22}.
    const double pb = 0.3 + 2.0 / kRate;
    regions.push_back(std::make_unique<AudioOutputRegion>(a, pa, AudioRegion::frameAt(pa, kRate), true));
    regions.push_back(std::make_unique<AudioOutputRegion>(b, pb, AudioRegion::frameAt(pb, kRate), true));
    QCOMPARE(regions[0]->startFrame(), qint64(13230));

    AudioRegionMixer::mix(regions);
    QCOMPARE(regions.size(), size_t(1));
    QCOMPARE(regions[0]->position(), pa);
    QCOMPARE(regions[0]->buffer()->getSamples(), (std::vector<short>{10, 20, 10, 20, 11, 22, 11, 22}));
}

void TestAudioRegionMixer::overflowRepeatsThePreviousSample()
{
    // Both regions start at frame 0, and the sums per sample are 60000, 60002, 10, 12, 0 and 2.
    AudioRegionMixer::RegionList regions = lay({{0, {30000, 5, 30000}}, {0, {30000, 5, -30000}}});
    const auto runs = AudioRegionMixer::mix(regions);
    QCOMPARE(runs.size(), size_t(1));
    // The second region's six samples split into four mixed and two limited.
    QCOMPARE(runs[0].mixed, qint64(4));
    QCOMPARE(runs[0].limited, qint64(2));
    // Left 30000+30000 overflows at index 0 and takes 0; right 30001+30001
    // overflows and repeats the mixed left sample before it.
    QCOMPARE(regions[0]->buffer()->getSamples(), (std::vector<short>{0, 0, 10, 12, 0, 2}));
}

void TestAudioRegionMixer::emptyAndUnownedBuffers()
{
    AudioBuffer shared;
    shared.getSamples() = {7, 7, 7, 7};
    AudioRegionMixer::RegionList regions;
    // The first and third regions view one buffer the regions must not own; the middle one is
    // empty.
    regions.push_back(std::make_unique<AudioOutputRegion>(&shared, 0.0, 0, false));
    regions.push_back(std::make_unique<AudioOutputRegion>(new AudioBuffer, 1.0 / kRate, 1, true));
    regions.push_back(std::make_unique<AudioOutputRegion>(&shared, 1.0 / kRate, 1, false));

    const auto runs = AudioRegionMixer::mix(regions);
    QCOMPARE(runs.size(), size_t(1));
    QCOMPARE(runs[0].samples, qint64(6));
    // Frame 1 gets the shared buffer's first frame through one region and its second frame through
    // the other, so 7 plus 7 gives 14. The empty region adds nothing.
    QCOMPARE(regions[0]->buffer()->getSamples(), (std::vector<short>{7, 7, 14, 14, 7, 7}));
    // The shared buffer is not the mixer's to change or free.
    QCOMPARE(shared.getSamples(), (std::vector<short>{7, 7, 7, 7}));
}

QTEST_GUILESS_MAIN(TestAudioRegionMixer)
#include "tst_audioregionmixer.moc"
