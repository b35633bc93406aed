#ifndef QMLFACADECOURSE_H
#define QMLFACADECOURSE_H

#include "elementstate.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QVector>

class LmsElement;
class QmlFacadeCourseItem;
class QmlFacadeCourseModel;

// The course as QML sees it: after each login a tree of course items over
// the framework model's course, the current module and activity, moves
// between activities, unlocking, resetting, and a few summary values for
// the course page. A process-wide singleton; main thread only.
class QmlFacadeCourse : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlFacadeCourseModel* model READ model NOTIFY modelChanged)
    Q_PROPERTY(QmlFacadeCourseItem* rootItem READ rootItem NOTIFY rootItemChanged)
    Q_PROPERTY(QmlFacadeCourseItem* currentModule READ currentModule NOTIFY currentModuleChanged)
    Q_PROPERTY(QmlFacadeCourseItem* currentActivity READ currentActivity NOTIFY currentActivityChanged)
    Q_PROPERTY(bool isInitialActivity READ isInitialActivity NOTIFY isInitialActivityChanged)
    Q_PROPERTY(bool isNewModule READ isNewModule NOTIFY isNewModuleChanged)
    Q_PROPERTY(int moduleCompletionPercentage READ moduleCompletionPercentage
                   NOTIFY moduleCompletionPercentageChanged)
    Q_PROPERTY(int lockedGradeCount READ lockedGradeCount NOTIFY modelChanged)

public:
    // State and current flag of every item of the tree, in pre-order.
    using Snapshot = QVector<QPair<int, bool>>;

    static QmlFacadeCourse* instance();

    // Builds a new item tree and model over the framework model's course;
    // called after every login.
    void initialize();
    void updateState();
    int lockedGradeCount() const;

    QmlFacadeCourseModel* model() const { return mp_model; }
    QmlFacadeCourseItem* rootItem() const { return mp_rootItem; }
    QmlFacadeCourseItem* currentModule() const { return mp_currentModule; }
    QmlFacadeCourseItem* currentActivity() const { return mp_currentActivity; }
    bool isInitialActivity() const { return m_isInitialActivity; }
    bool isNewModule() const { return m_isNewModule; }
    int moduleCompletionPercentage() const { return m_moduleCompletionPercentage; }

    // The item of a course element of the current tree; null for an element
    // outside it.
    QmlFacadeCourseItem* itemOf(LmsElement* element) const;

    Snapshot snapshot() const;
    // Emits stateChanged and the model's dataChanged for every item whose
    // state or current flag differs from before (signalled: one that has
    // already emitted its own stateChanged).
    void notifyChanges(const Snapshot& before, QmlFacadeCourseItem* signalled = nullptr);

    Q_INVOKABLE void setCurrentActivity(QmlFacadeCourseItem* activity);
    Q_INVOKABLE void nextActivity();
    Q_INVOKABLE void previousActivity();
    Q_INVOKABLE void unlockNextGrade();
    Q_INVOKABLE void unlockAllContent();
    Q_INVOKABLE void resetAllState();

signals:
    void modelChanged();
    void rootItemChanged();
    void currentModuleChanged();
    void currentActivityChanged();
    void isInitialActivityChanged();
    void isNewModuleChanged();
    void moduleCompletionPercentageChanged();

private:
    QmlFacadeCourse() = default;

    bool hasUser() const;
    int moveTo(QmlFacadeCourseItem* activity);
    int unlockFirstLockedGrade();
    bool setEveryState(ElementState::state_e state);
    void followFrameworkModel();

    QmlFacadeCourseModel* mp_model = nullptr;
    QmlFacadeCourseItem* mp_rootItem = nullptr;
    QmlFacadeCourseItem* mp_currentModule = nullptr;
    QmlFacadeCourseItem* mp_currentActivity = nullptr;
    bool m_isInitialActivity = false;
    bool m_isNewModule = false;
    int m_moduleCompletionPercentage = 0;
    // The trees and models of earlier logins: pages may still hold them.
    QList<QObject*> m_earlierTrees;
    // Every item of the current tree, root first, in pre-order.
    QList<QmlFacadeCourseItem*> m_items;
};

#endif // QMLFACADECOURSE_H
