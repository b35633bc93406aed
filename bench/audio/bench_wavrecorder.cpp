// The cost the debug capture puts on the audio callback: one sample handed to
// the recorder's ring, against the former direct write and flush of each sample.
#include "wavrecorder.h"
#include "wavwriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const int kBufferFrames = 512;

void BM_RecorderPushPerBuffer(benchmark::State& state)
{
    QTemporaryDir dir;
    WavRecorder recorder;
    recorder.open(dir.filePath(QStringLiteral("capture.wav")));
    short sample = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBufferFrames; ++i)
            recorder.push(sample++);
    }
    recorder.close();
    state.SetItemsProcessed(state.iterations() * kBufferFrames);
}
BENCHMARK(BM_RecorderPushPerBuffer);

void BM_DirectWritePerSamplePerBuffer(benchmark::State& state)
{
    QTemporaryDir dir;
    WavWriter writer;
    const WavDesc mono16 = {};
    writer.open(dir.filePath(QStringLiteral("capture.wav")), mono16);
    short sample = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBufferFrames; ++i) {
            writer.addData16(&sample, 1);
            ++sample;
        }
    }
    writer.close();
    state.SetItemsProcessed(state.iterations() * kBufferFrames);
}
BENCHMARK(BM_DirectWritePerSamplePerBuffer);

} // namespace

BENCHMARK_MAIN();
