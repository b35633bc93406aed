/*
 * Times two AudioOutput paths with Google Benchmark. The first appends ten minutes of data chunk
 * by chunk into a fresh output on each iteration. The second renders one 512-frame buffer from a
 * minute of queued data. main creates a QCoreApplication and lowers logging to warnings before any
 * benchmark runs.
 */
#include "audiooutput.h"
#include "debugging.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Ten minutes of stereo sound added in 20 ms chunks: the block must grow
// without copying what it already holds.
void addTenMinutes(benchmark::State& state)
{
    const int chunkMs = 20;
    // 10 min × 60 s × 1000 ms / 20 ms = 30000 chunks per output.
    const int chunks = 10 * 60 * 1000 / chunkMs;
    // Bytes per chunk: kSampleRate frames per second × 20/1000 s × 4 bytes per frame, all set to
    // 7.
    const std::vector<unsigned char> chunk(std::size_t(AudioOutput::kSampleRate) * chunkMs / 1000 * 4, 7);
    for (auto _ : state) {
        AudioOutput output;
        for (int i = 0; i < chunks; ++i) {
            if (output.addData(chunk.data(), chunk.size(), chunkMs) != 0) {
                state.SkipWithError("out of memory");
                return;
            }
        }
    }
    // Bytes held by one output after its 30000 chunks, not a total over the iterations.
    state.counters["MB"] = double(chunk.size()) * chunks / 1e6;
}
BENCHMARK(addTenMinutes)->Unit(benchmark::kMillisecond);

// The callback's work for one 512-frame buffer.
void renderBuffer(benchmark::State& state)
{
    AudioOutput output;
    const std::vector<unsigned char> data(std::size_t(AudioOutput::kSampleRate) * 60 * 4, 7);
    output.addData(data.data(), data.size(), 0);
    std::vector<short> buffer(512 * 2);
    for (auto _ : state) {
        // A nonzero result refills the output outside the timed part, so the timed calls render
        // from queued data.
        if (output.render(buffer.data(), 512) != 0) {
            state.PauseTiming();
            output.reset();
            output.addData(data.data(), data.size(), 0);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(renderBuffer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
