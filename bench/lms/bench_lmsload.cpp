#include "lms.h"
#include "lmscourse.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray moduleMetadata(const QString& name)
{
    return QStringLiteral("{\"properties\": {\"elementName\": \"%1\", \"elementType\": \"module\"}}").arg(name).toUtf8();
}

// grades x subjects x activities x questions, every activity an exercise
// with a template, its questions and two associations.
void generateCourse(const QString& root, int grades, int subjects, int activities, int questions)
{
    for (int g = 0; g < grades; ++g) {
        const QString grade = QStringLiteral("%1/%2_grade_%3").arg(root).arg(g, 2, 10, QChar('0')).arg(g + 1);
        writeFile(grade + "/_metadata.json", moduleMetadata(QStringLiteral("Grade %1").arg(g + 1)));
        for (int s = 0; s < subjects; ++s) {
            const QString subject = QStringLiteral("%1/%2_subject_%3").arg(grade).arg(s, 2, 10, QChar('0')).arg(s);
            writeFile(subject + "/_metadata.json", moduleMetadata(QStringLiteral("Subject %1").arg(s)));
            for (int a = 0; a < activities; ++a) {
                QString text = QStringLiteral(
                    "{\"properties\": {\"elementName\": \"Exercise %1\", \"elementType\": \"exercise_activity\", "
                    "\"introText\": \"Tap along.\"},\n\"templates\": [{\"_type\": \"Imitation\", \"captureType\": 1}],\n"
                    "\"questions\": [\n").arg(a);
                for (int q = 0; q < questions; ++q) {
                    text += QStringLiteral("  {\"_type\": \"Imitation\", \"_uid\": %1, \"_difficulty\": %2, "
                                           "\"_tags\": \"tag%3\", \"question\": \"[ \\\\meter<\\\"4/4\\\"> c1/4 d1/4 e1/4 f1/4 ]\"}%4\n")
                                .arg(q).arg(q % 3 + 1).arg(q % 4).arg(q + 1 < questions ? "," : "");
                }
                text += QStringLiteral("],\n\"associations\": [{\"path\": \".\", \"difficulty\": 1, \"count\": 3}");
                if (a > 0)
                    text += QStringLiteral(", {\"path\": \"Exercise %1\", \"tags\": \"tag1\", \"difficulty\": 2, \"count\": 1}").arg(a - 1);
                text += QStringLiteral("]}\n");
                writeFile(QStringLiteral("%1/%2_exercise_%3/_metadata.json").arg(subject).arg(a, 2, 10, QChar('0')).arg(a),
                          text.toUtf8());
            }
        }
    }
}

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
    generateCourse(dir.path(), 10, 5, 10, 20);
    loadCourse(state, dir.path());
    state.counters["questions"] = 10 * 5 * 10 * 20;
}
BENCHMARK(BM_LoadGeneratedCourse)->Unit(benchmark::kMillisecond);

void copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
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
    copyTree(QStringLiteral(LMS_CONTENT_DIR), dir.path());
    saveCourse(state, dir.path());
}
BENCHMARK(BM_SaveSampleCourse)->Unit(benchmark::kMillisecond);

void BM_SaveGeneratedCourse(benchmark::State& state)
{
    QTemporaryDir dir;
    generateCourse(dir.path(), 10, 5, 10, 20);
    saveCourse(state, dir.path());
    state.counters["questions"] = 10 * 5 * 10 * 20;
}
BENCHMARK(BM_SaveGeneratedCourse)->Unit(benchmark::kMillisecond);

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
