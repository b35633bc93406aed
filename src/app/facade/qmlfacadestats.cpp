/*
 * Builds the statistics pages' four tables from the logged-in user's records. Progress comes from
 * stored ratings, skills from the statistics engine, and quiz and exam marks from database marks
 * placed in the course tree. Each getter clears its model and refills it on every read. With
 * nobody logged in, a getter leaves only its leading placeholder row, or no rows for skills. The
 * four models live as long as this object and are handed to QML under C++ ownership.
 */
#include "qmlfacadestats.h"

#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmscourse.h"
#include "lmsmoduleelement.h"
#include "roleitemmodel.h"
#include "statisticsengine.h"
#include "userinfo.h"
#include "usersession.h"

#include <QQmlEngine>
#include <QStandardItem>

#include <cmath>

namespace {

const char* const kModule = "qml-stats";

didevevu::FrameworkManager* manager()
{
    return didevevu::FrameworkManager::getInstance();
}

didevevu::FrameworkModel* frameworkModel()
{
    return didevevu::FrameworkModel::getInstance();
}

// The user whose records are read; none before a login.
bool currentUser(const char* model, int& id)
{
    didevevu::UserSession* session = frameworkModel()->getUserSession();
    if (session && session->getUserInfo() && manager()->getDatabase() && manager()->getStatisticsEngine()) {
        id = session->getUserInfo()->id();
        return true;
    }
    DLOG(WarnLevel, kModule, "%s: nobody is logged in", model);
    return false;
}

// The role names are the ones QML delegates read; the role numbers start above Qt::UserRole (256),
// clear of Qt's own roles.
RoleItemModel* newModel(QObject* owner)
{
    auto* model = new RoleItemModel(
        {{QmlFacadeStats::TimestampRole, "timestamp"}, {QmlFacadeStats::GradeRole, "grade"},
         {QmlFacadeStats::SubjectRole, "subject"}, {QmlFacadeStats::ValueRole, "value"}});
    model->setParent(owner);
    // Parented to the stats object for its lifetime; C++ ownership stops QML from deleting a model
    // it received through a property.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

QStandardItem* row(const QVariant& timestamp, const QVariant& value)
{
    auto* item = new QStandardItem;
    item->setData(timestamp, QmlFacadeStats::TimestampRole);
    item->setData(value, QmlFacadeStats::ValueRole);
    return item;
}

} // namespace

QmlFacadeStats::QmlFacadeStats(QObject* parent)
    : QObject(parent)
    , mp_progress(newModel(this))
    , mp_skills(newModel(this))
    , mp_quizMarks(newModel(this))
    , mp_examMarks(newModel(this))
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

int QmlFacadeStats::markPercent(double mark)
{
    // E.g. 0.755 gives 75: the fraction is cut, not rounded.
    return static_cast<int>(std::floor(mark * 100.0 + 1e-9));
}

RoleItemModel* QmlFacadeStats::progress()
{
    mp_progress->clear();
    // A first point with timestamp 0 and value 0; ratings follow as 1, 2, and so on, so two stored
    // ratings give rows 0, 1 and 2.
    mp_progress->appendRow(row(0, 0));
    int user = 0;
    if (currentUser("progress", user)) {
        QList<didevevu::Database::Rating> ratings;
        const int ret = manager()->getDatabase()->getRatings(user, ratings);
        // A damaged file was reported when it was met; no second box.
        if (!manager()->getDatabase()->isDamaged())
            DASSERT(ret == 0, nullptr);
        DLOG(TraceLevel, kModule, "progress record count: %d", int(ratings.size()));
        for (int i = 0; i < ratings.size(); ++i) {
            DLOG(TraceLevel, kModule, "rating %d: %d", i, ratings.at(i).rating);
            mp_progress->appendRow(row(i + 1, ratings.at(i).rating));
        }
    }
    emit mp_progress->lengthChanged();
    return mp_progress;
}

RoleItemModel* QmlFacadeStats::skills()
{
    mp_skills->clear();
    int user = 0;
    if (currentUser("skills", user)) {
        QMap<QString, int> ratings;
        manager()->getStatisticsEngine()->getSubjectSkillRatings(ratings);
        DLOG(TraceLevel, kModule, "skill record count: %d", int(ratings.size()));
        // Always three rows in this order when logged in; a subject without a rating shows 0.
        for (const char* name : {"Rhythm", "Melody", "Harmony"}) {
            auto* item = new QStandardItem;
            item->setData(QString::fromLatin1(name), SubjectRole);
            item->setData(ratings.value(QString::fromLatin1(name), 0), ValueRole);
            mp_skills->appendRow(item);
        }
    }
    emit mp_skills->lengthChanged();
    return mp_skills;
}

RoleItemModel* QmlFacadeStats::quizMarks()
{
    fillMarks(mp_quizMarks, "%%/%%/quiz", true);
    return mp_quizMarks;
}

RoleItemModel* QmlFacadeStats::examMarks()
{
    fillMarks(mp_examMarks, "%%/exam", false);
    return mp_examMarks;
}

void QmlFacadeStats::fillMarks(RoleItemModel* model, const char* pattern, bool quiz)
{
    model->clear();
    // An empty first row, as in progress; the record rows follow it.
    model->appendRow(new QStandardItem);
    int user = 0;
    LmsCourse* course = frameworkModel()->getCourse();
    if (currentUser(quiz ? "quizMarks" : "examMarks", user) && course) {
        QList<didevevu::Database::Mark> marks;
        const int rc = manager()->getDatabase()->getMarks(user, marks, QString::fromLatin1(pattern), false, -1);
        // A damaged file was reported when it was met; no second box.
        if (!manager()->getDatabase()->isDamaged())
            DASSERT(rc == 0, nullptr);
        DLOG(TraceLevel, kModule, quiz ? "quiz record count: %d" : "test record count: %d", int(marks.size()));
        for (const didevevu::Database::Mark& mark : marks) {
            const QByteArray path = mark.path.toUtf8();
            // Marks whose path no longer resolves in the loaded course, or that lack the needed
            // ancestors, are skipped with a warning rather than shown without a grade.
            LmsElement* element = course->findElementByNormalizedPath(mark.path);
            if (!element) {
                DLOG(WarnLevel, kModule, "could not find element %s", path.constData());
                continue;
            }
            LmsModuleElement* parent = element->getParentModule();
            if (!parent) {
                DLOG(WarnLevel, kModule, "no parent element for %s", path.constData());
                continue;
            }
            // A quiz sits two levels below its grade with the subject module between them; an exam
            // sits directly under its grade and gets no subject.
            LmsModuleElement* grade = quiz ? parent->getParentModule() : parent;
            if (!grade) {
                DLOG(WarnLevel, kModule, "no grandparent element for %s", path.constData());
                continue;
            }
            QStandardItem* item = row(mark.timestamp.toString(QStringLiteral("yyyy/MM/dd hh:mm")),
                                      markPercent(mark.mark));
            item->setData(grade->getName(), GradeRole);
            if (quiz)
                item->setData(parent->getName(), SubjectRole);
            model->appendRow(item);
        }
    }
    emit model->lengthChanged();
}

// Null and unknown models emit nothing; a known one emits its property's signal, so bound pages
// call the getter and rebuild the model.
void QmlFacadeStats::update(RoleItemModel* model)
{
    if (!model)
        return;
    if (model == mp_progress)
        emit progressChanged();
    else if (model == mp_skills)
        emit skillsChanged();
    else if (model == mp_quizMarks)
        emit quizMarksChanged();
    else if (model == mp_examMarks)
        emit examMarksChanged();
}
