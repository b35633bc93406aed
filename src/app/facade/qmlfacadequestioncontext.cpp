/*
 * Runs one activity's question round for the pages. load() fills the question list from each of
 * the activity's associations, and start() records the skill rating. question() and
 * submitQuestionOutcome() work by index into that list, and submitMark() stores the final mark
 * with the rating change since start(). Every public call first passes usable(), so a missing
 * activity, or a missing login where records are written, only logs a warning. mark and
 * ratingDelta query the newest stored mark from the database on every read.
 */
#include "qmlfacadequestioncontext.h"

#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmsquestion.h"
#include "lmsquestionactivity.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "qmlfacadecourseitem.h"
#include "statisticsengine.h"
#include "usersession.h"

#include <QQmlEngine>

namespace {

const char* const kModule = "qml-course";

didevevu::FrameworkManager* manager()
{
    return didevevu::FrameworkManager::getInstance();
}

didevevu::UserSession* session()
{
    return didevevu::FrameworkModel::getInstance()->getUserSession();
}

// Zero when the framework has no statistics engine, so a rating delta is then zero too.
int skillRating()
{
    didevevu::StatisticsEngine* statistics = manager()->getStatisticsEngine();
    return statistics ? statistics->getSkillRating() : 0;
}

} // namespace

// Parented to the course item, so it is deleted with it; C++ ownership keeps the QML engine from
// collecting it after a page has read it.
QmlFacadeQuestionContext::QmlFacadeQuestionContext(QmlFacadeCourseItem* item, LmsQuestionActivity* activity)
    : QObject(item)
    , mp_item(item)
    , mp_activity(activity)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// Pages call these only on question activities after a login; anything else
// is a page's mistake that must not touch the records.
bool QmlFacadeQuestionContext::usable(const char* operation, bool needsUser) const
{
    if (!mp_activity) {
        DLOG(WarnLevel, kModule, "%s: %s is no question activity", operation,
             mp_item ? mp_item->name().toUtf8().constData() : "");
        return false;
    }
    if (needsUser && !session()) {
        DLOG(WarnLevel, kModule, "%s: nobody is logged in", operation);
        return false;
    }
    return true;
}

// The asserts flag a page's bad index; the returned test guards the list access on its own.
bool QmlFacadeQuestionContext::inList(int idx) const
{
    DASSERT(idx < m_questionList.count(), nullptr);
    DASSERT(idx >= 0, nullptr);
    return idx >= 0 && idx < m_questionList.count();
}

void QmlFacadeQuestionContext::contentError(const char* what, int association) const
{
    DLOG(ErrorLevel, kModule, "%s (association %d of %s skipped)", what, association,
         mp_activity->getNormalizedElementPath().toUtf8().constData());
}

void QmlFacadeQuestionContext::load()
{
    DLOG_ENTERED(kModule);
    m_questionList.clear();
    if (!usable("load", false))
        return;
    // Associations are handled in order, so the list holds each association's questions as one
    // block after the previous one's.
    const QList<LmsQuestionAssociation*> associations = mp_activity->getAssociationList().getAssociations();
    for (int i = 0; i < associations.size(); ++i) {
        LmsQuestionAssociation* association = associations.at(i);
        LmsQuestionActivity* source = association ? association->getSource() : nullptr;
        const LmsQuestionFilter* filter = association ? association->getFilter() : nullptr;
        // A broken association is a fault of the course content: the rest of
        // the activity still runs.
        if (!source || !filter) {
            contentError(source ? "filter" : "source", i);
            continue;
        }
        const int desired = filter->getCount();
        if (desired <= 0) {
            contentError("desiredCount", i);
            continue;
        }
        // matches is only compared with desired to size the shortfall; the questions themselves
        // come from selectQuestions.
        const int matches = source->getMatchesCount(filter);
        DLOG(DebugLevel, kModule, "   - as.%02d ; count=%02d ; matches=%02d ; src=\"%s\"", i, desired, matches,
             source->getFsRelativePath().toUtf8().constData());
        const QList<LmsQuestion*> selected = source->selectQuestions(filter);
        if (selected.isEmpty()) {
            contentError("questions.count()", i);
            continue;
        }
        m_questionList.append(selected);
        // Fills the shortfall by cycling through the selected questions; e.g. desired 5, matches 3
        // and three selected questions append selected[0] and selected[1]. The empty check above
        // keeps the modulo from dividing by zero.
        if (matches < desired) {
            DLOG(WarnLevel, kModule,
                 "could not get enough unique questions from %s (requested=%d matched=%d); inserting duplicates to "
                 "compensate",
                 source->getNormalizedElementName().toUtf8().constData(), desired, matches);
            for (int j = 0; j < desired - matches; ++j)
                m_questionList.append(selected.at(j % selected.size()));
        }
    }
}

void QmlFacadeQuestionContext::start()
{
    DLOG_ENTERED(kModule);
    if (!usable("start", true))
        return;
    // start() must come before submitMark(); otherwise m_startRating stays 0 and the stored delta
    // is the whole current rating.
    m_startRating = skillRating();
}

QVariantMap QmlFacadeQuestionContext::question(int idx)
{
    DLOG(TraceLevel, kModule, "idx=%d", idx);
    if (!usable("question", false) || !inList(idx))
        return QVariantMap();
    const QVariantMap attributes = m_questionList.at(idx)->getResolvedAttributeMap();
    DLOG(TraceLevel, kModule, "question attribute map count = %d", attributes.size());
    return attributes;
}

void QmlFacadeQuestionContext::submitQuestionOutcome(int idx, double mark)
{
    DLOG(TraceLevel, kModule, "%s: idx=%d outcome=%lf", "submitQuestionOutcome", idx, mark);
    if (!usable("submitQuestionOutcome", true) || !inList(idx))
        return;
    manager()->questionAnswered(session(), m_questionList.at(idx), mark);
}

void QmlFacadeQuestionContext::submitMark(double mark)
{
    DLOG(TraceLevel, kModule, "%s: %lf", "submitMark", mark);
    if (!usable("submitMark", true))
        return;
    // E.g. a rating of 1040 at start and 1055 now stores a delta of 15.
    const int delta = skillRating() - m_startRating;
    DLOG(DebugLevel, kModule, "rating delta %d", delta);
    manager()->activityCompleted(session(), mp_activity, mark, delta, false);
    // The flag is true only for a practice item; a null item passes false.
    didevevu::FrameworkModel::getInstance()->saveCurrentRating(mp_item
                                                              && mp_item->type() == QmlFacadeCourseItem::Practice);
    // Pages bound to mark and ratingDelta re-read them, which queries the mark just stored.
    emit markChanged();
}

bool QmlFacadeQuestionContext::newestMark(double& mark, int& ratingDelta)
{
    DLOG_ENTERED(kModule);
    if (!usable("mark", true))
        return false;
    QList<didevevu::Database::Mark> marks;
    const int rc = manager()->getDatabase()->getMarksOfPath(session()->getUserInfo()->id(), marks,
                                                            mp_activity->getNormalizedElementPath(), true, 1);
    // A damaged file was reported when it was met; no second box.
    if (!manager()->getDatabase()->isDamaged())
        DASSERT(rc == 0, nullptr);
    // On failure or when there is no row, the outputs keep the values the caller set.
    if (rc != 0 || marks.isEmpty())
        return false;
    mark = marks.first().mark;
    ratingDelta = marks.first().ratingDelta;
    return true;
}

double QmlFacadeQuestionContext::mark()
{
    // -1 stays as the result when no mark is stored or the call is not usable.
    double value = -1.0;
    int delta = -1;
    newestMark(value, delta);
    return value;
}

double QmlFacadeQuestionContext::ratingDelta()
{
    double value = -1.0;
    int delta = -1;
    newestMark(value, delta);
    // The integer delta is returned through the double property; it is -1 when there is no mark.
    return delta;
}
