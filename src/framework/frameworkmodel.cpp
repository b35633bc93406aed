/*
 * Keeps the learner's place in the course: the course, the logged-in session, the current module
 * and activity, and one state per element, read from and written to the database. Every change
 * that writes goes through a StateUnit. A StateUnit opens a database unit, logs each in-memory
 * state change for undo and holds back observer notifications. Units nest, and only when the
 * outermost one ends is the undo log cleared and the held notifications sent. A failed unit rolls
 * back the database, restores states, activity and module, and drops its notifications, while
 * completions cascade to parents, siblings and grades and the finder methods pick the next open
 * activity.
 */
#include "frameworkmodel.h"

#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "lmsactivityelement.h"
#include "lmscourse.h"
#include "statisticsengine.h"
#include "usersession.h"

#include <QStack>

#include <algorithm>

namespace didevevu {

namespace {

const char* const kModule = "fmwk";

QByteArray pathOf(const LmsElement* element)
{
    return element ? element->getNormalizedElementPath().toUtf8() : QByteArray();
}

int childCount(const LmsModuleElement* module)
{
    // A null module counts as having no children.
    return module ? module->getElementList().size() : 0;
}

} // namespace

// The constructor records where the undo log and the notification queue stood, and which activity
// and module were current, so a failed unit can restore exactly these. Raising the depth marks
// every later change as inside a unit.
FrameworkModel::StateUnit::StateUnit(FrameworkModel* model)
    : mp_model(model)
    , m_unit(model->mp_database)
    , m_mark(model->m_undo.size())
    , mp_activity(model->mp_activity)
    , mp_module(model->mp_module)
    , m_notificationMark(model->m_pendingNotifications.size())
{
    ++model->m_unitDepth;
}

FrameworkModel::StateUnit::~StateUnit()
{
    if (!m_committed) {
        m_unit.rollback();
        // Undo entries are replayed newest first, so an element changed twice gets back its value
        // from before the unit. LOCKED to UNLOCKED to COMPLETED logs LOCKED and then UNLOCKED, and
        // the replay ends on LOCKED.
        while (mp_model->m_undo.size() > m_mark) {
            const QPair<ElementState*, ElementState::state_e> change = mp_model->m_undo.takeLast();
            change.first->setState(change.second);
        }
        mp_model->mp_activity = mp_activity;
        mp_model->mp_module = mp_module;
        // Observers hear only of changes that were kept.
        while (mp_model->m_pendingNotifications.size() > m_notificationMark)
            mp_model->m_pendingNotifications.removeLast();
    }
    // Only the outermost unit clears the undo log and sends notifications. That way an outer unit
    // that fails later can still undo in memory what its inner units kept.
    if (--mp_model->m_unitDepth == 0) {
        mp_model->m_undo.clear();
        // The queue is copied and cleared before sending. A unit opened by an observer during a
        // notify therefore starts from an empty queue, and nothing is sent twice.
        const QList<unsigned> notifications = mp_model->m_pendingNotifications;
        mp_model->m_pendingNotifications.clear();
        for (unsigned flag : notifications)
            mp_model->notifyObservers(flag);
    }
}

// The database unit is committed only when rc is RC_OK, and a failed commit also counts as
// failure, so the destructor then reverts everything. The first error code is returned.
int FrameworkModel::StateUnit::finish(int rc)
{
    if (rc == RC_OK)
        rc = m_unit.commit();
    m_committed = rc == RC_OK;
    return rc;
}

FrameworkModel* FrameworkModel::getInstance()
{
    // The model is created on first use with the manager's database. The first call must come
    // after the manager's initialize has opened it, or the model keeps a null database.
    static FrameworkModel* instance = new FrameworkModel(FrameworkManager::getInstance()->getDatabase());
    return instance;
}

FrameworkModel::FrameworkModel(Database* db)
    : mp_database(db)
{
}

FrameworkModel::Observer::Observer(const char* name, unsigned flags)
    : m_name(name ? name : "")
    , m_flags(flags)
{
    DASSERT(name, "name");
    DASSERT(flags, "flags");
}

void FrameworkModel::registerObserver(Observer* observer)
{
    // A null pointer is ignored, and registering the same observer twice keeps one entry.
    if (observer)
        m_observers.insert(observer);
}

void FrameworkModel::unregisterObserver(Observer* observer)
{
    m_observers.erase(observer);
}

void FrameworkModel::notifyObservers(unsigned flag)
{
    // The loop runs over a copy, so an observer may register or unregister observers from inside
    // notify.
    const std::set<Observer*> observers = m_observers;
    for (Observer* observer : observers) {
        // One removed by an earlier observer's notify is not called.
        if (m_observers.count(observer) && (observer->getFlags() & flag))
            observer->notify(this, flag);
    }
}

void FrameworkModel::post(unsigned flag)
{
    // Inside a unit the flag waits in the queue and is sent or dropped when the unit ends. Outside
    // a unit it is sent at once.
    if (m_unitDepth > 0)
        m_pendingNotifications.append(flag);
    else
        notifyObservers(flag);
}

void FrameworkModel::setCourse(LmsCourse* course, int)
{
    // A course is set once; a second call trips the assertion.
    DASSERT(!mp_lmsCourse, nullptr);
    mp_lmsCourse = course;
    post(CourseChanged);
}

void FrameworkModel::setCurrentModule(LmsModuleElement* module)
{
    mp_module = module;
    post(CurrentModuleChanged);
}

ElementState* FrameworkModel::stateOf(LmsElement* element) const
{
    // Only an ElementState attached at the element's construction is returned; any other State
    // type gives null.
    ElementState* state = element ? dynamic_cast<ElementState*>(element->mp_state) : nullptr;
    DASSERT(state, "course element without its state");
    return state;
}

bool FrameworkModel::isUnlocked(LmsElement* element) const
{
    const ElementState* state = stateOf(element);
    return state && state->getState() == ElementState::UNLOCKED;
}

int FrameworkModel::userId() const
{
    // The id is 0 when nobody is logged in.
    return mp_session ? mp_session->getUserInfo()->id() : 0;
}

void FrameworkModel::storeState(ElementState* state, ElementState::state_e value)
{
    // Only changes made inside a unit are logged for undo; changes outside a unit are final.
    if (m_unitDepth > 0)
        m_undo.append(qMakePair(state, state->getState()));
    state->setState(value);
}

ElementState::state_e FrameworkModel::getElementState(LmsElement* element) const
{
    const ElementState* state = stateOf(element);
    return state ? state->getState() : ElementState::INVALID;
}

int FrameworkModel::setUserSession(UserSession* session)
{
    DLOG(TraceLevel, kModule, "session=%p", static_cast<void*>(session));
    // A null session is a logout: the current session is deleted and observers are told, with no
    // database work.
    if (!session) {
        delete mp_session;
        mp_session = nullptr;
        post(UserSessionChanged);
        return RC_OK;
    }
    // The new session is installed before startSession, because startSession reads and writes
    // under userId(). On failure the previous session is put back and the new one deleted. On
    // success the previous one is deleted.
    UserSession* previous = mp_session;
    mp_session = session;
    int rc;
    {
        StateUnit unit(this);
        rc = unit.isOpen() ? startSession() : RC_DB_ERROR;
        // The notification is posted inside the unit, so a failed start drops it with everything
        // else.
        if (rc == RC_OK)
            post(UserSessionChanged);
        rc = unit.finish(rc);
    }
    if (rc != RC_OK) {
        // A read or write error must never replace stored progress: nothing
        // of this login is kept.
        DLOG(ErrorLevel, kModule, "could not restore the progress of %s; the login is refused",
             session->getUserInfo()->name.toUtf8().constData());
        mp_session = previous;
        delete session;
        return rc;
    }
    delete previous;
    return RC_OK;
}

int FrameworkModel::startSession()
{
    // States are loaded first, because unlocking the first grade and finding an activity both read
    // them. A saved current activity wins; only when there is none is the first recommended
    // activity chosen and saved.
    int rc = syncModuleTree();
    if (rc != RC_OK)
        return rc;
    DASSERT(mp_lmsCourse && mp_lmsCourse->getElementList().size() > 0, nullptr);
    if (!mp_lmsCourse || mp_lmsCourse->getElementList().isEmpty())
        return RC_OK;

    // The course's first child is taken as the first grade. Unlocking it does nothing when its
    // stored state isn't LOCKED.
    if (LmsModuleElement* grade = dynamic_cast<LmsModuleElement*>(mp_lmsCourse->getElementList().first())) {
        rc = changeGradeToUnlocked(grade);
        if (rc != RC_OK)
            return rc;
    }

    LmsActivityElement* current = nullptr;
    rc = loadCurrentActivity(current);
    // The start stops here on an error, or when a stored current activity was restored.
    if (rc != RC_OK || current)
        return rc;
    LmsActivityElement* initial = findRecommendedActivityInRoot(mp_lmsCourse, 0, childCount(mp_lmsCourse));
    // When nothing is unlocked, the login still succeeds, just without a current activity.
    if (!initial) {
        DLOG(FatalLevel, kModule, "cannot set initial recommended activity");
        return RC_OK;
    }
    mp_module = initial->getParentModule();
    post(CurrentModuleChanged);
    rc = changeCurrentActivity(initial);
    if (rc == RC_OK)
        DLOG(InfoLevel, kModule, "setting initial activity to %s/%s", pathOf(mp_module).constData(),
             pathOf(initial).constData());
    return rc;
}

// Pre-order from the course itself. One read of every stored state: an
// element without a row starts LOCKED, which is stored; a read error stops
// before anything is written.
int FrameworkModel::syncModuleTree()
{
    if (!mp_lmsCourse)
        return RC_OK;
    QMap<QString, ElementState::state_e> stored;
    // One read fetches all stored rows for the user, keyed by element path.
    int rc = mp_database->getElementStates(userId(), stored);
    if (rc != RC_OK)
        return rc;

    QStack<LmsElement*> stack;
    stack.push(mp_lmsCourse);
    while (!stack.isEmpty()) {
        LmsElement* element = stack.pop();
        if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
            const QList<LmsElement*>& children = module->getElementList();
            // Children are pushed last-first so they pop in course order. For A, B, C the stack
            // takes C, B, A, and A comes out next.
            for (int i = children.size() - 1; i >= 0; --i) {
                if (children.at(i))
                    stack.push(children.at(i));
            }
        }
        ElementState* state = stateOf(element);
        if (!state)
            continue;
        const QString path = element->getNormalizedElementPath();
        const auto found = stored.constFind(path);
        ElementState::state_e value = ElementState::LOCKED;
        if (found != stored.constEnd()) {
            value = found.value();
        } else {
            // Each write that fails stops the walk, and the enclosing unit rolls back the rows
            // already written and the states already set.
            rc = mp_database->saveElementState(userId(), path, ElementState::LOCKED);
            if (rc != RC_OK)
                return rc;
            // The path is recorded so a second element with the same path isn't written again.
            stored.insert(path, value);
        }
        storeState(state, value);
    }
    return RC_OK;
}

LmsActivityElement* FrameworkModel::getCurrentActivity()
{
    LmsActivityElement* activity = nullptr;
    loadCurrentActivity(activity);
    return activity;
}

int FrameworkModel::loadCurrentActivity(LmsActivityElement*& activity)
{
    // The cached activity wins. With no session or no course there is nothing to load.
    activity = mp_activity;
    if (activity || !mp_session || !mp_lmsCourse)
        return RC_OK;
    QString path;
    const int rc = mp_database->getSelectedElement(userId(), path);
    if (rc != RC_OK)
        return rc;
    DLOG(InfoLevel, kModule, "loading current activity: %s", path.toUtf8().constData());
    // An empty path means no activity was ever selected.
    if (path.isEmpty())
        return RC_OK;

    activity = dynamic_cast<LmsActivityElement*>(mp_lmsCourse->findElementByNormalizedPath(path));
    if (!activity) {
        DLOG(WarnLevel, kModule, "looks like %s has disappeared; perhaps the content was updated?",
             path.toUtf8().constData());
        QList<LmsActivityElement*> activities;
        mp_lmsCourse->findElementsByType(activities);
        // A stored path that is no longer in the course falls back to the recommended activity
        // after the course's first one. That choice is cached here but not written back to the
        // database.
        activity = activities.isEmpty() ? nullptr : getNextActivity(activities.first());
        DASSERT(activity, "mp_activity");
    }
    mp_activity = activity;
    // Module and activity are set here without notifying observers.
    mp_module = activity ? activity->getParentModule() : nullptr;
    return RC_OK;
}

int FrameworkModel::setCurrentActivity(LmsActivityElement* activity)
{
    // Clearing the activity writes nothing to the database and leaves the module as it is.
    if (!activity) {
        mp_activity = nullptr;
        post(CurrentActivityChanged);
        return RC_OK;
    }
    StateUnit unit(this);
    const int rc = unit.finish(unit.isOpen() ? changeCurrentActivity(activity) : RC_DB_ERROR);
    // A damaged file was reported when it was met; no second box.
    if (!mp_database->isDamaged())
        DASSERT(rc == RC_OK, nullptr);
    return rc;
}

int FrameworkModel::changeCurrentActivity(LmsActivityElement* activity)
{
    // The activity is set before the write; if the write fails, the caller's unit restores the
    // previous activity and module.
    mp_activity = activity;
    const QByteArray path = pathOf(activity);
    DLOG(InfoLevel, kModule, "saving current activity: %s", path.constData());
    const int rc = mp_database->setSelectedElement(userId(), activity->getNormalizedElementPath());
    if (rc != RC_OK)
        return rc;
    // The module changes only when the activity lies in another module, and that notification goes
    // out before the activity's.
    if (activity->getParentModule() != mp_module) {
        mp_module = activity->getParentModule();
        post(CurrentModuleChanged);
    }
    post(CurrentActivityChanged);
    return RC_OK;
}

int FrameworkModel::setElementState(LmsElement* element, ElementState::state_e state)
{
    const ElementState* current = stateOf(element);
    if (!current)
        return RC_DB_ERROR;
    // An unchanged state opens no unit and writes nothing.
    if (current->getState() == state) {
        DLOG(DebugLevel, kModule, "state change (%s) : %s\n", pathOf(element).constData(),
             ElementState::stateToStr(state));
        return RC_OK;
    }
    StateUnit unit(this);
    const int rc = unit.finish(unit.isOpen() ? changeState(element, state) : RC_DB_ERROR);
    // A damaged file was reported when it was met; no second box.
    if (!mp_database->isDamaged())
        DASSERT(rc == RC_OK, nullptr);
    return rc;
}

int FrameworkModel::changeState(LmsElement* element, ElementState::state_e state)
{
    DLOG(DebugLevel, kModule, "state change (%s) : %s\n", pathOf(element).constData(),
         ElementState::stateToStr(state));
    ElementState* current = stateOf(element);
    if (!current)
        return RC_DB_ERROR;
    if (current->getState() == state)
        return RC_OK;
    DASSERT(mp_session, "no user is logged in");
    if (!mp_session)
        return RC_DB_ERROR;
    // The row is written before memory changes, so a failed write leaves the element's state as it
    // was.
    const int rc = mp_database->saveElementState(userId(), element->getNormalizedElementPath(), state);
    if (rc != RC_OK)
        return rc;
    storeState(current, state);
    // Completion cascades within the same unit, so the parent, the next sibling or the next grade
    // may change as well.
    if (state == ElementState::COMPLETED)
        return elementCompleted(element);
    return RC_OK;
}

int FrameworkModel::elementCompleted(LmsElement* element)
{
    // Completion rules, in order: a completed test completes its parent at once, and a parent
    // whose children are all COMPLETED completes too, which climbs further up. Otherwise only the
    // next sibling is considered. At the top level a next grade opens with its subjects; elsewhere
    // a LOCKED next sibling becomes UNLOCKED. The last sibling opens nothing.
    LmsModuleElement* parent = element->getParentModule();
    if (!parent)
        return RC_OK;

    const LmsActivityElement* activity = dynamic_cast<const LmsActivityElement*>(element);
    if (activity && activity->getActivityType() == LmsActivityElement::ActivityTypeTest)
        return changeState(parent, ElementState::COMPLETED);

    const QList<LmsElement*>& siblings = parent->getElementList();
    // A null child, or one without an ElementState, counts as not completed, so the parent stays
    // open.
    const bool allCompleted = std::all_of(siblings.begin(), siblings.end(), [this](LmsElement* sibling) {
        const ElementState* state = sibling ? dynamic_cast<ElementState*>(sibling->mp_state) : nullptr;
        return state && state->getState() == ElementState::COMPLETED;
    });
    if (allCompleted)
        return changeState(parent, ElementState::COMPLETED);

    const int index = siblings.indexOf(element);
    if (index < 0 || index + 1 >= siblings.size())
        return RC_OK;
    LmsElement* next = siblings.at(index + 1);
    // parent has no parent only at the top of the tree, so element and next are both grades there.
    if (!parent->getParentModule()) {
        // A completed grade opens the next one.
        if (LmsModuleElement* grade = dynamic_cast<LmsModuleElement*>(next))
            return changeGradeToUnlocked(grade);
    }
    if (getElementState(next) == ElementState::LOCKED)
        return changeState(next, ElementState::UNLOCKED);
    return RC_OK;
}

int FrameworkModel::unlockGrade(LmsModuleElement* grade)
{
    // Only a LOCKED grade opens a unit; any other state returns at once.
    if (getElementState(grade) != ElementState::LOCKED)
        return RC_OK;
    StateUnit unit(this);
    const int rc = unit.finish(unit.isOpen() ? changeGradeToUnlocked(grade) : RC_DB_ERROR);
    // A damaged file was reported when it was met; no second box.
    if (!mp_database->isDamaged())
        DASSERT(rc == RC_OK, nullptr);
    return rc;
}

int FrameworkModel::changeGradeToUnlocked(LmsModuleElement* grade)
{
    // Each grade child that is a module with children is opened together with its first child, and
    // the grade itself is opened last. Empty modules and non-module children are skipped. The
    // first failed write returns its code, and the caller's unit undoes what was already opened.
    if (getElementState(grade) != ElementState::LOCKED)
        return RC_OK;
    bool subjectOpened = false;
    for (LmsElement* child : grade->getElementList()) {
        LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(child);
        if (!module || module->getElementList().isEmpty())
            continue;
        int rc = changeState(module, ElementState::UNLOCKED);
        if (rc == RC_OK)
            rc = changeState(module->getElementList().first(), ElementState::UNLOCKED);
        if (rc != RC_OK)
            return rc;
        subjectOpened = true;
    }
    // A grade of activities alone (the final review) opens its first one as
    // a subject does, or it would read open with nothing in it to take.
    if (!subjectOpened && !grade->getElementList().isEmpty()) {
        LmsElement* first = grade->getElementList().first();
        if (dynamic_cast<LmsActivityElement*>(first)) {
            const int rc = changeState(first, ElementState::UNLOCKED);
            if (rc != RC_OK)
                return rc;
        }
    }
    return changeState(grade, ElementState::UNLOCKED);
}

LmsActivityElement* FrameworkModel::findRecommendedActivityInSubject(LmsModuleElement* subject, int from, int to)
{
    const QList<LmsElement*>& children = subject->getElementList();
    // The search covers the half-open range from..to of the subject's children, clamped to the
    // list. From -2 to 99 over five children scans indexes 0 to 4. The first UNLOCKED activity is
    // returned.
    for (int i = std::max(from, 0); i < std::min(to, children.size()); ++i) {
        LmsActivityElement* activity = dynamic_cast<LmsActivityElement*>(children.at(i));
        if (activity && isUnlocked(activity))
            return activity;
    }
    return nullptr;
}

LmsActivityElement* FrameworkModel::findRecommendedActivityInGrade(LmsModuleElement* grade, int from, int to)
{
    const QList<LmsElement*>& children = grade->getElementList();
    for (int i = std::max(from, 0); i < std::min(to, children.size()); ++i) {
        LmsElement* child = children.at(i);
        // Locked children are passed over. An unlocked subject is searched whole, and an unlocked
        // activity directly in the grade is taken as it is.
        if (!child || !isUnlocked(child))
            continue;
        if (LmsModuleElement* subject = dynamic_cast<LmsModuleElement*>(child)) {
            if (LmsActivityElement* found = findRecommendedActivityInSubject(subject, 0, childCount(subject)))
                return found;
        } else if (LmsActivityElement* activity = dynamic_cast<LmsActivityElement*>(child)) {
            return activity;
        }
    }
    return nullptr;
}

LmsActivityElement* FrameworkModel::findRecommendedActivityInRoot(LmsModuleElement* course, int from, int to)
{
    const QList<LmsElement*>& grades = course->getElementList();
    for (int i = std::max(from, 0); i < std::min(to, grades.size()); ++i) {
        LmsModuleElement* grade = dynamic_cast<LmsModuleElement*>(grades.at(i));
        DASSERT(grade, "grade->getElementType() == LmsElement::ElementTypeModule");
        // A locked grade is skipped whole, even if some of its children are unlocked.
        if (!grade || !isUnlocked(grade))
            continue;
        if (LmsActivityElement* found = findRecommendedActivityInGrade(grade, 0, childCount(grade)))
            return found;
    }
    return nullptr;
}

LmsActivityElement* FrameworkModel::getNextActivity(LmsActivityElement* activity)
{
    DLOG_ENTERED(kModule);
    // The search moves outward from this activity: later activities of its subject, then later
    // subjects of its grade, then earlier ones, then later grades, then the whole course, and last
    // plain course order.
    if (!activity)
        return nullptr;
    LmsModuleElement* parent = activity->getParentModule();
    LmsModuleElement* grandparent = parent ? parent->getParentModule() : nullptr;
    DASSERT(parent && grandparent, "activity outside a grade");
    if (!parent || !grandparent)
        return nextSequentialActivity(activity);

    // A grandparent without a parent is the top of the tree, so parent is a grade.
    if (!grandparent->getParentModule()) {
        // Directly in a grade: only the later grades are searched.
        const int gradeIndex = grandparent->getElementList().indexOf(parent);
        DASSERT(gradeIndex != -1, nullptr);
        if (LmsActivityElement* found = findRecommendedActivityInRoot(grandparent, gradeIndex + 1,
                                                                      childCount(grandparent)))
            return found;
        return nextSequentialActivity(activity);
    }

    LmsModuleElement* subjectModule = parent;
    LmsModuleElement* gradeModule = grandparent;
    LmsModuleElement* rootModule = grandparent->getParentModule();

    const int activityIndex = subjectModule->getElementList().indexOf(activity);
    DASSERT(activityIndex != -1, nullptr);
    if (LmsActivityElement* found = findRecommendedActivityInSubject(subjectModule, activityIndex + 1,
                                                                     childCount(subjectModule)))
        return found;

    const int subjectIndex = gradeModule->getElementList().indexOf(subjectModule);
    DASSERT(subjectIndex != -1, nullptr);
    LmsActivityElement* test = nullptr;
    // A test found in a later subject is held back. With subjects S1, S2, S3, after an activity in
    // S2 whose next open activity in S3 is a test, an open activity left in S1 is returned first,
    // and the test only when S1 has none.
    if (LmsActivityElement* found = findRecommendedActivityInGrade(gradeModule, subjectIndex + 1,
                                                                   childCount(gradeModule))) {
        if (found->getActivityType() != LmsActivityElement::ActivityTypeTest)
            return found;
        test = found;
    }
    // An open activity of an earlier subject comes before a test.
    if (LmsActivityElement* found = findRecommendedActivityInGrade(gradeModule, 0, subjectIndex))
        return found;
    if (test)
        return test;

    const int gradeIndex = rootModule->getElementList().indexOf(gradeModule);
    DASSERT(gradeIndex != -1, nullptr);
    if (LmsActivityElement* found = findRecommendedActivityInRoot(rootModule, gradeIndex + 1, childCount(rootModule)))
        return found;

    DLOG(WarnLevel, kModule, "resorting to global search for next activity.  something went wrong?");
    // This searches the whole course from its start, this grade included.
    if (LmsActivityElement* found = findRecommendedActivityInRoot(rootModule, 0, childCount(rootModule)))
        return found;
    return nextSequentialActivity(activity);
}

// Course order whatever the states, wrapping round after the last activity.
LmsActivityElement* FrameworkModel::nextSequentialActivity(LmsActivityElement* activity)
{
    DLOG(InfoLevel, kModule, "finished all content!");
    if (!mp_lmsCourse)
        return nullptr;
    QList<LmsActivityElement*> activities;
    mp_lmsCourse->findElementsByType(activities);
    // The order is that of findElementsByType. With activities A, B, C, the one after A is B, and
    // the one after C wraps round to A.
    const int index = activities.indexOf(activity);
    DASSERT(index != -1, "activity not in the course");
    if (index == -1)
        return nullptr;
    if (index + 1 == activities.size()) {
        DLOG(InfoLevel, kModule, "going back to the first activity");
        return activities.first();
    }
    DLOG(InfoLevel, kModule, "going to the next sequential activity");
    return activities.at(index + 1);
}

int FrameworkModel::getCompletedActivityCount(const LmsModuleElement* module) const
{
    int count = 0;
    if (!module)
        return count;
    // Completed activities are counted at any depth; modules never count, whatever their state.
    for (LmsElement* child : module->getElementList()) {
        if (const LmsModuleElement* sub = dynamic_cast<const LmsModuleElement*>(child))
            count += getCompletedActivityCount(sub);
        else if (child && child->getElementType() == LmsElement::ElementTypeActivity
                 && getElementState(child) == ElementState::COMPLETED)
            ++count;
    }
    return count;
}

int FrameworkModel::saveCurrentRating(bool practice)
{
    DASSERT(mp_session, "no user is logged in");
    if (!mp_session)
        return RC_DB_ERROR;
    StatisticsEngine* statistics = FrameworkManager::getInstance()->getStatisticsEngine();
    DASSERT(statistics, nullptr);
    if (!statistics)
        return RC_DB_ERROR;
    // The rating comes from the manager's statistics engine and is saved for the logged-in user
    // together with the practice flag.
    return mp_database->saveRating(userId(), statistics->getSkillRating(), practice);
}

} // namespace didevevu
