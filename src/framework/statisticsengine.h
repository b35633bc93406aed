#ifndef STATISTICSENGINE_H
#define STATISTICSENGINE_H

#include "database.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

namespace didevevu {

// Turns the logged-in user's stored answers into variant averages, question
// recommendations and skill ratings. Holds no results: every call reads the
// answers anew.
class StatisticsEngine
{
public:
    struct Recommendation
    {
        Database::QuestionVariant variant;
        int count = 0; // how many questions of that variant to draw
    };

    // How often and how long a user used the program.
    struct UsageStatistics
    {
        int sessions = 0;
        qint64 seconds = 0;
    };

    // The course's grades and subjects, and how many of them a user completed.
    struct CourseProgress
    {
        int modules = 0;
        int completed = 0;
    };

    // The newest answers of a variant that count for its average outcome.
    static const int maxSignificantAnswers = 5;

    StatisticsEngine() = default;

    int initialize(Database* db);

    // outcomes[flattened variant] = sum of the newest answers / max(n, minAnswers).
    int getAverageVariantOutcomes(QMap<QString, double>& outcomes, int minAnswers);
    // Appends a share of count questions over the variants mastered least;
    // only variants of these activity paths when paths is not empty.
    int getQuestionRecommendations(QList<Recommendation>& list, int count, const QList<QString>& paths);
    int getQuestionRecommendations(QList<Recommendation>& list, int count);
    int getSkillRating();
    // ratings[subject name] for every subject that holds question activities.
    int getSubjectSkillRatings(QMap<QString, int>& ratings);

    // The users row id of the user of that name; RC_NO_SUCH_USER, id left
    // alone, when there is none.
    int getUserId(const QString& userName, int& id);
    // Every element_state row of the user of that name.
    int getModuleCompletionStats(const QString& userName, QList<Database::ModuleInfo>& list);
    // The records have no user name in user_sessions and no table of module
    // completions: these two always answer RC_DB_ERROR, logged, and leave
    // their result as it was.
    int getUsageStatistics(const QString& userName, UsageStatistics& stats);
    int getCourseProgressStatistics(const QString& userName, CourseProgress& progress);

private:
    bool currentUser(int& id) const;
    int checkRead(int rc, const char* reader) const;
    int readAnswers(int user, QMap<Database::QuestionVariant, QVector<double>>& answers, int limit);

    Database* mp_db = nullptr;
};

} // namespace didevevu

#endif // STATISTICSENGINE_H
