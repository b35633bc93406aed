/*
 * Derives a learner's statistics from their stored answers and progress: average outcomes per
 * question variant, a split of a number of questions among variants by need, an overall and a
 * per-subject skill rating, and per-user usage and completion counts. The current user comes from
 * the framework model's session and the course tree from its course. Reads that skipped unreadable
 * rows are accepted through checkRead, and other read failures are asserted unless the file is
 * damaged. initialize() must be given the database before any other call.
 */
#include "statisticsengine.h"

#include "debugging.h"
#include "frameworkmodel.h"
#include "lmscourse.h"
#include "lmsquestionactivity.h"
#include "usersession.h"

#include <algorithm>

namespace didevevu {

namespace {

const char* const kModule = "stats-eng";
// Recommendations and the overall rating pass this as the limit on answers read, so only recent
// answers count.
const int kRecentAnswers = 20;
// Multipliers that turn averaged outcomes into integer ratings; subject ratings use the larger
// scale.
const int kSkillScale = 1000;
const int kSubjectScale = 1500;

struct PrioritizedQuestion
{
    Database::QuestionVariant variant;
    double priority = 0.0; // 1 minus the variant's mean correctness
};

int logFailure(const char* operation, const Database::Query& q)
{
    DLOG(ErrorLevel, kModule, "%s: db error - %s", operation, q.getError().toUtf8().constData());
    return RC_DB_ERROR;
}

// The grades and subjects of the course.
int countModules(LmsCourse* course)
{
    QList<LmsModuleElement*> modules;
    if (course)
        course->findElementsByType(modules);
    return modules.size();
}

double mean(const QVector<double>& outcomes)
{
    double sum = 0.0;
    for (double outcome : outcomes)
        sum += outcome;
    // An empty list gives 0 instead of dividing by zero.
    return outcomes.isEmpty() ? 0.0 : sum / outcomes.size();
}

} // namespace

int StatisticsEngine::initialize(Database* db)
{
    mp_db = db;
    return RC_OK;
}

// Asserts, then answers false when there is no database or no logged-in user; callers turn that
// into an error or a zero rating.
bool StatisticsEngine::currentUser(int& id) const
{
    const UserSession* session = FrameworkModel::getInstance()->getUserSession();
    DASSERT(mp_db, nullptr);
    DASSERT(session, "no user is logged in");
    if (!mp_db || !session)
        return false;
    id = session->getUserInfo()->id();
    return true;
}

// Rows the records layer could not read (it logged each) are left out; the
// statistics of the others stay exact. A damaged file was already reported.
int StatisticsEngine::checkRead(int rc, const char* reader) const
{
    if (rc == RC_DB_ROWS_SKIPPED) {
        DLOG(WarnLevel, kModule, "stored answers that could not be read are left out of the statistics");
        return RC_OK;
    }
    // Other failures are passed on to the caller either way; the assertion is skipped once the
    // file is known to be damaged.
    if (rc != RC_OK && !mp_db->isDamaged())
        Debugging::doAssert("rc == RC_OK", __FILE__, __LINE__, reader);
    return rc;
}

int StatisticsEngine::readAnswers(int user, QMap<Database::QuestionVariant, QVector<double>>& answers, int limit)
{
    return checkRead(mp_db->getAnswerOutcomes(user, answers, limit), "getAnswerOutcomes");
}

int StatisticsEngine::getAverageVariantOutcomes(QMap<QString, double>& outcomes, int minAnswers)
{
    int user = 0;
    if (!currentUser(user))
        return RC_DB_ERROR;
    QMap<Database::QuestionVariant, QVector<double>> answers;
    const int rc = readAnswers(user, answers, maxSignificantAnswers);
    if (rc != RC_OK)
        return rc;
    // Worked example: two answers summing to 2.0 average 0.5 when minAnswers is 4, and 1.0 when it
    // is 1 or 2.
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
        const int n = it.value().size();
        double sum = 0.0;
        for (double outcome : it.value())
            sum += outcome;
        // Fewer than minAnswers answers count as if the missing ones were wrong.
        const double average = sum / std::max(n, minAnswers);
        const QString flattened = it.key().flatten();
        DLOG(TraceLevel, kModule, "\t%-75s: answers=%d avgOutcome=%.2lf", flattened.toUtf8().constData(), n, average);
        outcomes.insert(flattened, average);
    }
    return RC_OK;
}

int StatisticsEngine::getQuestionRecommendations(QList<Recommendation>& list, int count)
{
    return getQuestionRecommendations(list, count, QList<QString>());
}

// An empty paths list takes every answered variant; otherwise only variants whose path is listed.
// Entries are appended, and list is not cleared.
int StatisticsEngine::getQuestionRecommendations(QList<Recommendation>& list, int count,
                                                 const QList<QString>& paths)
{
    DLOG_ENTERED(kModule);
    int user = 0;
    if (!currentUser(user))
        return RC_DB_ERROR;
    QMap<Database::QuestionVariant, QVector<double>> answers;
    const int rc = readAnswers(user, answers, kRecentAnswers);
    if (rc != RC_OK)
        return rc;
    DLOG(TraceLevel, kModule, "average outcomes: ");

    QList<PrioritizedQuestion> prioritized;
    double total = 0.0;
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
        if (!paths.isEmpty() && !paths.contains(it.key().path))
            continue;
        const double average = mean(it.value());
        DLOG(TraceLevel, kModule, "\t%s : %.2lf", it.key().flatten().toUtf8().constData(), average);
        PrioritizedQuestion question;
        question.variant = it.key();
        question.priority = 1.0 - average;
        prioritized.append(question);
        total += question.priority;
    }
    // Highest priority first; equal priorities keep the variants' order.
    const auto higher = [](const PrioritizedQuestion& a, const PrioritizedQuestion& b) {
        return a.priority > b.priority;
    };
    std::stable_sort(prioritized.begin(), prioritized.end(), higher);

    // When every priority is zero, total is zero; dividing by 1 then makes every share 0, which is
    // raised to 1 below.
    const double divisor = total == 0.0 ? 1.0 : total;
    // The list may already hold entries, so the leftover pass below starts at this call's first
    // one.
    const int first = list.size();
    int assigned = 0;
    for (const PrioritizedQuestion& question : prioritized) {
        if (assigned >= count)
            break;
        int share = static_cast<int>(question.priority / divisor * count);
        // Each variant reached gets at least one question, so low-need variants still appear. The
        // cap keeps the sum at count, and once count is reached the remaining variants are left
        // out.
        if (share == 0)
            share = 1;
        if (assigned + share > count)
            share = count - assigned;
        Recommendation recommendation;
        recommendation.variant = question.variant;
        recommendation.count = share;
        list.append(recommendation);
        assigned += share;
    }
    // What truncation left over goes one by one to the most needed variants.
    for (int i = first; assigned > 0 && assigned < count; ++assigned) {
        // With three priorities of 0.5 and count 10, each share truncates to 3, leaving one
        // question that goes to the first appended entry. The index wraps back to first, so only
        // this call's entries grow. When nothing was appended, assigned stays 0 and the loop does
        // not run.
        ++list[i].count;
        if (++i == list.size())
            i = first;
    }
    return RC_OK;
}

int StatisticsEngine::getSkillRating()
{
    int user = 0;
    if (!currentUser(user))
        return 0;
    QMap<Database::QuestionVariant, QVector<double>> answers;
    if (readAnswers(user, answers, kRecentAnswers) != RC_OK)
        return 0;

    LmsCourse* course = FrameworkModel::getInstance()->getCourse();
    DASSERT(course, nullptr);
    if (!course)
        return 0;
    QList<LmsQuestionActivity*> qaList;
    course->findElementsByType(qaList);
    // A course without question activities has no skill to rate.
    if (qaList.isEmpty())
        return 0;

    // Unanswered activities add nothing, so they count as zero. For example, four question
    // activities with two answered variants averaging 1.0 and 0.5 give 1.5 / 4 * 1000 = 375.
    double sum = 0.0;
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it)
        sum += mean(it.value());
    return static_cast<int>(sum / qaList.size() * kSkillScale);
}

int StatisticsEngine::getSubjectSkillRatings(QMap<QString, int>& ratings)
{
    int user = 0;
    if (!currentUser(user))
        return RC_DB_ERROR;
    LmsCourse* course = FrameworkModel::getInstance()->getCourse();
    DASSERT(course, nullptr);
    if (!course)
        return RC_DB_ERROR;

    QList<LmsQuestionActivity*> qaList;
    course->findElementsByType(qaList);
    // Subjects of different grades with the same display name share one key.
    QMap<QString, int> qaPerSubject;
    for (LmsQuestionActivity* activity : qaList) {
        const LmsModuleElement* module = activity->getParentModule();
        DASSERT(module, nullptr);
        // Only activities whose parent module sits at depth 3 count toward a subject; others are
        // ignored.
        if (!module || module->getDepth() != 3)
            continue;
        const QString subject = module->getName();
        // Every counted subject starts at zero, so a subject without answers reports 0.
        if (!qaPerSubject.contains(subject))
            ratings[subject] = 0;
        ++qaPerSubject[subject];
    }
    // Nothing to rate: every subject reads as zero.
    if (qaPerSubject.isEmpty())
        return RC_OK;

    QMap<Database::QuestionVariant, Database::AnswerTotal> totals;
    const int rc = checkRead(mp_db->getAnswerTotals(user, totals), "getAnswerTotals");
    if (rc != RC_OK)
        return rc;

    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it) {
        LmsElement* element = course->findElementByNormalizedPath(it.key().path);
        if (!element) {
            DLOG(WarnLevel, kModule, "element %s disappeared; skipping.", it.key().path.toUtf8().constData());
            continue;
        }
        // A course update can give a module the path an activity had.
        if (element->getElementType() != LmsElement::ElementTypeActivity) {
            DLOG(WarnLevel, kModule, "answers of %s name no activity; skipping.", it.key().path.toUtf8().constData());
            continue;
        }
        const LmsModuleElement* module = element->getParentModule();
        if (!module || module->getDepth() != 3 || !qaPerSubject.contains(module->getName()))
            continue;
        // A variant's average over all its stored answers is scaled by 1500 and summed into its
        // subject, then divided below by the subject's activity count. For example, one variant
        // averaging 0.8 in a two-activity subject gives 1200 / 2 = 600. Truncation to int happens
        // at each addition.
        const double average = it.value().count ? it.value().sum / it.value().count : 0.0;
        int& rating = ratings[module->getName()];
        rating = static_cast<int>(rating + average * kSubjectScale);
    }

    for (auto it = ratings.begin(); it != ratings.end(); ++it) {
        const auto found = qaPerSubject.constFind(it.key());
        DASSERT(found != qaPerSubject.constEnd(), "qaPerSubject.find(subject) != qaPerSubject.end()");
        if (found != qaPerSubject.constEnd())
            it.value() /= found.value();
    }
    return RC_OK;
}

int StatisticsEngine::getUserId(const QString& userName, int& id)
{
    DASSERT(mp_db, nullptr);
    if (!mp_db)
        return RC_DB_ERROR;
    Database::Query q(mp_db);
    q.exec("SELECT id FROM users WHERE name = '%q'", userName.toUtf8().constData());
    if (!q.isOK())
        return logFailure("getUserId", q);
    QString text;
    // A missing row or an unreadable id both read as no such user.
    if (q.numRows() == 0 || !q.getValue(0, "id", text))
        return RC_NO_SUCH_USER;
    id = text.toInt();
    return RC_OK;
}

int StatisticsEngine::getModuleCompletionStats(const QString& userName, QList<Database::ModuleInfo>& list)
{
    int user = 0;
    const int rc = getUserId(userName, user);
    if (rc != RC_OK)
        return rc;
    return mp_db->getModuleCompletionStats(user, list);
}

int StatisticsEngine::getUsageStatistics(const QString& userName, UsageStatistics& stats)
{
    DASSERT(mp_db, nullptr);
    if (!mp_db)
        return RC_DB_ERROR;
    Database::Query q(mp_db);
    q.exec("SELECT count(*) AS sessions, total(end_time - start_time) AS seconds FROM user_sessions "
           "WHERE username = '%q'",
           userName.toUtf8().constData());
    if (!q.isOK())
        return logFailure("getUsageStatistics", q);
    QString sessions;
    QString seconds;
    // count(*) and total() always yield one row, and total() gives 0.0 when there are no sessions,
    // so a user without sessions reports 0 sessions and 0 seconds.
    q.getValue(0, "sessions", sessions);
    q.getValue(0, "seconds", seconds);
    stats.sessions = sessions.toInt();
    stats.seconds = qint64(seconds.toDouble());
    return RC_OK;
}

int StatisticsEngine::getCourseProgressStatistics(const QString& userName, CourseProgress& progress)
{
    int user = 0;
    const int rc = getUserId(userName, user);
    if (rc != RC_OK)
        return rc;
    // The module count comes from the loaded course (0 without one), not from the user's records.
    // Completions count distinct paths, so a module completed twice counts once.
    const int modules = countModules(FrameworkModel::getInstance()->getCourse());
    Database::Query q(mp_db);
    q.exec("SELECT count(DISTINCT path) AS completed FROM module_completions WHERE user_id = %d", user);
    if (!q.isOK())
        return logFailure("getCourseProgressStatistics", q);
    QString completed;
    q.getValue(0, "completed", completed);
    progress.modules = modules;
    progress.completed = completed.toInt();
    return RC_OK;
}

} // namespace didevevu
