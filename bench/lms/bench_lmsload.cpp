/*
 * Measures how long an LmsCourse takes to load and to save, both for the sample course under
 * LMS_CONTENT_DIR and for a large course that benchcourse::generateCourse writes into a temporary
 * directory. The load and save helpers first load the plugins from the content's lms directory and
 * then repeat only the load or the save inside the timed loop. The save benchmarks work on a copy,
 * because saving rewrites the course in place. main creates a QCoreApplication and routes Qt
 * messages through quiet before google benchmark runs.
 */
#include "generatedcourse.h"
#include "lms.h"
#include "lmscourse.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void loadCourse(benchmark::State& state, const QString& path)
{
    // This runs once, before the loop, so plugin loading is not part of the figure.
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    for (auto _ : state) {
        // A fresh course on each pass, so every iteration times a full read from disk.
        LmsCourse course(QStringLiteral("Course"));
        // A failed load stops the run with an error, so an empty course is never timed.
        if (course.load(path, false) != LmsCourse::LoadSuccess) {
            state.SkipWithError("course did not load");
            break;
        }
        // Using the element count keeps the optimiser from discarding the loaded course.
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
    // The directory and everything generated in it are removed when dir goes out of scope, after
    // the benchmark has finished.
    QTemporaryDir dir;
    // 10 grades x 5 subjects x 10 activities gives 500 exercise files, each with 20 questions, so
    // 10000 questions in all, which matches the counter below.
    benchcourse::generateCourse(dir.path(), 10, 5, 10, 20);
    loadCourse(state, dir.path());
    state.counters["questions"] = 10 * 5 * 10 * 20;
}
BENCHMARK(BM_LoadGeneratedCourse)->Unit(benchmark::kMillisecond);

void copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    // Hidden is included so dot files are copied too, and Subdirectories walks the whole tree.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Each path keeps its place relative to the source root, so from/a/b.json becomes
        // to/a/b.json.
        const QString target = to + "/" + source.relativeFilePath(it.filePath());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(it.filePath(), target);
    }
}

// Saving in place a course read from path; every file is replaced and synced.
void saveCourse(benchmark::State& state, const QString& path)
{
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    LmsCourse course(QStringLiteral("Course"));
    if (course.load(path, false) != LmsCourse::LoadSuccess) {
        state.SkipWithError("course did not load");
        return;
    }
    // The first save renames directories to the names it computes.
    if (course.save() != 0) {
        state.SkipWithError("course did not save");
        return;
    }
    // Only the saves after the first one are timed.
    for (auto _ : state) {
        if (course.save() != 0) {
            state.SkipWithError("course did not save");
            break;
        }
    }
}

void BM_SaveSampleCourse(benchmark::State& state)
{
    QTemporaryDir dir;
    // The save then renames and rewrites only the temporary copy.
    copyTree(QStringLiteral(LMS_CONTENT_DIR), dir.path());
    saveCourse(state, dir.path());
}
BENCHMARK(BM_SaveSampleCourse)->Unit(benchmark::kMillisecond);

void BM_SaveGeneratedCourse(benchmark::State& state)
{
    QTemporaryDir dir;
    benchcourse::generateCourse(dir.path(), 10, 5, 10, 20);
    saveCourse(state, dir.path());
    state.counters["questions"] = 10 * 5 * 10 * 20;
}
BENCHMARK(BM_SaveGeneratedCourse)->Unit(benchmark::kMillisecond);

// The reader reports through Qt's message functions; keep the figures readable.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Debug and info messages are dropped, and anything more severe still reaches stderr.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The handler is installed before any benchmark runs, so messages from plugin and course
    // loading already go through quiet.
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
