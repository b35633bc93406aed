#ifndef FRAMEWORKMODEL_H
#define FRAMEWORKMODEL_H

#include "database.h"
#include "elementstate.h"

#include <QList>
#include <QPair>

#include <set>
#include <string>

class LmsActivityElement;
class LmsCourse;
class LmsElement;
class LmsModuleElement;

namespace didevevu {

class UserSession;

// The logged-in user's progress over the course tree: every element's
// learning state kept in step with the database, the unlocking of grades,
// subjects and activities as they are completed, and the activity to work on
// next. Main thread only.
class FrameworkModel
{
public:
    // One all-or-nothing step over the model: a savepoint in the database
    // plus the in-memory states and the current activity as they were when it
    // began. Units nest; the model's own operations open inner ones. Without
    // a successful finish() the destructor rolls the file and memory back.
    class StateUnit
    {
    public:
        explicit StateUnit(FrameworkModel* model);
        ~StateUnit();
        StateUnit(const StateUnit&) = delete;
        StateUnit& operator=(const StateUnit&) = delete;

        // False when the savepoint could not be started: nothing may be done in it.
        bool isOpen() const { return m_unit.isOpen(); }
        // Commits when rc is RC_OK; answers rc or the commit's failure.
        int finish(int rc);

    private:
        FrameworkModel* mp_model;
        Database::Unit m_unit;
        int m_mark;
        LmsActivityElement* mp_activity;
        LmsModuleElement* mp_module;
        int m_notificationMark;
        bool m_committed = false;
    };

    // Told of the model's changes; flags name what changed.
    class Observer
    {
    public:
        Observer(const char* name, unsigned flags);
        virtual ~Observer() = default;
        virtual void notify(FrameworkModel* model, unsigned flag) = 0;

        const char* getName() const { return m_name.c_str(); }
        const unsigned& getFlags() const { return m_flags; }

    private:
        std::string m_name;
        unsigned m_flags;
    };

    enum NotificationFlag : unsigned {
        CourseChanged = 1,
        UserSessionChanged = 2,
        CurrentModuleChanged = 4,
        CurrentActivityChanged = 8
    };

    // Created on first use with the framework manager's database.
    static FrameworkModel* getInstance();

    void initialize() {}
    void registerObserver(Observer* observer);
    void unregisterObserver(Observer* observer);
    // Calls every registered observer whose flags hold this flag. An observer
    // may unregister itself or another one from inside its notify.
    void notifyObservers(unsigned flag);

    void setCourse(LmsCourse* course, int unused = 0);
    LmsCourse* getCourse() const { return mp_lmsCourse; }

    // Restores the user's states, unlocks the first grade and picks the
    // current activity, all or nothing. Takes the session; on failure it is
    // deleted and the model is as it was. A null session ends the current
    // one (a logout); the user's stored progress stays.
    int setUserSession(UserSession* session);
    UserSession* getUserSession() const { return mp_session; }

    LmsActivityElement* getCurrentActivity();
    // A null activity only forgets the held one (a logout): the user's
    // stored selection stays for the next login.
    int setCurrentActivity(LmsActivityElement* activity);
    LmsModuleElement* getCurrentModule() const { return mp_module; }
    void setCurrentModule(LmsModuleElement* module);

    ElementState::state_e getElementState(LmsElement* element) const;
    // Stores the state and runs the completion cascade, all or nothing.
    int setElementState(LmsElement* element, ElementState::state_e state);
    int unlockGrade(LmsModuleElement* grade);
    LmsActivityElement* getNextActivity(LmsActivityElement* activity);
    int getCompletedActivityCount(const LmsModuleElement* module) const;
    int saveCurrentRating(bool practice);

private:
    explicit FrameworkModel(Database* db);

    ElementState* stateOf(LmsElement* element) const;
    bool isUnlocked(LmsElement* element) const;
    int userId() const;
    // Notifies at once, or when the outermost open unit has committed.
    void post(unsigned flag);
    void storeState(ElementState* state, ElementState::state_e value);

    int startSession();
    int syncModuleTree();
    int loadCurrentActivity(LmsActivityElement*& activity);
    int changeCurrentActivity(LmsActivityElement* activity);
    int changeState(LmsElement* element, ElementState::state_e state);
    int elementCompleted(LmsElement* element);
    int changeGradeToUnlocked(LmsModuleElement* grade);

    LmsActivityElement* findRecommendedActivityInSubject(LmsModuleElement* subject, int from, int to);
    LmsActivityElement* findRecommendedActivityInGrade(LmsModuleElement* grade, int from, int to);
    LmsActivityElement* findRecommendedActivityInRoot(LmsModuleElement* course, int from, int to);
    LmsActivityElement* nextSequentialActivity(LmsActivityElement* activity);

    LmsCourse* mp_lmsCourse = nullptr;
    UserSession* mp_session = nullptr;
    LmsModuleElement* mp_module = nullptr;
    LmsActivityElement* mp_activity = nullptr;
    Database* mp_database;

    // In-memory states changed inside open units, with their earlier values,
    // so that a rollback restores memory as well as the file.
    QList<QPair<ElementState*, ElementState::state_e>> m_undo;
    int m_unitDepth = 0;

    std::set<Observer*> m_observers;
    // Notifications of changes made inside open units.
    QList<unsigned> m_pendingNotifications;
};

} // namespace didevevu

#endif // FRAMEWORKMODEL_H
