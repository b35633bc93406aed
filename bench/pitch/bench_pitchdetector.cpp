// Costs of the detector's frame: the audio thread's intake of one sample, the
// worker's bookkeeping around the strategies for one chunk, and the time from
// the last sample of a chunk to its analysis.

#include "pitchdetectionheuristic.h"
#include "pitchdetectionstrategy.h"
#include "pitchdetector.h"
#include "pitchlistener.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Reports a fixed pitch per window, so that only the frame's own work is timed.
class SteadyStrategy : public PitchDetectionStrategy
{
public:
    void reset() override {}
    void process(QVector<double>& chunk, PitchDetector* detector) override
    {
        benchmark::DoNotOptimize(chunk.constData());
        for (unsigned i = 0; i < detector->getSubdivisions(); ++i)
            detector->submitPitch(440.0);
        analysed.fetch_add(1, std::memory_order_release);
    }
    std::atomic<int> analysed{0};
};

class AcceptAll : public PitchDetectionHeuristic
{
public:
    explicit AcceptAll(PitchDetector* detector)
        : PitchDetectionHeuristic(QStringLiteral("accept"), detector)
    {
    }
    bool process(PitchDetector::NoteInfo& note) override
    {
        benchmark::DoNotOptimize(note.offset);
        return true;
    }
};

class NullListener : public PitchListener
{
public:
    void newNote(const PitchDetector::NoteInfo& note) override { benchmark::DoNotOptimize(note.frequency); }
};

// The factory's configuration: chunks of 2048 samples, two results each.
void configure(PitchDetector& detector, PitchDetectionStrategy* strategy, PitchListener* listener)
{
    detector.setPitchDetectionStrategy(strategy);
    detector.setChunkSize(2048);
    detector.setSubdivisions(2);
    detector.setListener(listener);
}

void BM_IntakePerSample(benchmark::State& state)
{
    PitchDetector detector;
    SteadyStrategy strategy;
    NullListener listener;
    configure(detector, &strategy, &listener);
    detector.start();
    short sample = 0;
    for (auto _ : state) {
        detector.addSample(sample);
        sample = static_cast<short>(sample + 7);
    }
    state.SetItemsProcessed(state.iterations());
    detector.wait();
}
BENCHMARK(BM_IntakePerSample);

void BM_WorkerFramePerChunk(benchmark::State& state)
{
    PitchDetector detector;
    SteadyStrategy strategy;
    AcceptAll heuristic(&detector);
    NullListener listener;
    configure(detector, &strategy, &listener);
    detector.addHeuristic(&heuristic);
    detector.start();
    QVector<double> chunk(2048, 0.25);
    int sinceStart = 0;
    for (auto _ : state) {
        detector.process(chunk);
        // Keeps the submitted notes from growing without bound; one restart
        // per 1024 chunks is part of the figure.
        if (++sinceStart == 1024) {
            detector.start();
            sinceStart = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerFramePerChunk);

// From the chunk's last sample to the end of its analysis on the worker:
// the copy out of the ring, the lock and the wake-up.
void BM_ChunkHandover(benchmark::State& state)
{
    PitchDetector detector;
    SteadyStrategy strategy;
    NullListener listener;
    configure(detector, &strategy, &listener);
    detector.start();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 2047; ++i)
            detector.addSample(short(1000));
        const int before = strategy.analysed.load(std::memory_order_acquire);
        state.ResumeTiming();
        detector.addSample(short(1000));
        while (strategy.analysed.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkHandover)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
