/*
 * Mirrors the loaded course as a tree of QmlFacadeCourseItem objects for QML and keeps the current
 * module and activity in step with the framework model. initialize builds the tree once a course
 * is loaded. Each later operation takes a snapshot of every item's element state and current-path
 * flag, acts on the framework model, and then calls notifyChanges. notifyChanges compares a new
 * snapshot index by index and signals only the items that changed, after which updateState
 * recomputes the module figures. Snapshot indices depend on m_items keeping the order that
 * buildCourseModel gave it.
 */
#include "qmlfacadecourse.h"

#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmsactivityelement.h"
#include "lmscourse.h"
#include "qmlfacadecourseitem.h"
#include "qmlfacadecoursemodel.h"
#include "usersession.h"

#include <QHash>
#include <QQmlEngine>
#include <QSet>

using didevevu::FrameworkModel;

namespace {

const char* const kModule = "qml-course";

// Every element's item across logins; a later tree overwrites the entries.
QHash<LmsElement*, QmlFacadeCourseItem*>& elementItems()
{
    // A function-local static, so the hash exists on first use; itemOf reads it to go from an
    // element to its item.
    static QHash<LmsElement*, QmlFacadeCourseItem*> map;
    return map;
}

FrameworkModel* frameworkModel()
{
    return FrameworkModel::getInstance();
}

QByteArray pathOf(const LmsElement* element)
{
    return element ? element->getNormalizedElementPath().toUtf8() : QByteArray();
}

// The walk is depth-first and appends each child before its own subtree, so items lists the tree
// in pre-order; depth only feeds the log line.
void buildCourseModel(LmsModuleElement* module, QmlFacadeCourseItem* parent, int depth,
                      QList<QmlFacadeCourseItem*>& items)
{
    DLOG(TraceLevel, kModule, "processing module %s", pathOf(module).constData());
    const QList<LmsElement*>& children = module->getElementList();
    for (int i = 0; i < children.size(); ++i) {
        LmsElement* child = children.at(i);
        QmlFacadeCourseItem* item = new QmlFacadeCourseItem(child, parent);
        elementItems().insert(child, item);
        items.append(item);
        // A module child recurses with its own item as parent, while an activity ends the branch.
        if (LmsModuleElement* sub = dynamic_cast<LmsModuleElement*>(child))
            buildCourseModel(sub, item, depth + 1, items);
        else if (dynamic_cast<LmsActivityElement*>(child))
            DLOG(TraceLevel, kModule, "processing activity %s", item->fsPath().toUtf8().constData());
        else
            DLOG(FatalLevel, kModule, "unexpected element (depth=%d idx=%lu)", depth, static_cast<unsigned long>(i));
    }
}

QList<LmsModuleElement*> modulesOf(LmsCourse* course)
{
    QList<LmsModuleElement*> modules;
    if (course)
        course->findElementsByType(modules);
    return modules;
}

QList<LmsElement*> elementsOf(LmsCourse* course)
{
    QList<LmsElement*> elements;
    if (course)
        course->findElementsByType(elements);
    return elements;
}

// A grade is a module at depth 2 of the course tree.
bool isGrade(LmsModuleElement* module)
{
    return module->getDepth() == 2;
}

} // namespace

QmlFacadeCourse* QmlFacadeCourse::instance()
{
    // Created once, on the first call, by the static initialiser; CppOwnership keeps the QML
    // engine from deleting it.
    static QmlFacadeCourse* facade = [] {
        auto* created = new QmlFacadeCourse;
        QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
        return created;
    }();
    return facade;
}

void QmlFacadeCourse::initialize()
{
    DLOG(InfoLevel, kModule, "building qml course facade...");
    LmsCourse* course = frameworkModel()->getCourse();
    DASSERT(course, "no course is loaded");
    if (!course)
        return;
    // The earlier pointers are kept only to decide which change signals to emit below.
    QmlFacadeCourseModel* previousModel = mp_model;
    QmlFacadeCourseItem* previousRoot = mp_rootItem;
    QmlFacadeCourseItem* previousModule = mp_currentModule;
    QmlFacadeCourseItem* previousActivity = mp_currentActivity;
    // The earlier model and root go into m_earlierTrees instead of being deleted here.
    if (previousModel)
        m_earlierTrees << previousModel << previousRoot;

    mp_rootItem = new QmlFacadeCourseItem(course, nullptr);
    QList<QmlFacadeCourseItem*> items{mp_rootItem};
    buildCourseModel(course, mp_rootItem, 0, items);
    m_items = items;
    // itemOf needs the hash filled by buildCourseModel above, so these lookups must come after it.
    mp_currentModule = itemOf(frameworkModel()->getCurrentModule());
    mp_currentActivity = itemOf(frameworkModel()->getCurrentActivity());
    mp_model = new QmlFacadeCourseModel(mp_rootItem);
    updateState();

    // A login made from a page (the classroom edition) must reach views that
    // are already bound to the earlier, empty or stale, values.
    if (previousModel != mp_model)
        emit modelChanged();
    if (previousRoot != mp_rootItem)
        emit rootItemChanged();
    if (previousModule != mp_currentModule)
        emit currentModuleChanged();
    if (previousActivity != mp_currentActivity)
        emit currentActivityChanged();
}

QmlFacadeCourseItem* QmlFacadeCourse::itemOf(LmsElement* element) const
{
    if (!element)
        return nullptr;
    QmlFacadeCourseItem* item = elementItems().value(element);
    if (!item)
        DLOG(FatalLevel, kModule, "failed to map element to facade course item (name=%s)", pathOf(element).constData());
    return item;
}

void QmlFacadeCourse::updateState()
{
    DLOG_ENTERED(kModule);
    FrameworkModel* model = frameworkModel();
    const LmsModuleElement* module = model->getCurrentModule();
    // For example, 3 completed out of 8 children gives int(37.5) = 37; a missing module or one
    // with no children gives 0.
    const int completed = model->getCompletedActivityCount(module);
    const int children = module ? module->getElementList().size() : 0;
    // isInitialActivity holds while nothing in the whole course is completed, and isNewModule
    // while nothing in the current module is.
    m_isInitialActivity = model->getCompletedActivityCount(model->getCourse()) == 0;
    m_isNewModule = completed == 0;
    m_moduleCompletionPercentage = children > 0 ? int(double(completed) / children * 100.0) : 0;
    DLOG(TraceLevel, kModule, "isInitial=%d newModule=%d completion=%d", m_isInitialActivity, m_isNewModule,
         m_moduleCompletionPercentage);
    // All three signals go out on every call, whether or not the values changed.
    emit isNewModuleChanged();
    emit isInitialActivityChanged();
    emit moduleCompletionPercentageChanged();
}

int QmlFacadeCourse::lockedGradeCount() const
{
    int count = 0;
    for (LmsModuleElement* module : modulesOf(frameworkModel()->getCourse())) {
        if (isGrade(module) && frameworkModel()->getElementState(module) == ElementState::LOCKED)
            ++count;
    }
    // The total is lowered by one when any grade is locked: 3 locked grades give 2, and 1 gives 0.
    if (count > 0)
        --count;
    DLOG(TraceLevel, kModule, "count=%d", count);
    return count;
}

QmlFacadeCourse::Snapshot QmlFacadeCourse::snapshot() const
{
    QSet<const LmsElement*> current;
    // Collects the current activity and every module above it, so an item's flag changes when the
    // current path moves through it.
    for (const LmsElement* element = frameworkModel()->getCurrentActivity(); element;
         element = element->getParentModule())
        current.insert(element);
    Snapshot values;
    values.reserve(m_items.size());
    for (const QmlFacadeCourseItem* item : m_items)
        values.append(qMakePair(int(frameworkModel()->getElementState(item->element())),
                                current.contains(item->element())));
    return values;
}

void QmlFacadeCourse::notifyChanges(const Snapshot& before, QmlFacadeCourseItem* signalled)
{
    const Snapshot after = snapshot();
    // Compares only as far as both m_items and the earlier snapshot reach.
    for (int i = 0; i < m_items.size() && i < before.size(); ++i) {
        if (before.at(i) == after.at(i))
            continue;
        QmlFacadeCourseItem* item = m_items.at(i);
        // The item that already signalled for itself gets no stateChanged here but is still
        // reported to the model.
        if (item != signalled)
            emit item->stateChanged();
        if (mp_model)
            mp_model->itemChanged(item);
    }
}

void QmlFacadeCourse::setCurrentActivity(QmlFacadeCourseItem* activity)
{
    DLOG_ENTERED(kModule);
    // Ignores null, the root item (it has no parent) and the activity already current; a module is
    // refused below.
    if (!activity || !activity->parentItem() || activity == mp_currentActivity)
        return;
    if (activity->type() == QmlFacadeCourseItem::Module) {
        DLOG(WarnLevel, kModule, "%s is a module, not an activity; the current activity stays",
             activity->name().toUtf8().constData());
        return;
    }
    const Snapshot before = snapshot();
    moveTo(activity);
    notifyChanges(before);
    updateState();
}

// The framework model and this facade agree on the current activity
// afterwards; the module follows the activity.
int QmlFacadeCourse::moveTo(QmlFacadeCourseItem* activity)
{
    mp_currentActivity = activity;
    // The facade pointer is set whatever the framework model returns; resetAllState is the caller
    // that checks rc.
    const int rc = frameworkModel()->setCurrentActivity(dynamic_cast<LmsActivityElement*>(activity->element()));
    // currentModuleChanged is emitted only when the activity lies in another module.
    if (activity->parentItem() != mp_currentModule) {
        mp_currentModule = activity->parentItem();
        DLOG(DebugLevel, kModule, "current module changed");
        DLOG(DebugLevel, kModule, "current activity changed");
        emit currentModuleChanged();
    } else {
        DLOG(DebugLevel, kModule, "current activity changed");
    }
    emit currentActivityChanged();
    return rc;
}

void QmlFacadeCourse::nextActivity()
{
    DLOG_ENTERED(kModule);
    if (!mp_currentActivity || !mp_currentModule) {
        DLOG(WarnLevel, kModule, "no current activity to move from");
        return;
    }
    const Snapshot before = snapshot();
    const int row = mp_currentActivity->row();
    QmlFacadeCourseItem* sibling = mp_currentModule->childItems().value(row + 1);
    // The next sibling activity in the same module is opened even when locked, after it is
    // unlocked. At the end of the module, or before a sub-module, the framework model names the
    // next activity and setCurrentActivity moves there.
    if (sibling && sibling->type() != QmlFacadeCourseItem::Module) {
        if (frameworkModel()->getElementState(sibling->element()) == ElementState::LOCKED)
            frameworkModel()->setElementState(sibling->element(), ElementState::UNLOCKED);
        mp_currentActivity = sibling;
        frameworkModel()->setCurrentActivity(dynamic_cast<LmsActivityElement*>(sibling->element()));
        emit currentActivityChanged();
    } else {
        LmsActivityElement* next =
            frameworkModel()->getNextActivity(dynamic_cast<LmsActivityElement*>(mp_currentActivity->element()));
        DASSERT(next, nullptr);
        QmlFacadeCourseItem* item = next ? itemOf(next) : nullptr;
        if (next)
            DASSERT(item != NULL, nullptr);
        // When the framework model has no next activity, or no item maps to it, the current
        // activity stays.
        if (item && item != mp_currentActivity)
            setCurrentActivity(item);
    }
    notifyChanges(before);
    updateState();
}

void QmlFacadeCourse::previousActivity()
{
    DLOG_ENTERED(kModule);
    if (!mp_currentActivity || !mp_currentModule) {
        DLOG(WarnLevel, kModule, "no current activity to move from");
        return;
    }
    const Snapshot before = snapshot();
    const int row = mp_currentActivity->row();
    // Only moves back within the current module; at row 0 or before a sub-module nothing moves,
    // yet the notifications still run.
    QmlFacadeCourseItem* sibling = row > 0 ? mp_currentModule->childItems().value(row - 1) : nullptr;
    if (sibling && sibling->type() != QmlFacadeCourseItem::Module) {
        mp_currentActivity = sibling;
        frameworkModel()->setCurrentActivity(dynamic_cast<LmsActivityElement*>(sibling->element()));
        emit currentActivityChanged();
    }
    notifyChanges(before);
    updateState();
}

int QmlFacadeCourse::unlockFirstLockedGrade()
{
    // Unlocks the first locked grade in the order findElementsByType returns, and answers RC_OK
    // when none is locked.
    for (LmsModuleElement* module : modulesOf(frameworkModel()->getCourse())) {
        if (isGrade(module) && frameworkModel()->getElementState(module) == ElementState::LOCKED) {
            DLOG(InfoLevel, kModule, "unlocking %s", pathOf(module).constData());
            return frameworkModel()->unlockGrade(module);
        }
    }
    return RC_OK;
}

bool QmlFacadeCourse::hasUser() const
{
    if (frameworkModel()->getUserSession())
        return true;
    DLOG(WarnLevel, kModule, "nobody is logged in; the course states stay as they are");
    return false;
}

void QmlFacadeCourse::unlockNextGrade()
{
    DLOG_ENTERED(kModule);
    if (!hasUser())
        return;
    const Snapshot before = snapshot();
    unlockFirstLockedGrade();
    // modelChanged makes views re-read the whole model, alongside the per-item signals from
    // notifyChanges.
    emit modelChanged();
    notifyChanges(before);
    updateState();
}

// Unlocking touches the locked elements only; locking every element that is not locked yet.
bool QmlFacadeCourse::setEveryState(ElementState::state_e state)
{
    // The first element that fails to change stops the walk with false; the caller's unit decides
    // what happens to the elements already set.
    const bool unlocking = state != ElementState::LOCKED;
    for (LmsElement* element : elementsOf(frameworkModel()->getCourse())) {
        if ((frameworkModel()->getElementState(element) == ElementState::LOCKED) != unlocking)
            continue;
        DLOG(InfoLevel, kModule, unlocking ? "unlocking %s" : "locking %s", pathOf(element).constData());
        if (frameworkModel()->setElementState(element, state) != RC_OK)
            return false;
    }
    return true;
}

void QmlFacadeCourse::unlockAllContent()
{
    DLOG_ENTERED(kModule);
    if (!hasUser())
        return;
    const Snapshot before = snapshot();
    {
        // One commit for the whole course: a failure leaves file and memory as they were.
        FrameworkModel::StateUnit unit(frameworkModel());
        // finish gets RC_OK only when the unit opened and every element changed; otherwise it gets
        // RC_DB_ERROR.
        unit.finish(unit.isOpen() && setEveryState(ElementState::UNLOCKED) ? RC_OK : RC_DB_ERROR);
    }
    emit modelChanged();
    notifyChanges(before);
    updateState();
}


void QmlFacadeCourse::resetAllState()
{
    DLOG_ENTERED(kModule);
    if (!hasUser())
        return;
    didevevu::UserSession* session = frameworkModel()->getUserSession();
    const Snapshot before = snapshot();
    int rc;
    {
        FrameworkModel::StateUnit unit(frameworkModel());
        // Each step runs only while rc is still RC_OK: remove the stored user state, lock every
        // element, unlock the first grade, then move to the first unlocked activity. finish
        // receives the first failure.
        const int ret = unit.isOpen()
            ? didevevu::FrameworkManager::getInstance()->getDatabase()->removeUserState(session->getUserInfo())
            : RC_DB_ERROR;
        // A damaged file was reported when it was met; no second box.
        if (!didevevu::FrameworkManager::getInstance()->getDatabase()->isDamaged())
            DASSERT(ret == 0, nullptr);
        rc = ret;
        if (rc == RC_OK && !setEveryState(ElementState::LOCKED))
            rc = RC_DB_ERROR;
        if (rc == RC_OK)
            rc = unlockFirstLockedGrade();
        if (rc == RC_OK) {
            // The course's first open activity, as a first login picks it.
            QList<LmsActivityElement*> activities;
            frameworkModel()->getCourse()->findElementsByType(activities);
            for (LmsActivityElement* activity : activities) {
                if (frameworkModel()->getElementState(activity) != ElementState::UNLOCKED)
                    continue;
                DLOG(InfoLevel, kModule, "setting first activity: %s", pathOf(activity).constData());
                // When that activity has no facade item, rc stays RC_OK and the current activity
                // does not move.
                if (QmlFacadeCourseItem* item = itemOf(activity))
                    rc = moveTo(item);
                break;
            }
        }
        rc = unit.finish(rc);
    }
    if (rc != RC_OK)
        DLOG(ErrorLevel, kModule, "the progress could not be reset; it is kept as it was");
    followFrameworkModel();
    emit modelChanged();
    notifyChanges(before);
    updateState();
}

// After a rollback the framework model holds the earlier current activity again.
void QmlFacadeCourse::followFrameworkModel()
{
    // Each signal goes out only when its pointer actually changes; the pointer becomes null when
    // the model has no current element.
    QmlFacadeCourseItem* module = itemOf(frameworkModel()->getCurrentModule());
    QmlFacadeCourseItem* activity = itemOf(frameworkModel()->getCurrentActivity());
    if (module != mp_currentModule) {
        mp_currentModule = module;
        emit currentModuleChanged();
    }
    if (activity != mp_currentActivity) {
        mp_currentActivity = activity;
        emit currentActivityChanged();
    }
}
