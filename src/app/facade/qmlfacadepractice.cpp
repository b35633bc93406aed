/*
 * Builds the practice screen's data from the course. Exercise activities at subject depth are
 * grouped by subject name into practice groups of named items, each with a lock flag, a grade, a
 * recommendation-based selection and an average-outcome progress, and are then handed to a
 * PracticeGroupModel. prepare turns the selected items into question draws on a single pseudo
 * question activity, whose course item QML opens like any other activity. updateStats summarises
 * the user's stored ratings. load must run before prepare, because prepare reads the groups and
 * selections that load builds; both, and the statistics, need a logged-in user.
 */
#include "qmlfacadepractice.h"

#include "database.h"
#include "debugging.h"
#include "elementstate.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmsmoduleelement.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "practicedraw.h"
#include "practicegroup.h"
#include "practicegroupmodel.h"
#include "practiceitem.h"
#include "qmlfacadecourseitem.h"
#include "qmlfacadequestioncontext.h"
#include "statisticsengine.h"
#include "usersession.h"
#include "userinfo.h"

#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const char* const kModule = "qml-practice";
const char* const kPracticeName = "#practice#";

// The item order for the group named "Rhythm", handed to its reoderItems in load; melodyOrder and
// harmonyOrder do the same for their groups.
const QStringList& rhythmOrder()
{
    static const QStringList names{QStringLiteral("Beat Tapping"), QStringLiteral("Note Tapping"),
                                   QStringLiteral("Rhythm Tapping"), QStringLiteral("Rhythm Imitation"),
                                   QStringLiteral("Meter Recognition")};
    return names;
}

const QStringList& melodyOrder()
{
    static const QStringList names{
        QStringLiteral("Pitch Comparison"),     QStringLiteral("Pitch Singing"),
        QStringLiteral("Motion Recognition"),   QStringLiteral("Scale Recognition"),
        QStringLiteral("Scale Singing"),        QStringLiteral("Interval Recognition"),
        QStringLiteral("Interval Singing"),     QStringLiteral("Harmonic Intervals"),
        QStringLiteral("Sight Singing"),        QStringLiteral("Melody Imitation")};
    return names;
}

const QStringList& harmonyOrder()
{
    static const QStringList names{QStringLiteral("Arpeggio Singing"), QStringLiteral("Chord Recognition"),
                                   QStringLiteral("Inversion Recognition"), QStringLiteral("Cadence Recognition"),
                                   QStringLiteral("Chord Progressions")};
    return names;
}

// Turns an activity name into the practice item name, so activities of different grades merge into
// one item. For example, "Exercise: Pitch Singing 2" becomes "Pitch Singing", and "Exercise:
// Rhythm Sight Tapping 1" becomes "Rhythm Tapping". Only a single trailing digit after whitespace
// is cut, so "Scale Singing 12" keeps its number.
QString itemNameOf(const QString& displayName)
{
    static const QRegularExpression prefix(QStringLiteral("^Exercise:\\s+"));
    static const QRegularExpression suffix(QStringLiteral("\\s+\\d$"));
    static const QMap<QString, QString> renames{
        {QStringLiteral("Rhythm Sight Tapping"), QStringLiteral("Rhythm Tapping")},
        {QStringLiteral("Harmonic Interval Recognition"), QStringLiteral("Harmonic Intervals")}};
    QString name = displayName;
    name.remove(prefix);
    name.remove(suffix);
    return renames.value(name, name);
}

didevevu::FrameworkManager* manager()
{
    return didevevu::FrameworkManager::getInstance();
}

didevevu::FrameworkModel* frameworkModel()
{
    return didevevu::FrameworkModel::getInstance();
}

// The records need a logged-in user; before one exists the facade shows nothing.
bool loggedIn(const char* operation)
{
    // All three of session, statistics engine and database must exist.
    if (frameworkModel()->getUserSession() && manager()->getStatisticsEngine() && manager()->getDatabase())
        return true;
    DLOG(WarnLevel, kModule, "%s: nobody is logged in", operation);
    return false;
}

QMap<QString, double> averageOutcomes()
{
    QMap<QString, double> averages;
    // The keys are flattened question variants, the same form computeProgress looks up.
    manager()->getStatisticsEngine()->getAverageVariantOutcomes(averages, 3);
    return averages;
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// The pseudo activity and its item, made once the course exists; like every
// course item it lives as long as the process.
QmlFacadeCourseItem* practiceItem()
{
    // Stays null until a course exists, so the first call after one is loaded builds it. typeOf
    // gives the item the Practice type from its name, and having no parent it sits outside the
    // course tree.
    static QmlFacadeCourseItem* item = nullptr;
    if (!item && frameworkModel()->getCourse()) {
        const QString name = QString::fromLatin1(kPracticeName);
        auto* activity = new LmsQuestionActivity(name, name, nullptr);
        new ElementState(activity);
        item = new QmlFacadeCourseItem(activity, nullptr);
    }
    return item;
}

} // namespace

QmlFacadePractice::QmlFacadePractice(QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // With no course yet, the facade has no activity, and lastPracticePoints and prepare return
    // early.
    mp_activity = practiceItem();
    if (mp_activity)
        mp_pseudoActivity = static_cast<LmsQuestionActivity*>(mp_activity->element());
    else
        DLOG(ErrorLevel, kModule, "no course loaded: practice stays empty");
    // Owned here and deleted by the destructor, before the groups it shows.
    mp_model = new PracticeGroupModel;
}

QmlFacadePractice::~QmlFacadePractice()
{
    delete mp_model;
    qDeleteAll(m_groups);
}

int QmlFacadePractice::lastPracticePoints() const
{
    if (!mp_activity || !loggedIn("lastPracticePoints"))
        return -1;
    // Returns -1 when there is nothing to report; otherwise it returns the context's rating delta,
    // truncated toward zero.
    return static_cast<int>(mp_activity->questionContext()->ratingDelta());
}

PracticeGroup* QmlFacadePractice::findGroup(const QString& name)
{
    // Finds or creates, so the result is never null. A new group goes to the end, so groups keep
    // the order in which their names are first met.
    for (PracticeGroup* walk : m_groups) {
        DASSERT(walk != NULL, nullptr);
        if (walk && walk->name() == name)
            return walk;
    }
    PracticeGroup* group = new PracticeGroup(name);
    m_groups.append(group);
    return group;
}

void QmlFacadePractice::reset()
{
    for (PracticeGroup* walk : m_groups) {
        DASSERT(walk != NULL, nullptr);
        if (walk)
            walk->reset();
    }
}

void QmlFacadePractice::load(const QString& targetGrade, int count, bool selectRecommended)
{
    DLOG_ENTERED(kModule);
    // Delegates may still hold the old item models: empty them before their items go.
    mp_model->clearGroups();
    qDeleteAll(m_groups);
    m_groups.clear();
    reset();

    // Without a course or a user the walk is skipped, yet the three findGroup calls below still
    // create Rhythm, Melody and Harmony. The model therefore always lists at least those groups,
    // possibly empty.
    if (frameworkModel()->getCourse() && loggedIn("load")) {
        walkCourse(targetGrade, count, selectRecommended);
        computeProgress();
    }
    findGroup(QStringLiteral("Rhythm"))->reoderItems(rhythmOrder());
    findGroup(QStringLiteral("Melody"))->reoderItems(melodyOrder());
    findGroup(QStringLiteral("Harmony"))->reoderItems(harmonyOrder());
    dumpModel();
    // The model is rebuilt from the new groups only after they are filled and ordered.
    buildRoleItemModel();
    emit modelChanged();
    updateStats();
}

void QmlFacadePractice::walkCourse(const QString& targetGrade, int count, bool selectRecommended)
{
    QList<didevevu::StatisticsEngine::Recommendation> recommendations;
    manager()->getStatisticsEngine()->getQuestionRecommendations(recommendations, count);
    for (const auto& recommendation : recommendations)
        DLOG(DebugLevel, kModule, "loaded recommendation %s (count=%d)",
             recommendation.variant.flatten().toUtf8().constData(), recommendation.count);

    QList<LmsExerciseActivity*> activities;
    frameworkModel()->getCourse()->findElementsByType(activities);
    bool targetReached = false;
    for (LmsExerciseActivity* activity : activities) {
        LmsModuleElement* subject = activity->getParentModule();
        // Only exercises whose parent module sits at depth 3 are practised; that module names the
        // group, and its own parent names the grade.
        if (!subject || subject->getDepth() != 3)
            continue;
        PracticeGroup* group = findGroup(subject->getName());
        const bool locked = frameworkModel()->getElementState(subject) == ElementState::LOCKED;
        if (locked)
            DLOG(TraceLevel, kModule, "locked module %s", subject->getNormalizedElementPath().toUtf8().constData());
        const QString gradeName = subject->getParentModule() ? subject->getParentModule()->getName() : QString();
        // Activities are taken in course order until the grade after the target. For example, with
        // grades G1, G2 and G3 and target G2, G1 and G2 are added and the first G3 activity ends
        // the walk. If no grade matches the target, every activity is added.
        if (gradeName == targetGrade) {
            targetReached = true;
        } else if (targetReached) {
            DLOG(DebugLevel, kModule, "target grade reached, stopping.");
            break;
        }
        PracticeItem* item = group->findItem(itemNameOf(activity->getName()));
        // The lock comes from the item's first activity only, while the grade name is overwritten
        // each time and ends as the last grade added.
        if (item->activities().isEmpty())
            item->setLocked(locked);
        item->setGradeName(gradeName);
        if (!locked && selectRecommended) {
            const QString path = activity->getNormalizedElementPath();
            // Selection is only set here, never cleared, so one matching recommendation for any of
            // the item's activities selects the item.
            for (const auto& recommendation : recommendations) {
                if (recommendation.variant.path == path)
                    item->setSelected(true);
            }
        }
        item->appendActivity(activity);
        DLOG(DebugLevel, kModule, "added practice item: %s - %s (recommended: %s)\n",
             gradeName.toUtf8().constData(), item->name().toUtf8().constData(), boolText(item->selected()));
    }
}

void QmlFacadePractice::computeProgress()
{
    const QMap<QString, double> averages = averageOutcomes();
    DLOG(DebugLevel, kModule, "practice item hierarchy");
    for (PracticeGroup* group : m_groups) {
        for (PracticeItem* item : group->items()) {
            DLOG(TraceLevel, kModule, "  %s", item->name().toUtf8().constData());
            int n = 0;
            double sum = 0.0;
            for (LmsExerciseActivity* activity : item->activities()) {
                DLOG(DebugLevel, kModule, "    %s", activity->getPath().toUtf8().constData());
                const QString path = activity->getNormalizedElementPath();
                // Variants are counted once per activity, and an untagged question counts as one
                // variant with an empty tag. For example, questions tagged {a, b}, {b} and none
                // give three variants; averages of 0.8 for a and 0.5 for b, and no record for the
                // third, give (0.8 + 0.5 + 0) / 3, about 0.43.
                QSet<QString> seen;
                for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
                    QStringList tags = question->getTagList(false);
                    if (tags.isEmpty())
                        tags.append(QString());
                    for (const QString& tag : tags) {
                        const QString key = didevevu::Database::QuestionVariant(path, tag).flatten();
                        if (seen.contains(key))
                            continue;
                        seen.insert(key);
                        DLOG(DebugLevel, kModule, "      %s", key.toUtf8().constData());
                        sum += averages.value(key, 0.0);
                        ++n;
                    }
                }
            }
            // An item with no variants is given no progress here.
            if (n > 0)
                item->setProgress(sum / n);
        }
    }
}

void QmlFacadePractice::dumpModel() const
{
    DLOG(TraceLevel, kModule, "dumping practice model");
    for (PracticeGroup* group : m_groups) {
        for (PracticeItem* item : group->items())
            DLOG(TraceLevel, kModule, " %-10s | %s | %-20s  (activityCount: %d ; isSelected: %s)",
                 group->name().toUtf8().constData(), item->gradeName().toUtf8().constData(),
                 item->name().toUtf8().constData(), int(item->activities().size()), boolText(item->selected()));
    }
}

void QmlFacadePractice::buildRoleItemModel()
{
    mp_model->clearGroups();
    for (PracticeGroup* group : m_groups)
        mp_model->addPracticeGroup(group);
}

int QmlFacadePractice::getTotalSelectedItems() const
{
    // Counts locked selected items too, although prepareAssociations skips them.
    int total = 0;
    for (PracticeGroup* group : m_groups) {
        DASSERT(group != NULL, nullptr);
        if (!group)
            continue;
        for (PracticeItem* item : group->items()) {
            DASSERT(item != NULL, nullptr);
            if (item && item->selected())
                ++total;
        }
    }
    return total;
}

bool QmlFacadePractice::prepare(int count, bool intelligent)
{
    DLOG_ENTERED(kModule);
    DLOG(TraceLevel, kModule, "totalQuestionCount=%d intelligent=%d", count, int(intelligent));
    if (!mp_pseudoActivity || !loggedIn("prepare"))
        return false;
    LmsQuestionActivity::AssociationList& list = mp_pseudoActivity->getAssociationList();
    // Cleared first so each session draws afresh rather than adding to the last one.
    list.clear();
    prepareAssociations(count, list);
    dumpAssociations(list);
    // The context is reloaded and activityChanged is emitted even when nothing was drawn; the
    // false return is what tells the caller.
    mp_activity->questionContext()->load();
    emit activityChanged();
    if (list.getCount() == 0) {
        DLOG(WarnLevel, kModule, "prepare: no question could be drawn from the selected items");
        return false;
    }
    return true;
}

void QmlFacadePractice::prepareAssociations(int count, LmsQuestionActivity::AssociationList& list)
{
    // One read of the averages serves every item of the session.
    const QMap<QString, double> averages = averageOutcomes();
    QList<PracticeItem*> selected;
    QList<PracticeDraw::VariantWeightMap> weightMaps;
    for (PracticeGroup* group : m_groups) {
        for (PracticeItem* item : group->items()) {
            if (!item->selected())
                continue;
            DLOG(DebugLevel, kModule, "practice item %s is selected", item->name().toUtf8().constData());
            // Its first subject is closed to the student, whatever later grades hold.
            if (item->locked()) {
                DLOG(DebugLevel, kModule, "practice item %s is locked; skipping", item->name().toUtf8().constData());
                continue;
            }
            DLOG(DebugLevel, kModule, "evaluating practice item %s", item->name().toUtf8().constData());
            const QList<PracticeDraw::EligibleActivityInfo> eligible =
                PracticeDraw::findEligibleActivities(item->activities(), averages);
            const PracticeDraw::VariantWeightMap map = PracticeDraw::variantWeightMap(eligible);
            if (map.isEmpty()) {
                DLOG(WarnLevel, kModule, "practice item %s has nothing to practise (locked?); skipping",
                     item->name().toUtf8().constData());
                continue;
            }
            selected.append(item);
            weightMaps.append(map);
        }
    }
    const int n = selected.size();
    if (n == 0)
        return;
    // Each drawable item gets at least one question, with the remainder going to the last item.
    // For example, count 10 over 3 items gives 3, 3 and 4; count 2 over 3 items is raised to 3 and
    // gives 1 each.
    const int questionTotal = std::max(count, n);
    for (int i = 0; i < n; ++i) {
        const int share = questionTotal / n + (i == n - 1 ? questionTotal % n : 0);
        PracticeDraw::draw(weightMaps.at(i), share, list);
    }
}

void QmlFacadePractice::dumpAssociations(const LmsQuestionActivity::AssociationList& list) const
{
    DLOG(TraceLevel, kModule, "dumping association list");
    for (LmsQuestionAssociation* association : list.getAssociations()) {
        const LmsQuestionFilter* filter = association->getFilter();
        DLOG(TraceLevel, kModule, " %s@%s (%d)",
             association->getSource() ? association->getSource()->getNormalizedElementPath().toUtf8().constData() : "",
             filter ? filter->getTagList().join(QLatin1Char(',')).toUtf8().constData() : "",
             filter ? filter->getCount() : 0);
    }
}

void QmlFacadePractice::updateStats()
{
    DLOG_ENTERED(kModule);
    // Reset first so that without a user QML sees zero sessions, zero points and a null date.
    m_totalSessions = 0;
    m_totalSkillPoints = 0;
    m_lastPracticeDate = QDate();
    if (loggedIn("updateStats")) {
        QList<didevevu::Database::Rating> ratings;
        const int ret =
            manager()->getDatabase()->getRatings(frameworkModel()->getUserSession()->getUserInfo()->id(), ratings);
        // A damaged file was reported when it was met; no second box.
        if (!manager()->getDatabase()->isDamaged())
            DASSERT(ret == 0, nullptr);
        // After reversal, the first entry is the last one the database returned, and its rating
        // becomes the skill total. The first practice entry met supplies the last practice date,
        // and every practice entry is counted as a session.
        std::reverse(ratings.begin(), ratings.end());
        if (!ratings.isEmpty())
            m_totalSkillPoints = ratings.first().rating;
        for (const didevevu::Database::Rating& rating : ratings) {
            if (!rating.practice)
                continue;
            if (m_totalSessions == 0)
                m_lastPracticeDate = rating.timestamp.date();
            ++m_totalSessions;
        }
    }
    emit statsChanged();
}
