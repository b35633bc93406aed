// Practice and statistics driven from QML over the sample course, on
// learner records written straight into the database: generated answers for
// the course's question variants, ratings, and quiz and exam marks. The
// figures the pages must show are worked out here from the stored rows.

#include "database.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmsmoduleelement.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "qmlfacadepractice.h"
#include "samplecoursesession.h"
#include "userinfo.h"
#include "usersession.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QtQuickTest>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

sqlite3* db()
{
    return didevevu::FrameworkManager::getInstance()->getDatabase()->getDb();
}

int userId()
{
    return didevevu::FrameworkModel::getInstance()->getUserSession()->getUserInfo()->id();
}

LmsCourse* course()
{
    return didevevu::FrameworkModel::getInstance()->getCourse();
}

void exec(const char* sql, const QVariantList& values)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db(), sql, -1, &statement, nullptr) != SQLITE_OK)
        qFatal("cannot prepare %s: %s", sql, sqlite3_errmsg(db()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        if (value.type() == QVariant::String) {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
        } else if (value.type() == QVariant::Double) {
            sqlite3_bind_double(statement, i + 1, value.toDouble());
        } else {
            sqlite3_bind_int(statement, i + 1, value.toInt());
        }
    }
    if (sqlite3_step(statement) != SQLITE_DONE)
        qFatal("cannot run %s: %s", sql, sqlite3_errmsg(db()));
    sqlite3_finalize(statement);
}

// The question variants of an activity: each own tag of its questions, the
// empty tag for a question without any, in order of first appearance.
QStringList tagsOf(LmsQuestionActivity* activity)
{
    QStringList tags;
    for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
        QStringList own = question->getTagList(false);
        if (own.isEmpty())
            own.append(QString());
        for (const QString& tag : own) {
            if (!tags.contains(tag))
                tags.append(tag);
        }
    }
    return tags;
}

// Every stored answer of the user by variant, newest first.
QMap<QString, QList<double>> storedAnswers()
{
    QMap<QString, QList<double>> answers;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db(), "SELECT variant, correctness FROM answers WHERE user_id = ?1 ORDER BY id DESC", -1,
                       &statement, nullptr);
    sqlite3_bind_int(statement, 1, userId());
    while (sqlite3_step(statement) == SQLITE_ROW)
        answers[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))].append(
            sqlite3_column_double(statement, 1));
    sqlite3_finalize(statement);
    return answers;
}

double meanOf(const QList<double>& values, int newest)
{
    const int n = std::min<int>(values.size(), newest);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values.at(i);
    return n > 0 ? sum / n : 0.0;
}

QString itemNameOf(const QString& activityName)
{
    QString name = activityName;
    name.remove(QRegularExpression(QStringLiteral("^Exercise:\\s+")));
    name.remove(QRegularExpression(QStringLiteral("\\s+\\d$")));
    if (name == QLatin1String("Rhythm Sight Tapping"))
        return QStringLiteral("Rhythm Tapping");
    if (name == QLatin1String("Harmonic Interval Recognition"))
        return QStringLiteral("Harmonic Intervals");
    return name;
}

bool inSubject(const LmsElement* activity)
{
    const LmsModuleElement* parent = activity->getParentModule();
    return parent && parent->getDepth() == 3;
}

// The exercises the student is weakest in: every answer poor. The first
// three lie in the first grade, which a first login opens; the others in
// the locked second grade.
const QStringList kWeakOpen{QStringLiteral("grade_1/rhythm/note_tapping"),
                            QStringLiteral("grade_1/melody/pitch_comparison"),
                            QStringLiteral("grade_1/harmony/chord_recognition")};
const QStringList kWeakLocked{QStringLiteral("grade_2/rhythm/rhythm_sight_tapping"),
                              QStringLiteral("grade_2/melody/motion_recognition")};

const QString kStoredFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

struct WrittenMark
{
    const char* path;
    double mark;
    const char* timestamp;
    // What the statistics show for it; no kind: a mark of neither list.
    const char* kind;
    const char* grade;
    const char* subject;
    int percent;
};

// In the order written, so the newest comes last.
const WrittenMark kMarks[] = {
    {"grade_1/rhythm/quiz", 0.856, "2026-10-03 17:05:00", "quiz", "Grade 1", "Rhythm", 85},
    {"grade_1/exam", 0.57, "2026-10-04 10:00:00", "exam", "Grade 1", "", 57},
    {"grade_1/melody/quiz", 0.29, "2026-10-05 18:40:00", "quiz", "Grade 1", "Melody", 29},
    {"grade_1/rhythm/beat_tapping", 0.7, "2026-10-06 09:15:00", "", "", "", 0},
    // A quiz of content that was removed: left out.
    {"grade_1/percussion/quiz", 0.5, "2026-10-07 11:00:00", "quiz", "", "", 0},
    {"grade_2/exam", 0.29, "2026-10-08 16:20:00", "exam", "Grade 2", "", 29},
    {"grade_1/harmony/quiz", 1.0, "2026-10-09 19:45:00", "quiz", "Grade 1", "Harmony", 100},
    {"grade_2/rhythm/quiz", -1.0, "2026-10-10 08:30:00", "quiz", "Grade 2", "Rhythm", -100},
};

struct WrittenRating
{
    const char* timestamp;
    int rating;
    bool practice;
};

// The newest is no practice rating.
const WrittenRating kRatings[] = {
    {"2026-11-02 18:00:00", 180, false},
    {"2026-11-09 17:30:00", 240, true},
    {"2026-11-20 19:15:00", 310, true},
    {"2026-11-28 08:45:00", 295, false},
};

} // namespace

// Writes the records and works out, from the rows stored at the moment of
// asking, what the practice and statistics pages must show.
class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList weakOpen MEMBER m_weakOpen CONSTANT)
    Q_PROPERTY(QStringList weakLocked MEMBER m_weakLocked CONSTANT)

public:
    void write()
    {
        exec("BEGIN", {});
        writeAnswers();
        for (const WrittenRating& rating : kRatings)
            exec("INSERT INTO ratings (user_id, timestamp, rating, practice) VALUES (?1, ?2, ?3, ?4)",
                 {userId(), QString::fromLatin1(rating.timestamp), rating.rating, int(rating.practice)});
        for (const WrittenMark& mark : kMarks)
            exec("INSERT INTO marks (user_id, path, mark, ratingDelta, timestamp) VALUES (?1, ?2, ?3, 0, ?4)",
                 {userId(), QString::fromLatin1(mark.path), mark.mark, QString::fromLatin1(mark.timestamp)});
        exec("COMMIT", {});
    }

    // "group/item" to the mean average outcome of the item's variants, an
    // average counting the five newest answers and at least three.
    Q_INVOKABLE QVariantMap progress() const
    {
        const QMap<QString, QList<double>> answers = storedAnswers();
        QMap<QString, QPair<double, int>> sums;
        QList<LmsExerciseActivity*> activities;
        course()->findElementsByType(activities);
        for (LmsExerciseActivity* activity : activities) {
            if (!inSubject(activity))
                continue;
            QPair<double, int>& sum =
                sums[activity->getParentModule()->getName() + QLatin1Char('/') + itemNameOf(activity->getName())];
            for (const QString& tag : tagsOf(activity)) {
                const QList<double> newest = answers.value(variant(activity, tag)).mid(0, 5);
                double total = 0.0;
                for (double value : newest)
                    total += value;
                sum.first += total / std::max<int>(newest.size(), 3);
                sum.second += 1;
            }
        }
        QVariantMap result;
        for (auto it = sums.constBegin(); it != sums.constEnd(); ++it)
            result.insert(it.key(), it.value().first / it.value().second);
        return result;
    }

    // Subject name to the sum of trunc(mean x 1500) over its answered
    // variants, divided by its number of question activities.
    Q_INVOKABLE QVariantMap skills() const
    {
        const QMap<QString, QList<double>> answers = storedAnswers();
        QMap<QString, int> sums;
        QMap<QString, int> activityCounts;
        QList<LmsQuestionActivity*> activities;
        course()->findElementsByType(activities);
        for (LmsQuestionActivity* activity : activities) {
            if (!inSubject(activity))
                continue;
            const QString subject = activity->getParentModule()->getName();
            activityCounts[subject] += 1;
            for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
                if (it.key().startsWith(activity->getNormalizedElementPath() + QLatin1Char('@')))
                    sums[subject] += int(meanOf(it.value(), it.value().size()) * 1500);
            }
        }
        QVariantMap result;
        for (auto it = activityCounts.constBegin(); it != activityCounts.constEnd(); ++it)
            result.insert(it.key(), sums.value(it.key()) / it.value());
        return result;
    }

    // The overall skill rating: the means of the 20 newest answers of every
    // answered variant, per question activity of the course, times 1000.
    Q_INVOKABLE int skillRating() const
    {
        const QMap<QString, QList<double>> answers = storedAnswers();
        double sum = 0.0;
        for (const QList<double>& list : answers)
            sum += meanOf(list, 20);
        QList<LmsQuestionActivity*> activities;
        course()->findElementsByType(activities);
        return int(sum / activities.size() * 1000);
    }

    // The stored ratings in the order stored: rating, practice, date.
    Q_INVOKABLE QVariantList ratings() const
    {
        QVariantList list;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db(), "SELECT rating, practice, timestamp FROM ratings WHERE user_id = ?1 ORDER BY id", -1,
                           &statement, nullptr);
        sqlite3_bind_int(statement, 1, userId());
        while (sqlite3_step(statement) == SQLITE_ROW)
            list.append(QVariantMap{
                {QStringLiteral("rating"), sqlite3_column_int(statement, 0)},
                {QStringLiteral("practice"), sqlite3_column_int(statement, 1) != 0},
                {QStringLiteral("date"),
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))).left(10)}});
        sqlite3_finalize(statement);
        return list;
    }

    Q_INVOKABLE void addRating(int rating, bool practice)
    {
        exec("INSERT INTO ratings (user_id, timestamp, rating, practice) VALUES (?1, datetime('now', 'localtime'), "
             "?2, ?3)",
             {userId(), rating, int(practice)});
    }

    // The rows the quiz or exam list must show, newest first.
    Q_INVOKABLE QVariantList shownMarks(const QString& kind) const
    {
        QVariantList rows;
        for (const WrittenMark& mark : kMarks) {
            if (kind != QLatin1String(mark.kind) || !*mark.grade)
                continue;
            QVariantMap row{{QStringLiteral("grade"), QString::fromLatin1(mark.grade)},
                            {QStringLiteral("value"), mark.percent},
                            {QStringLiteral("timestamp"),
                             QDateTime::fromString(QString::fromLatin1(mark.timestamp), kStoredFormat)
                                 .toString(QStringLiteral("yyyy/MM/dd hh:mm"))}};
            if (kind == QLatin1String("quiz"))
                row.insert(QStringLiteral("subject"), QString::fromLatin1(mark.subject));
            rows.prepend(row);
        }
        return rows;
    }

    // The variants of the practice session, "path@tag", in session order.
    Q_INVOKABLE QStringList drawn(QObject* practice) const
    {
        QStringList variants;
        auto* facade = qobject_cast<QmlFacadePractice*>(practice);
        if (!facade || !facade->pseudoActivity())
            return variants;
        for (LmsQuestionAssociation* association : facade->pseudoActivity()->getAssociationList().getAssociations())
            variants.append(association->getSource()->getNormalizedElementPath() + QLatin1Char('@')
                            + association->getFilter()->getTagList().value(0));
        return variants;
    }

    Q_INVOKABLE QStringList tags(const QString& path) const
    {
        auto* activity = dynamic_cast<LmsQuestionActivity*>(course()->findElementByNormalizedPath(path));
        return activity ? tagsOf(activity) : QStringList();
    }

private:
    static QString variant(LmsQuestionActivity* activity, const QString& tag)
    {
        return activity->getNormalizedElementPath() + QLatin1Char('@') + tag;
    }

    // Every seventh variant stays unanswered; the others get one to eight
    // answers of at least 0.5 (so the five newest, or the minimum of three,
    // make the average), the weak exercises four poor ones.
    void writeAnswers()
    {
        const QDateTime start(QDate(2026, 9, 1), QTime(8, 0));
        int minute = 0;
        int index = 0;
        QList<LmsExerciseActivity*> activities;
        course()->findElementsByType(activities);
        for (LmsExerciseActivity* activity : activities) {
            const QString path = activity->getNormalizedElementPath();
            for (const QString& tag : tagsOf(activity)) {
                QList<double> values;
                if (kWeakOpen.contains(path)) {
                    values = {0.0, 0.1 * (index % 3), 0.2, 0.0};
                } else if (kWeakLocked.contains(path)) {
                    values = {0.3, 0.3, 0.3, 0.3};
                } else if (index % 7 != 3) {
                    for (int j = 0; j < 1 + index % 8; ++j)
                        values.append(0.5 + 0.125 * ((index + j) % 5));
                }
                for (double value : values)
                    exec("INSERT INTO answers (user_id, variant, timestamp, correctness) VALUES (?1, ?2, ?3, ?4)",
                         {userId(), variant(activity, tag),
                          start.addSecs(60 * minute++).toString(kStoredFormat), value});
                ++index;
            }
        }
    }

    QStringList m_weakOpen = kWeakOpen;
    QStringList m_weakLocked = kWeakLocked;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_session.start();
        m_fixture.write();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_session.installRuntime(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }

    void cleanupTestCase() { m_session.stop(); }

private:
    SampleCourseSession m_session;
    Fixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(qmlpractice, Setup)

#include "tst_qmlpractice.moc"
