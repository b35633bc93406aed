// The course facade after a login: building the item tree and reading the
// whole model as a view does, and resetting the student's progress. The
// framework holds one course per process, so each course runs in a child
// process of its own.

#include "elementstate.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "generatedcourse.h"
#include "lms.h"
#include "lmscourse.h"
#include "qmlfacadecourse.h"
#include "qmlfacadecoursemodel.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace didevevu;

namespace {

// Gives the element an ElementState and recurses into the children of every module element, so the
// whole tree below the course gets one; an element that is not a module ends the recursion.
void attachStates(LmsElement* element)
{
    new ElementState(element);
    if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
        for (LmsElement* child : module->getElementList())
            attachStates(child);
    }
}

// Every role of every row, depth first, as a tree view reads them.
int walk(QmlFacadeCourseModel* model, const QModelIndex& parent)
{
    int values = 0;
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // The loop relies on the roles from NameRole to ItemIsLeafRole being consecutive values;
        // each valid one adds 1, so a row with every role valid and no children adds
        // ItemIsLeafRole - NameRole + 1.
        for (int role = QmlFacadeCourseModel::NameRole; role <= QmlFacadeCourseModel::ItemIsLeafRole; ++role)
            values += model->data(index, role).isValid();
        // Recursing with the row's own index as parent reads its children, so the count covers the
        // whole tree depth first.
        values += walk(model, index);
    }
    return values;
}

void BM_InitializeAndWalk(benchmark::State& state)
{
    QmlFacadeCourse* facade = QmlFacadeCourse::instance();
    int values = 0;
    for (auto _ : state) {
        // Each iteration rebuilds the item tree and then reads all of it; values keeps only the
        // last walk's count for the counter, and DoNotOptimize keeps the walk from being dropped.
        facade->initialize();
        values = walk(facade->model(), QModelIndex());
        benchmark::DoNotOptimize(values);
    }
    state.counters["values"] = values;
}

void BM_ResetAllState(benchmark::State& state)
{
    QmlFacadeCourse* facade = QmlFacadeCourse::instance();
    facade->initialize();
    for (auto _ : state) {
        // Unlocking runs with the clock paused, so only resetAllState is timed and each reset
        // starts from a fully unlocked course.
        state.PauseTiming();
        facade->unlockAllContent();
        state.ResumeTiming();
        facade->resetAllState();
    }
}

bool setUp(const QString& coursePath)
{
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    if (FrameworkManager::getInstance()->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.0")) != RC_OK)
        return false;
    LmsCourse* course = new LmsCourse(QStringLiteral("Course"));
    // The course must load and get its states before loadCourse and login; any failed step returns
    // false and main exits with 1.
    if (course->load(coursePath, false) != LmsCourse::LoadSuccess)
        return false;
    attachStates(course);
    FrameworkManager::getInstance()->loadCourse(course, 0);
    return FrameworkManager::getInstance()->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr)
        == RC_OK;
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Debug and info messages are dropped; warnings and worse still reach stderr.
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

// Runs this program again for each course, in a data directory of its own.
int runChildren(const QStringList& arguments)
{
    int status = 0;
    // Each child gets the course name in BENCH_COURSE and its own temporary XDG_DATA_HOME and
    // HOME, so the two runs store no data in common; the directory is removed when data goes out
    // of scope at the end of each pass.
    for (const char* course : {"sample", "generated"}) {
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("BENCH_COURSE", course);
        environment.insert("XDG_DATA_HOME", data.filePath("data"));
        environment.insert("HOME", data.filePath("home"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        fprintf(stdout, "course: %s\n", course);
        fflush(stdout);
        // arguments.mid(1) passes the benchmark options on without the program name;
        // waitForFinished(-1) waits with no time limit.
        child.start(QCoreApplication::applicationFilePath(), arguments.mid(1));
        child.waitForFinished(-1);
        // Exit codes are ORed, so the result is nonzero if either child failed: 0 and 1 give 1.
        status |= child.exitCode();
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const QByteArray course = qgetenv("BENCH_COURSE");
    // Without BENCH_COURSE this process is the parent, which only starts the children.
    if (course.isEmpty())
        return runChildren(QCoreApplication::arguments());

    QTemporaryDir generated;
    if (course == "generated")
        benchcourse::generateCourse(generated.path(), 10, 5, 10, 20);
    if (!setUp(course == "generated" ? generated.path() : QStringLiteral(LMS_CONTENT_DIR))) {
        fprintf(stderr, "the %s course could not be set up\n", course.constData());
        return 1;
    }
    benchmark::RegisterBenchmark("BM_InitializeAndWalk", BM_InitializeAndWalk)->Unit(benchmark::kMillisecond);
    // Only the generated course also runs BM_ResetAllState.
    if (course == "generated")
        benchmark::RegisterBenchmark("BM_ResetAllState", BM_ResetAllState)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
