// The sequencer's real-time callback per 512-frame buffer, and prepare() of a
// long time line.

#include "audiobuffer.h"
#include "audiosequencer.h"
#include "audiosequencerinputlistener.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

const int kRate = 44100;
const int kFrames = 512;
const int kBuffersPerLine = 2000;

// Adds up every time and sample it is handed, so the input region's work has a visible result for
// DoNotOptimize.
class SumListener : public AudioSequencerInputListener
{
public:
    void newSample(double time, short sample) override { sum += time + sample; }
    double sum = 0.0;
};

// Every 512-frame buffer of the time line holds `perBuffer` short output
// regions (a frame apart, so none are mixed) and as many markers; one input
// region listens all along.
void layCallbackLine(AudioSequencer& sequencer, AudioBuffer& shared, QObject& receiver,
                     SumListener& listener, int perBuffer)
{
    sequencer.reset();
    // Leaves one frame between regions so they stay within the buffer without touching. With 100
    // per buffer, regions are 4 frames and start every 5 frames (500 of 512 used). With 10, they
    // are 50 frames every 51. With 1, one region of 511 frames.
    const int regionFrames = kFrames / perBuffer - 1;
    // Two values per frame, all 1000, shared by every output region.
    shared.getSamples().assign(static_cast<size_t>(regionFrames) * 2, 1000);
    for (int b = 0; b < kBuffersPerLine; ++b) {
        for (int r = 0; r < perBuffer; ++r) {
            // Start in seconds. For example, with 10 per buffer, buffer 1 and region 2 start at
            // (512 + 2 × 51) / 44100 ≈ 13.9 ms.
            const double position = double(b * kFrames + r * (regionFrames + 1)) / kRate;
            sequencer.addOutput(&shared, position, true, false);
            sequencer.addMarker(&receiver, r, position, true);
        }
    }
    // The first time argument is the line's full length: 2000 × 512 / 44100 ≈ 23.2 s.
    sequencer.addInput(&listener, double(kBuffersPerLine * kFrames) / kRate, 0.0, true);
    sequencer.prepare();
    sequencer.playWithoutStream();
}

void BM_CallbackPerBuffer(benchmark::State& state)
{
    const int perBuffer = static_cast<int>(state.range(0));
    AudioSequencer sequencer;
    AudioBuffer shared;
    QObject receiver;
    SumListener listener;
    AudioSequencer::StreamTiming timing;
    timing.sampleRate = kRate;
    // 0.0116 s is about one 512-frame buffer at 44100 Hz, and 0.0232 s about two.
    timing.inputLatency = 0.0116;
    timing.outputLatency = 0.0232;
    std::vector<short> in(kFrames, 3), out(kFrames);

    layCallbackLine(sequencer, shared, receiver, listener, perBuffer);
    for (auto _ : state) {
        // A nonzero result re-lays the line outside the timed part, so the timing keeps measuring
        // buffers inside a laid line.
        if (sequencer.processBuffer(in.data(), out.data(), kFrames, timing) != 0) {
            state.PauseTiming();
            layCallbackLine(sequencer, shared, receiver, listener, perBuffer);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(out.data());
    }
    benchmark::DoNotOptimize(listener.sum);
    state.counters["regions/buffer"] = perBuffer;
    // Items are frames, so the reported rate is frames per second of processing.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_CallbackPerBuffer)->Arg(1)->Arg(10)->Arg(100);

// A 5-minute time line with 1000 output regions of 0.3 s at random places
// (many overlap and are mixed), 1000 markers and one input region.
void BM_Prepare(benchmark::State& state)
{
    AudioBuffer shared;
    // 0.3 s × 44100 = 13230 frames, two values each.
    shared.getSamples().assign(static_cast<size_t>(0.3 * kRate) * 2, 500);
    QObject receiver;
    SumListener listener;
    // A fixed seed lays the same 1000 positions on every run. The range keeps each 0.3 s region
    // ending by 300 s.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> place(0.0, 300.0 - 0.3);
    std::vector<double> positions(1000);
    for (double& p : positions)
        p = place(random);

    AudioSequencer sequencer;
    size_t regionsAfter = 0;
    for (auto _ : state) {
        // Reset and laying are untimed, so only prepare() is measured.
        state.PauseTiming();
        sequencer.reset();
        for (size_t i = 0; i < positions.size(); ++i) {
            sequencer.addOutput(&shared, positions[i], true, false);
            sequencer.addMarker(&receiver, int(i), positions[i], true);
        }
        sequencer.addInput(&listener, 300.0, 0.0, true);
        state.ResumeTiming();
        sequencer.prepare();
        // Taken from the last iteration. Overlapping regions are mixed, so this can be less than
        // 1000.
        regionsAfter = sequencer.outputRegions().size();
    }
    state.counters["regions after mixing"] = double(regionsAfter);
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
