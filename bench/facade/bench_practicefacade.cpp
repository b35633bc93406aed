// The practice and statistics facades on the generated course with 100,000
// stored answers, 1,000 ratings and 1,000 marks, and the draw at its worst:
// one heavy and one nearly weightless variant. Each facade call reports its
// goal as goal_ms; the draw has none.

#include "database.h"
#include "elementstate.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "generatedcourse.h"
#include "lms.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmstestactivity.h"
#include "practicedraw.h"
#include "practicegroup.h"
#include "practiceitem.h"
#include "qmlfacadepractice.h"
#include "qmlfacadestats.h"
#include "roleitemmodel.h"
#include "userinfo.h"
#include "usersession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

using namespace didevevu;

namespace {

QmlFacadePractice* practice()
{
    // Created on first call and kept for the whole process; main calls practice() after login and
    // before filling the records, and every benchmark then uses this one facade.
    static QmlFacadePractice* facade = new QmlFacadePractice;
    return facade;
}

QmlFacadeStats* stats()
{
    static QmlFacadeStats* facade = new QmlFacadeStats;
    return facade;
}

void attachStates(LmsElement* element)
{
    new ElementState(element);
    if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
        for (LmsElement* child : module->getElementList())
            attachStates(child);
    }
}

void exec(sqlite3* db, const QString& sql)
{
    // A failure prints the first 80 characters of the statement with SQLite's message, and filling
    // carries on.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fprintf(stderr, "%s: %s\n", qPrintable(sql.left(80)), sqlite3_errmsg(db));
}

// 100,000 answers spread over every variant, 1,000 ratings, 1,000 marks
// alternating between quizzes and exams.
void fillRecords()
{
    sqlite3* db = FrameworkManager::getInstance()->getDatabase()->getDb();
    const int user = FrameworkModel::getInstance()->getUserSession()->getUserInfo()->id();
    QList<LmsExerciseActivity*> activities;
    FrameworkModel::getInstance()->getCourse()->findElementsByType(activities);
    QStringList variants;
    for (LmsExerciseActivity* activity : activities) {
        // Four variants per exercise activity, tags 0 to 3, each keyed by the activity's
        // normalized path followed by @tag and the number.
        for (int tag = 0; tag < 4; ++tag)
            variants << activity->getNormalizedElementPath() + QStringLiteral("@tag%1").arg(tag);
    }
    // One transaction holds all 102,000 inserts.
    exec(db, QStringLiteral("BEGIN"));
    // Answers go round robin over the variants by i % variants.size(); correctness is (i * 37 %
    // 100) / 100, e.g. i = 3 gives 111 % 100 = 11, so 0.11, always between 0 and 0.99.
    for (int i = 0; i < 100000; ++i)
        exec(db, QStringLiteral("INSERT INTO answers (user_id, variant, timestamp, correctness) VALUES "
                                "(%1, '%2', '2026-01-01 10:00:00', %3)")
                     .arg(user)
                     .arg(variants.at(i % variants.size()))
                     .arg((i * 37 % 100) / 100.0));
    for (int i = 0; i < 1000; ++i) {
        // Ratings take the values 0 to 999 in order, with the practice flag alternating between 0
        // and 1.
        exec(db, QStringLiteral("INSERT INTO ratings (user_id, timestamp, rating, practice) VALUES "
                                "(%1, '2026-01-01 10:00:00', %2, %3)")
                     .arg(user)
                     .arg(i % 1000)
                     .arg(i % 2));
        // Odd i gives a quiz path and even i an exam path, with grade i % 10 + 1: i = 13 gives
        // grade_4/subject_0/quiz, i = 4 gives grade_5/exam.
        const QString path = i % 2 ? QStringLiteral("grade_%1/subject_0/quiz").arg(i % 10 + 1)
                                   : QStringLiteral("grade_%1/exam").arg(i % 10 + 1);
        exec(db, QStringLiteral("INSERT INTO marks (user_id, path, mark, ratingDelta, timestamp) VALUES "
                                "(%1, '%2', 0.75, 3, '2026-01-01 10:00:00')")
                     .arg(user)
                     .arg(path));
    }
    exec(db, QStringLiteral("COMMIT"));
}

void BM_Load(benchmark::State& state)
{
    for (auto _ : state)
        practice()->load();
    // groups is read after the last load, which used load's default arguments.
    state.counters["groups"] = practice()->groups().size();
    state.counters["goal_ms"] = 100;
}

void BM_Prepare(benchmark::State& state)
{
    // Loaded once outside the timed loop; the nested loops then select the first five items across
    // the groups in order and clear every later one.
    practice()->load(QString(), 10, false);
    int selected = 0;
    for (PracticeGroup* group : practice()->groups()) {
        for (PracticeItem* item : group->items())
            item->setSelected(selected++ < 5);
    }
    // A fixed seed makes any use of rand() inside prepare repeat from run to run.
    std::srand(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(practice()->prepare(10, true));
    // The count is that of the pseudo-activity left by the last prepare.
    state.counters["questions"] = practice()->pseudoActivity()->getAssociationList().getCount();
    state.counters["goal_ms"] = 50;
}

// No immediate repeat: after each pick of the heavy variant the draw spins
// until the light one comes up. 0.0001 is the lightest weight the draw keeps;
// stored answers never give less than 0.01.
void BM_WorstDraw(benchmark::State& state, double light)
{
    QList<LmsExerciseActivity*> activities;
    FrameworkModel::getInstance()->getCourse()->findElementsByType(activities);
    PracticeDraw::VariantWeightMap map;
    // Two variants of the first exercise activity: tag0 with weight 1.0 and tag1 with the light
    // weight under test.
    map.insert(activities.first()->getNormalizedElementPath() + "@tag0", {activities.first(), "tag0", 1.0, 0});
    map.insert(activities.first()->getNormalizedElementPath() + "@tag1", {activities.first(), "tag1", light, 0});
    LmsQuestionActivity target(QStringLiteral("bench"), QStringLiteral("bench"), nullptr);
    std::srand(1);
    int drawn = 0;
    for (auto _ : state) {
        // Cleared each iteration so every draw of 20 fills an empty list.
        target.getAssociationList().clear();
        drawn = PracticeDraw::draw(map, 20, target.getAssociationList());
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["questions"] = drawn;
}

// The template takes the facade's reader as a member function pointer, so one body times all four
// tables registered in main.
template <RoleItemModel* (QmlFacadeStats::*read)()>
void BM_Stats(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state)
        rows = (stats()->*read)()->rowCount();
    state.counters["rows"] = rows;
    state.counters["goal_ms"] = 50;
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir data;
    // The data and home paths point into a temporary directory before the application starts; it
    // is removed when main returns.
    qputenv("XDG_DATA_HOME", data.filePath("data").toUtf8());
    qputenv("HOME", data.filePath("home").toUtf8());
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);

    QTemporaryDir generated;
    benchcourse::generateCourse(generated.path(), 10, 5, 10, 20);
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    FrameworkManager* manager = FrameworkManager::getInstance();
    if (manager->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.0")) != RC_OK)
        return 1;
    auto* course = new LmsCourse(QStringLiteral("Course"));
    if (course->load(generated.path(), false) != LmsCourse::LoadSuccess)
        return 1;
    // The generated course has no quizzes or exams; the marks need some.
    for (LmsElement* grade : course->getElementList()) {
        // The casts rely on each top-level element of the generated course being a module whose
        // first child is also a module: each grade gets an exam and its first child gets a quiz.
        auto* module = static_cast<LmsModuleElement*>(grade);
        new LmsTestActivity(QStringLiteral("Exam"), QStringLiteral("99_exam"), module);
        new LmsTestActivity(QStringLiteral("Quiz"), QStringLiteral("99_quiz"),
                            static_cast<LmsModuleElement*>(module->getElementList().first()));
    }
    attachStates(course);
    manager->loadCourse(course, 0);
    if (manager->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr) != RC_OK)
        return 1;
    practice();
    fillRecords();

    benchmark::RegisterBenchmark("BM_Load", BM_Load)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Prepare", BM_Prepare)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WorstDraw/0.0001", BM_WorstDraw, 0.0001)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WorstDraw/0.01", BM_WorstDraw, 0.01)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Progress", BM_Stats<&QmlFacadeStats::progress>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Skills", BM_Stats<&QmlFacadeStats::skills>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QuizMarks", BM_Stats<&QmlFacadeStats::quizMarks>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExamMarks", BM_Stats<&QmlFacadeStats::examMarks>)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
