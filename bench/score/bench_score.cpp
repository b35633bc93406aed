/*
 * Times Score::setGMNCode on counted melodies of 32 and 200 measures, and reports how many notes
 * and measures the last parsed text yields.
 */
#include "benchmelody.h"
#include "debugging.h"
#include "qguidopainter.h"
#include "score.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

void setGMNCode(benchmark::State& state)
{
    const QString texts[2] = { benchMelody(int(state.range(0)), true), benchMelody(int(state.range(0)), true) + " " };
    Score score;
    int i = 0;
    for (auto _ : state) {
        // Two texts in turn, so every call parses, lays out and analyses.
        const bool ok = score.setGMNCode(texts[i++ & 1]);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the score did not parse");
    }
    // These are read after the loop, so they describe whichever text was set last.
    state.counters["notes"] = double(score.noteInfoList().size());
    state.counters["measures"] = double(score.measureInfoList().size());
}

} // namespace

BENCHMARK(setGMNCode)->Arg(32)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The offscreen platform lets the benchmark run without a display, and the Guido engine is
    // started once before any score is parsed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    QGuidoPainter::startGuidoEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
