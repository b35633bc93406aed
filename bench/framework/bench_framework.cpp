// Learner records: recording answers and marks, restoring a course's states
// at login, and the statistics of a student with many answers.

#include "database.h"
#include "elementstate.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "statisticsengine.h"
#include "usersession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace didevevu;

namespace {

// 2 grades x 10 subjects x 29 exercises: 603 elements with the course.
const int kGrades = 2;
const int kSubjects = 10;
const int kActivities = 29;
const int kVariants = 300;
// The answers are spread over kVariants distinct variant strings.
const int kAnswers = 100000;

LmsCourse* g_course = nullptr;
// Each newUser call takes the next number, so names start at student100 and never repeat within a
// run.
int g_nextUser = 100;

void attachStates(LmsElement* element)
{
    new ElementState(element);
    if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
        for (LmsElement* child : module->getElementList())
            attachStates(child);
    }
}

LmsCourse* buildCourse()
{
    static const char* const subjects[] = {"Rhythm", "Melody", "Harmony", "Meter", "Tempo",
                                           "Intervals", "Scales", "Chords", "Form", "Dynamics"};
    LmsCourse* course = new LmsCourse("Course");
    // Zero-pads the index to two digits: fsName(3, "ex3") gives 03_ex3.
    const auto fsName = [](int index, const QString& name) {
        return QString("%1_%2").arg(index, 2, 10, QChar('0')).arg(name);
    };
    for (int g = 0; g < kGrades; ++g) {
        auto* grade = new LmsModuleElement(QString("Grade %1").arg(g + 1), fsName(g, QString("grade%1").arg(g + 1)),
                                           course);
        for (int s = 0; s < kSubjects; ++s) {
            auto* subject = new LmsModuleElement(subjects[s], fsName(s, QString("s%1").arg(s)), grade);
            for (int a = 0; a < kActivities; ++a)
                new LmsExerciseActivity(QString("Exercise %1").arg(a), fsName(a, QString("ex%1").arg(a)), subject);
        }
    }
    // States are attached after the whole tree exists, so every element gets one.
    attachStates(course);
    return course;
}

int newUser()
{
    Database* db = FrameworkManager::getInstance()->getDatabase();
    const QString name = QString("student%1").arg(g_nextUser++);
    // The user is created with id 0 and read back by name to learn the id the database gave it;
    // the copy read back is deleted here.
    const UserInfo info(0, name, "pw", false);
    db->createUser(&info);
    UserInfo* stored = nullptr;
    db->getUser(name, &stored);
    const int id = stored->id();
    delete stored;
    return id;
}

void login(int user)
{
    // Logging in is setting a new session for the user; the restore benchmarks time exactly this
    // call.
    FrameworkModel::getInstance()->setUserSession(new UserSession(new UserInfo(user, "student", "pw", false)));
}

void BM_SaveAnswer(benchmark::State& state)
{
    Database* db = FrameworkManager::getInstance()->getDatabase();
    // Arg 0 times saves without journaling and Arg 1 with it; the flag is cleared after the loop
    // so later benchmarks run without it.
    db->m_journaling = state.range(0) != 0;
    const int user = newUser();
    int i = 0;
    for (auto _ : state) {
        // Paths cycle through ten subjects and 29 exercises: i = 35 gives grade1/s5/ex6.
        const Database::QuestionVariant variant(QString("grade1/s%1/ex%2").arg(i % 10).arg(i % 29), "tag");
        benchmark::DoNotOptimize(db->saveAnswer(user, variant, (i % 100) / 100.0));
        ++i;
    }
    db->m_journaling = false;
}
BENCHMARK(BM_SaveAnswer)->Arg(0)->Arg(1)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_SaveMark(benchmark::State& state)
{
    Database* db = FrameworkManager::getInstance()->getDatabase();
    const int user = newUser();
    int i = 0;
    for (auto _ : state) {
        // Ten quiz paths in turn, each with mark 0.75 and a fixed 12.
        benchmark::DoNotOptimize(db->saveMark(user, QString("grade1/s%1/quiz").arg(i % 10), 0.75, 12));
        ++i;
    }
}
BENCHMARK(BM_SaveMark)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A student's first login: every element gets its LOCKED row.
void BM_RestoreStatesFirstLogin(benchmark::State& state)
{
    for (auto _ : state) {
        // Creating the user is left out of the timing, so only the login is measured.
        state.PauseTiming();
        const int user = newUser();
        state.ResumeTiming();
        login(user);
    }
}
BENCHMARK(BM_RestoreStatesFirstLogin)->Iterations(20)->Unit(benchmark::kMillisecond);

// Every later login: the stored states are read back.
void BM_RestoreStatesLogin(benchmark::State& state)
{
    const int user = newUser();
    // One untimed login comes first, so every timed one is a later login.
    login(user);
    for (auto _ : state)
        login(user);
}
BENCHMARK(BM_RestoreStatesLogin)->Unit(benchmark::kMillisecond);

// A student with 100,000 answers over 300 variants.
int answeredUser()
{
    static int user = 0;
    // Built once and cached in the static, so the four statistics benchmarks and the general
    // reader share one student.
    if (user)
        return user;
    user = newUser();
    sqlite3* db = FrameworkManager::getInstance()->getDatabase()->getDb();
    // The recursive CTE counts i from 0 to 99,999 and %% becomes % for SQLite; i % 300 picks the
    // variant, giving grade (i % 300) / 290 + 1, subject (i % 300) / 29 % 10 and exercise (i %
    // 300) % 29: i = 30 gives grade1/s1/ex1@tag, i = 295 gives grade2/s0/ex5@tag. Correctness is
    // ((i * 37) % 101) / 100, so i = 3 gives 0.10.
    char* sql = sqlite3_mprintf(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %d) "
        "INSERT INTO answers (user_id, variant, timestamp, correctness) "
        "SELECT %d, printf('grade%%d/s%%d/ex%%d@tag', (i %% %d) / %d + 1, (i %% %d) / %d %% %d, (i %% %d) %% %d), "
        "datetime('now', 'localtime'), round(((i * 37) %% 101) / 100.0, 2) FROM n",
        kAnswers, user, kVariants, kSubjects * kActivities, kVariants, kActivities, kSubjects, kVariants,
        kActivities);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    // Logs the student in, since the engine calls below take no user.
    login(user);
    return user;
}

void BM_SkillRating(benchmark::State& state)
{
    answeredUser();
    StatisticsEngine* engine = FrameworkManager::getInstance()->getStatisticsEngine();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->getSkillRating());
}
BENCHMARK(BM_SkillRating)->Unit(benchmark::kMillisecond);

void BM_Recommendations(benchmark::State& state)
{
    answeredUser();
    StatisticsEngine* engine = FrameworkManager::getInstance()->getStatisticsEngine();
    for (auto _ : state) {
        QList<StatisticsEngine::Recommendation> list;
        engine->getQuestionRecommendations(list, 20);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_Recommendations)->Unit(benchmark::kMillisecond);

void BM_AverageOutcomes(benchmark::State& state)
{
    answeredUser();
    StatisticsEngine* engine = FrameworkManager::getInstance()->getStatisticsEngine();
    for (auto _ : state) {
        QMap<QString, double> outcomes;
        engine->getAverageVariantOutcomes(outcomes, 3);
        benchmark::DoNotOptimize(outcomes);
    }
}
BENCHMARK(BM_AverageOutcomes)->Unit(benchmark::kMillisecond);

void BM_SubjectRatings(benchmark::State& state)
{
    answeredUser();
    StatisticsEngine* engine = FrameworkManager::getInstance()->getStatisticsEngine();
    for (auto _ : state) {
        QMap<QString, int> ratings;
        engine->getSubjectSkillRatings(ratings);
        benchmark::DoNotOptimize(ratings);
    }
}
BENCHMARK(BM_SubjectRatings)->Unit(benchmark::kMillisecond);

// The general reader over every answer, which the subject ratings no longer use.
void BM_AllAnswersGeneralReader(benchmark::State& state)
{
    const int user = answeredUser();
    Database* db = FrameworkManager::getInstance()->getDatabase();
    for (auto _ : state) {
        QMap<Database::QuestionVariant, QList<Database::Answer>> answers;
        // A fresh map each iteration, so every read fills it from empty.
        db->getAnswers(user, answers, -1);
        benchmark::DoNotOptimize(answers);
    }
}
BENCHMARK(BM_AllAnswersGeneralReader)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Data goes into a temporary directory that is removed when main returns.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    if (FrameworkManager::getInstance()->initialize("Framework Benchmark", "1") != RC_OK)
        return 1;
    g_course = buildCourse();
    FrameworkManager::getInstance()->loadCourse(g_course, 0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
