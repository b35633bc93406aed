#ifndef QMLFACADE_H
#define QMLFACADE_H

#include <QObject>

class QQmlContext;
class QQuickView;

// Where the system's objects become visible to QML: the registered types and
// the "runtime" object through which every page reaches the facades.
class QmlFacade : public QObject
{
    Q_OBJECT

public:
    // Once, at start-up, before any QML is loaded.
    static void initialize(QQuickView* view);

    static void registerTypes();
    // Installs "runtime" on the context; the map is the context's child.
    static void installRuntime(QQmlContext* context);

private:
    QmlFacade() = delete;
};

#endif // QMLFACADE_H
