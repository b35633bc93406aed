#ifndef QMLFACADECOURSEITEM_H
#define QMLFACADECOURSEITEM_H

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>

class LmsElement;
class QmlFacadeQuestionContext;

// One course element as QML sees it: name, type, the page of the activity,
// its learning state (read and written through the framework model) and its
// question context. Items mirror the course tree and live as long as the
// process; destroying one is a programming error.
class QmlFacadeCourseItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlFacadeCourseItem* parent READ parentItem CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString fsPath READ fsPath CONSTANT)
    Q_PROPERTY(QQmlListProperty<QmlFacadeCourseItem> children READ children CONSTANT)
    Q_PROPERTY(int childCount READ childCount CONSTANT)
    Q_PROPERTY(Type type READ type CONSTANT)
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY stateChanged)
    Q_PROPERTY(QmlFacadeQuestionContext* questionContext READ questionContext CONSTANT)

public:
    enum Type {
        UnknownType = 0,
        Module = 1,
        Learning = 2,
        Exercise = 3,
        Test = 4,
        Practice = 5,
        EndOfCourse = 6
    };
    Q_ENUM(Type)

    // The numbers of ElementState::state_e.
    enum State {
        None = 0,
        Locked = 1,
        Unlocked = 2,
        Aborted = 3,
        Completed = 4,
        Invalid = 5
    };
    Q_ENUM(State)

    // Appends itself to parent's children.
    QmlFacadeCourseItem(LmsElement* element, QmlFacadeCourseItem* parent);
    ~QmlFacadeCourseItem() override;

    QmlFacadeCourseItem* parentItem() const { return mp_parentItem; }
    QString name() const;
    QString description() const { return QString(); }
    QString fsPath() const { return m_fsPath; }
    QQmlListProperty<QmlFacadeCourseItem> children();
    int childCount() const { return m_childItems.size(); }
    Type type() const { return m_type; }
    State state() const;
    void setState(State state);
    bool isCurrent() const;
    QmlFacadeQuestionContext* questionContext() const { return mp_questionContext; }

    LmsElement* element() const { return mp_element; }
    QmlFacadeCourseItem* child(int row) const;
    const QList<QmlFacadeCourseItem*>& childItems() const { return m_childItems; }
    int row() const;
    void appendChild(QmlFacadeCourseItem* item);
    void removeChild(QmlFacadeCourseItem* item);

signals:
    void stateChanged();

private:
    static int childrenCount(QQmlListProperty<QmlFacadeCourseItem>* list);
    static QmlFacadeCourseItem* childAt(QQmlListProperty<QmlFacadeCourseItem>* list, int index);

    QmlFacadeCourseItem* mp_parentItem;
    QList<QmlFacadeCourseItem*> m_childItems;
    LmsElement* mp_element;
    QString m_fsPath;
    Type m_type = UnknownType;
    QmlFacadeQuestionContext* mp_questionContext = nullptr;
};

#endif // QMLFACADECOURSEITEM_H
