#ifndef QMLGLOBALS_H
#define QMLGLOBALS_H

#include <QObject>

// The interaction lock: pages and the media and score proxies raise it while
// something plays, and QML disables its input while it is raised.
class QmlGlobals : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool interactionEnabled READ interactionEnabled NOTIFY interactionEnabledUpdated)

public:
    static QmlGlobals* getInstance();

    bool interactionEnabled() const { return m_depth == 0; }
    int depth() const { return m_depth; }

    Q_INVOKABLE void pushLock();
    // An extra pop never takes the depth below 0.
    Q_INVOKABLE void popLock();

signals:
    void interactionEnabledUpdated();

private:
    QmlGlobals() = default;

    int m_depth = 0;
};

#endif // QMLGLOBALS_H
