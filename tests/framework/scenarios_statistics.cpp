/*
 * Checks the statistics engine against answers saved for user 1. It covers per-variant averages,
 * recommended question counts, overall and per-subject skill ratings, user lookup by name,
 * per-user completion rows, and how failed queries are reported. Most tests use the fixture
 * course; buildCourse makes a one-subject course with a chosen number of learning and exercise
 * activities. Ratings are asserted as exact truncated integers, and the arithmetic beside each
 * check shows how they come about. Cleanup fails any test that leaves a framework assertion
 * untaken.
 */
#include "scenarios.h"

#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "statisticsengine.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace scenario;
using didevevu::Database;
using didevevu::StatisticsEngine;

namespace {

StatisticsEngine* statistics()
{
    return manager()->getStatisticsEngine();
}

// Answers in the order given, oldest first.
void answer(const QString& flattened, const QList<double>& values)
{
    // Each value becomes a separate stored answer of user 1. The order matters because averages
    // and recommendations look at the newest answers.
    for (double value : values)
        QCOMPARE(db()->saveAnswer(1, Database::QuestionVariant(flattened), value), int(RC_OK));
}

// A course of one grade and one subject holding these activities, handed to the manager.
LmsCourse* buildCourse(int exercises, int learningActivities)
{
    // Names get a two-digit position prefix, learning activities first. With 2 learning activities
    // and 40 exercises the names run 00_learn0, 01_learn1, 02_ex0 and on up to 41_ex39.
    LmsCourse* course = new LmsCourse("Course");
    LmsModuleElement* grade = new LmsModuleElement("Grade 1", "00_grade1", course);
    LmsModuleElement* subject = new LmsModuleElement("Rhythm", "00_rhythm", grade);
    int index = 0;
    for (int i = 0; i < learningActivities; ++i, ++index)
        new LmsLearningActivity(QString("Learn %1").arg(i), QString("%1_learn%2").arg(index, 2, 10, QChar('0')).arg(i),
                                subject);
    for (int i = 0; i < exercises; ++i, ++index)
        new LmsExerciseActivity(QString("Exercise %1").arg(i),
                                QString("%1_ex%2").arg(index, 2, 10, QChar('0')).arg(i), subject);
    // Each element is created with its parent, and states are attached before the manager loads
    // the course.
    attachStates(course);
    manager()->loadCourse(course, 0);
    return course;
}

} // namespace

void StatisticsScenarios::cleanup()
{
    // A framework assertion raised during a test and not taken by that test fails here.
    QCOMPARE(asserts().take(), QStringList());
}

void StatisticsScenarios::averages()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    answer("grade1/rhythm/clap@quarter", {1});
    answer("grade1/rhythm/clap@eighth", {0, 0, 1, 1, 1, 1, 1});
    answer("grade1/melody/steps@", {0.5, 0.5});

    // The call adds to the map rather than replacing it, so "kept" survives.
    QMap<QString, double> outcomes{{"kept", 0.25}};
    // With a window of 3, the newest three answers are averaged over 3 even when fewer exist.
    // clap@quarter has one answer of 1, giving 1/3; steps gives (0.5 + 0.5) / 3 = 1/3; eighth's
    // newest three are all 1, giving 1.0.
    QCOMPARE(statistics()->getAverageVariantOutcomes(outcomes, 3), int(RC_OK));
    const QMap<QString, double> expected = {{"kept", 0.25},
                                            {"grade1/rhythm/clap@quarter", 1.0 / 3},
                                            {"grade1/rhythm/clap@eighth", 1.0},
                                            {"grade1/melody/steps@", 1.0 / 3}};
    QCOMPARE(outcomes, expected);

    outcomes.clear();
    // A window of 0 averages all of a variant's answers over their own count: 1 for quarter and
    // 0.5 for steps.
    QCOMPARE(statistics()->getAverageVariantOutcomes(outcomes, 0), int(RC_OK));
    QCOMPARE(outcomes.value("grade1/rhythm/clap@quarter"), 1.0);
    QCOMPARE(outcomes.value("grade1/melody/steps@"), 0.5);
}

void StatisticsScenarios::recommendations()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    // A variant's priority is 1 minus its average outcome. With every priority zero, as in
    // "everything mastered", 7 questions are spread evenly over 3 variants as 3, 2, 2.
    const struct
    {
        const char* name;
        QList<QPair<QString, QList<double>>> answers;
        int count;
        QStringList paths;
        QStringList expected;
    } cases[] = {
        {"shares, then the remainder", {{"a@x", {0.5}}, {"b@x", {0.75}}}, 10, {}, {"a@x=7", "b@x=3"}},
        {"equal priorities, fewer questions than variants",
         {{"a@x", {0.5}}, {"b@x", {0.5}}, {"c@x", {0.5}}, {"d@x", {0.5}}, {"e@x", {0.5}}},
         3,
         {},
         {"a@x=1", "b@x=1", "c@x=1"}},
        {"everything mastered", {{"a@x", {1}}, {"b@x", {1}}, {"c@x", {1}}}, 7, {}, {"a@x=3", "b@x=2", "c@x=2"}},
        {"only the newest 20 count",
         {{"a@x", {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"b@x", {0}}},
         4,
         {},
         {"b@x=4"}},
        {"paths", {{"a@x", {0}}, {"b@x", {0}}, {"b@y", {0.5}}}, 6, {"b"}, {"b@x=4", "b@y=2"}},
        {"count zero", {{"a@x", {0.5}}}, 0, {}, {}},
        {"negative count", {{"a@x", {0.5}}}, -2, {}, {}},
        {"no answers", {}, 5, {}, {}},
    };
    // In the first case the priorities are 0.5 and 0.25, of a total 0.75. trunc(10 × 0.5 / 0.75) =
    // 6 and trunc(10 × 0.25 / 0.75) = 3, and the one left over goes to a, giving 7 and 3. In the
    // paths case only b's variants count: priorities 1 and 0.5, of a total 1.5, split 6 into 4 and
    // 2.
    for (const auto& testCase : cases) {
        execRaw(db()->getDb(), "DELETE FROM answers");
        for (const auto& variant : testCase.answers)
            answer(variant.first, variant.second);
        // The list starts with one default entry, to show that results are appended after it and
        // that it is left alone.
        QList<StatisticsEngine::Recommendation> list{StatisticsEngine::Recommendation()};
        QCOMPARE(statistics()->getQuestionRecommendations(list, testCase.count, testCase.paths), int(RC_OK));
        QVERIFY2(list.first().count == 0 && list.first().variant.path.isEmpty(), testCase.name);
        QStringList result;
        for (int i = 1; i < list.size(); ++i)
            result.append(list.at(i).variant.flatten() + '=' + QString::number(list.at(i).count));
        QVERIFY2(result == testCase.expected, qPrintable(QString("%1: %2").arg(testCase.name, result.join(", "))));
    }

    // Whatever the answers, the counts add up to the number asked for.
    QRandomGenerator random(7);
    for (int round = 0; round < 20; ++round) {
        execRaw(db()->getDb(), "DELETE FROM answers");
        // 1 to 12 variants, each with two answers in hundredths from 0 to 1. 1 to 30 questions are
        // wanted, which can be fewer than the variants.
        const int variants = 1 + random.bounded(12);
        for (int v = 0; v < variants; ++v)
            answer(QString("g/s/a%1@t").arg(v), {random.bounded(101) / 100.0, random.bounded(101) / 100.0});
        const int wanted = 1 + random.bounded(30);
        QList<StatisticsEngine::Recommendation> list;
        QCOMPARE(statistics()->getQuestionRecommendations(list, wanted), int(RC_OK));
        int sum = 0;
        for (const StatisticsEngine::Recommendation& recommendation : list) {
            QVERIFY(recommendation.count >= 1);
            sum += recommendation.count;
        }
        QCOMPARE(sum, wanted);
    }
}

void StatisticsScenarios::skillRating()
{
    QVERIFY(initFramework());
    // Only the 40 exercises count as question activities; the 2 learning activities do not.
    buildCourse(40, 2);
    QVERIFY(loginUser());
    QCOMPARE(statistics()->getSkillRating(), 0);
    for (int i = 0; i < 10; ++i)
        answer(QString("grade1/rhythm/ex%1@t").arg(i), {0.25, 0.75});
    // Ten exercises average 0.5 each: 10 × 0.5 / 40 = 0.125, which is 125 on a scale of 1000.
    QCOMPARE(statistics()->getSkillRating(), 125);
    // The rating is stored with true saved as practice 1.
    QCOMPARE(model()->saveCurrentRating(true), int(RC_OK));
    QCOMPARE(rows(db()->getDb(), "SELECT rating, practice FROM ratings"), QStringList{"125|1"});
}

void StatisticsScenarios::subjectRatings()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    QMap<QString, int> ratings;
    // Before any answer, each fixture subject is rated 0. The map is keyed by subject name, so
    // same-named subjects in both grades share one entry.
    QCOMPARE(statistics()->getSubjectSkillRatings(ratings), int(RC_OK));
    QCOMPARE(ratings, (QMap<QString, int>{{"Rhythm", 0}, {"Melody", 0}, {"Harmony", 0}}));

    answer("grade1/rhythm/clap@quarter", {1});
    answer("grade1/rhythm/clap@eighth", {0.33});
    answer("grade2/rhythm/syncopation@syncopation", {0.5, 0.25});
    answer("grade1/melody/steps@steps", {0.67});
    answer("grade1/exam@quarter", {1});
    answer("grade9/gone@x", {1});
    ratings.clear();
    // The answer on grade1/exam belongs to no subject and changes no rating. grade9/gone names no
    // element and is logged and skipped. Melody: trunc(0.67 × 1500) = 1005, divided by its 2
    // question activities, gives 502.
    QCOMPARE(statistics()->getSubjectSkillRatings(ratings), int(RC_OK));
    // Rhythm: both grades' subjects, 4 question activities:
    // trunc(trunc(0.33 x 1500) + 1500 + 0.375 x 1500) = 2557, div 4.
    QCOMPARE(ratings, (QMap<QString, int>{{"Rhythm", 639}, {"Melody", 502}, {"Harmony", 0}}));
    QVERIFY(logText().contains("element grade9/gone disappeared; skipping."));
}

// Nothing to rate is zero, never an assertion.
void StatisticsScenarios::noQuestionActivities()
{
    QVERIFY(initFramework());
    // Three learning activities and no exercises, so there is no question activity to divide by.
    buildCourse(0, 3);
    QVERIFY(loginUser());
    // An answer on a learning activity does not raise the rating.
    answer("grade1/rhythm/learn0@", {1});
    QCOMPARE(statistics()->getSkillRating(), 0);
    QMap<QString, int> ratings;
    QCOMPARE(statistics()->getSubjectSkillRatings(ratings), int(RC_OK));
    // No subject has a question activity, so none appears in the map.
    QVERIFY(ratings.isEmpty());
    // Saving with practice false still writes the 0 rating.
    QCOMPARE(model()->saveCurrentRating(false), int(RC_OK));
    QCOMPARE(rows(db()->getDb(), "SELECT rating FROM ratings"), QStringList{"0"});
}

// Stored answers that cannot be read back (a variant without exactly one "@")
// and answers of a path that now names a module are left out, logged, and
// every other statistic is as if they were not there.
void StatisticsScenarios::unreadableAnswersLeftOut()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    answer("grade1/rhythm/clap@quarter", {1, 0.5});
    answer("grade1/melody/steps@steps", {0.5});
    answer("grade1/rhythm@x", {1});
    // These rows bypass saveAnswer, so the table holds variants that saveAnswer itself would never
    // write.
    QCOMPARE(execRaw(db()->getDb(), "INSERT INTO answers (user_id, variant, timestamp, correctness) VALUES "
                                    "(1, 'no separator', '2026-01-01 10:00:00', 0), "
                                    "(1, 'two@many@separators', '2026-01-01 10:00:01', 0)"),
             SQLITE_OK);

    QMap<QString, double> outcomes;
    // All answers are averaged: clap@quarter (1 + 0.5) / 2 = 0.75. The module path grade1/rhythm@x
    // still keeps its own average here.
    QCOMPARE(statistics()->getAverageVariantOutcomes(outcomes, 0), int(RC_OK));
    QCOMPARE(outcomes, (QMap<QString, double>{{"grade1/rhythm/clap@quarter", 0.75},
                                              {"grade1/melody/steps@steps", 0.5},
                                              {"grade1/rhythm@x", 1}}));

    // Priorities 0.5, 0.25 and 0 of a total 0.75: trunc(6.67) = 6, trunc(3.33) = 3, and 1 for the last.
    QList<StatisticsEngine::Recommendation> list;
    QCOMPARE(statistics()->getQuestionRecommendations(list, 10), int(RC_OK));
    QStringList shares;
    for (const StatisticsEngine::Recommendation& recommendation : list)
        shares << recommendation.variant.flatten() + '=' + QString::number(recommendation.count);
    QCOMPARE(shares, (QStringList{"grade1/melody/steps@steps=6", "grade1/rhythm/clap@quarter=3", "grade1/rhythm@x=1"}));

    // (0.75 + 0.5 + 1) over the fixture's 10 question activities.
    QCOMPARE(statistics()->getSkillRating(), 225);

    // Rhythm: trunc(0.75 x 1500) div its 4 question activities; Melody: trunc(0.5 x 1500) div 2.
    QMap<QString, int> ratings;
    QCOMPARE(statistics()->getSubjectSkillRatings(ratings), int(RC_OK));
    QCOMPARE(ratings, (QMap<QString, int>{{"Rhythm", 281}, {"Melody", 375}, {"Harmony", 0}}));

    QVERIFY(logText().contains("answers of grade1/rhythm name no activity; skipping."));
    QVERIFY(logText().contains("skipping the answers of the malformed variant 'no separator'"));
    QVERIFY(logText().contains("skipping the answers of the malformed variant 'two@many@separators'"));
    QVERIFY(logText().contains("stored answers that could not be read are left out of the statistics"));
}

void StatisticsScenarios::userIdByName()
{
    QVERIFY(initFramework());
    // This third user's name contains a quote. It gets id 3, after user and admin.
    const didevevu::UserInfo student(0, "o'brien", "pw", false);
    QCOMPARE(manager()->createUser(&student), int(RC_OK));

    int id = -1;
    QCOMPARE(statistics()->getUserId("user", id), int(RC_OK));
    QCOMPARE(id, 1);
    QCOMPARE(statistics()->getUserId("admin", id), int(RC_OK));
    QCOMPARE(id, 2);
    QCOMPARE(statistics()->getUserId("o'brien", id), int(RC_OK));
    QCOMPARE(id, 3);
    // Lookups are exact. A different case, or a name made of quotes and an OR clause, finds no
    // user, and id keeps its value.
    id = -1;
    QCOMPARE(statistics()->getUserId("User", id), int(RC_NO_SUCH_USER));
    QCOMPARE(statistics()->getUserId("nobody' OR '1'='1", id), int(RC_NO_SUCH_USER));
    QCOMPARE(id, -1);

    // With the table renamed the lookup itself fails. The result is a database error with the
    // SQLite message in the log, and id is again unchanged.
    QCOMPARE(execRaw(db()->getDb(), "ALTER TABLE users RENAME TO former_users"), SQLITE_OK);
    QCOMPARE(statistics()->getUserId("user", id), int(RC_DB_ERROR));
    QCOMPARE(id, -1);
    QVERIFY(logText().contains("getUserId: db error - no such table: users"));
}

void StatisticsScenarios::moduleCompletionByName()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    // User 1's clap is completed and selected, and user 2 gets a single grade1 row, all written
    // directly through the database.
    QCOMPARE(db()->saveElementState(1, "grade1/rhythm/clap", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(db()->setSelectedElement(1, "grade1/rhythm/clap"), int(RC_OK));
    QCOMPARE(db()->saveElementState(2, "grade1", ElementState::UNLOCKED), int(RC_OK));

    QList<Database::ModuleInfo> list;
    // Every field of each returned row is compared, in id order, with the raw query over user 1's
    // rows.
    QCOMPARE(statistics()->getModuleCompletionStats("user", list), int(RC_OK));
    QStringList read;
    for (const Database::ModuleInfo& info : list)
        read << QStringList{info.path, ElementState::stateToStr(info.state), info.selected ? "true" : "false",
                            info.completionTime.isValid() ? "done" : "<null>"}
                    .join('|');
    QCOMPARE(read, rows(db()->getDb(), "SELECT path, state, selected, CASE WHEN completed_ts IS NULL THEN '<null>' "
                                       "ELSE 'done' END FROM element_state WHERE user_id = 1 ORDER BY id"));
    // One row per element, the course's own too.
    QCOMPARE(read.size(), statesInPreOrder().size());
    QVERIFY(read.contains("grade1/rhythm/clap|COMPLETED|true|done"));

    list.clear();
    // admin resolves to user 2, which has only the one row.
    QCOMPARE(statistics()->getModuleCompletionStats("admin", list), int(RC_OK));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().path, QString("grade1"));
    // An unknown name returns RC_NO_SUCH_USER and leaves the list as the previous call filled it.
    QCOMPARE(statistics()->getModuleCompletionStats("nobody", list), int(RC_NO_SUCH_USER));
    QCOMPARE(list.size(), 1);
}

// The user_sessions table has no column username: the failure is answered and
// logged, never shown as an assertion.
void StatisticsScenarios::usageStatisticsFailureReported()
{
    QVERIFY(initFramework());
    // The fields are preset so the test can see that a failed query leaves them untouched.
    StatisticsEngine::UsageStatistics stats;
    stats.sessions = 4;
    stats.seconds = 60;
    QCOMPARE(statistics()->getUsageStatistics("user", stats), int(RC_DB_ERROR));
    QCOMPARE(stats.sessions, 4);
    QCOMPARE(stats.seconds, qint64(60));
    QVERIFY(logText().contains("getUsageStatistics: db error - no such column: username"));
}

// The records have no table module_completions: the failure is answered and
// logged, never shown as an assertion.
void StatisticsScenarios::courseProgressFailureReported()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    // The fields are preset so the test can see that a failed query leaves them untouched.
    StatisticsEngine::CourseProgress progress;
    progress.modules = 7;
    progress.completed = 2;
    QCOMPARE(statistics()->getCourseProgressStatistics("user", progress), int(RC_DB_ERROR));
    QCOMPARE(progress.modules, 7);
    QCOMPARE(progress.completed, 2);
    QVERIFY(logText().contains("getCourseProgressStatistics: db error - no such table: module_completions"));
}
