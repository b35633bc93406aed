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

private:
    bool currentUser(int& id) const;
    int checkRead(int rc, const char* reader) const;
    int readAnswers(int user, QMap<Database::QuestionVariant, QVector<double>>& answers, int limit);

    Database* mp_db = nullptr;
};

} // namespace didevevu

#endif // STATISTICSENGINE_H
