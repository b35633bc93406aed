#include "debugging.h"
#include "qguidopainter.h"
#include "score.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// A melody of the given number of 4/4 measures with quarters, eighths,
// sixteenths, triplets, rests and ties, as the exercises write them.
QString melody(int measures)
{
    static const char* const bars[] = {
        "c1/4 d e f",
        "g/8 a b c2 d/4 c",
        "b1/16 a g f e/4 \\tie(d/4 d/8) e/8",
        "c/12 d e f/4 _/4 g",
        "a/2 g/4 f#",
        "e/8 f# g a b/4 _",
    };
    QString gmn = "[ \\key<1> \\meter<\"4/4\"> \\countingOverlay ";
    for (int m = 0; m < measures; ++m) {
        gmn += bars[m % 6];
        gmn += m + 1 < measures ? " | " : " ";
    }
    return gmn + "]";
}

void setGMNCode(benchmark::State& state)
{
    const QString texts[2] = { melody(int(state.range(0))), melody(int(state.range(0))) + " " };
    Score score;
    int i = 0;
    for (auto _ : state) {
        // Two texts in turn, so every call parses, lays out and analyses.
        const bool ok = score.setGMNCode(texts[i++ & 1]);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the score did not parse");
    }
    state.counters["notes"] = double(score.noteInfoList().size());
    state.counters["measures"] = double(score.measureInfoList().size());
}

} // namespace

BENCHMARK(setGMNCode)->Arg(32)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    QGuidoPainter::startGuidoEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
