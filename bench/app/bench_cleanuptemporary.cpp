// Removing the program's leftover temporary files: 10,000 of them among
// 1,000 files of other programs.

#include "arvolin.h"
#include "debugging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Opening each file for writing creates it empty; e.g. prefix "other_" and count 2 give
// other_0.midi and other_1.midi.
void makeFiles(const QString& dir, const QString& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(dir + QStringLiteral("/%1%2.midi").arg(prefix).arg(i));
        file.open(QIODevice::WriteOnly);
    }
}

void BM_CleanupTemporary(benchmark::State& state)
{
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    // These 1,000 files are made once and stay through every iteration, so each timed cleanup must
    // pass over them.
    makeFiles(temp.path(), QStringLiteral("other_"), 1000);
    for (auto _ : state) {
        // Creating the files is left out of the timing, so only the cleanup is measured.
        state.PauseTiming();
        makeFiles(temp.path(), QStringLiteral("brisol_qz_score."), int(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(cleanupTemporary());
    }
    // With five iterations of 10,000 files, 50,000 items are counted.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CleanupTemporary)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
