#include "generatedcourse.h"
#include "lms.h"
#include "lmscourse.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void loadCourse(benchmark::State& state, const QString& path)
{
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    for (auto _ : state) {
        LmsCourse course(QStringLiteral("Course"));
        if (course.load(path, false) != LmsCourse::LoadSuccess) {
            state.SkipWithError("course did not load");
            break;
        }
        benchmark::DoNotOptimize(course.getElementList().count());
    }
}

void BM_LoadSampleCourse(benchmark::State& state)
{
    loadCourse(state, QStringLiteral(LMS_CONTENT_DIR));
}
BENCHMARK(BM_LoadSampleCourse)->Unit(benchmark::kMillisecond);

void BM_LoadGeneratedCourse(benchmark::State& state)
{
    QTemporaryDir dir;
    benchcourse::generateCourse(dir.path(), 10, 5, 10, 20);
    loadCourse(state, dir.path());
    state.counters["questions"] = 10 * 5 * 10 * 20;
}
BENCHMARK(BM_LoadGeneratedCourse)->Unit(benchmark::kMillisecond);

// The reader reports through Qt's message functions; keep the figures readable.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
