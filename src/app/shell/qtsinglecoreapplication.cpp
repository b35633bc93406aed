/*
 * Gives a QCoreApplication the single-instance exchange: the constructor creates a QtLocalPeer
 * parented to the application and re-emits its text messageReceived, and isRunning, id and
 * sendMessage delegate to that peer. The constructor without an id passes an empty one.
 */
#include "qtsinglecoreapplication.h"

#include "qtlocalpeer.h"

QtSingleCoreApplication::QtSingleCoreApplication(int& argc, char** argv)
    : QtSingleCoreApplication(QString(), argc, argv)
{
}

QtSingleCoreApplication::QtSingleCoreApplication(const QString& id, int& argc, char** argv)
    : QCoreApplication(argc, argv)
{
    mp_peer = new QtLocalPeer(this, id);
    connect(mp_peer, QOverload<const QString&>::of(&QtLocalPeer::messageReceived), this,
            &QtSingleCoreApplication::messageReceived);
}

bool QtSingleCoreApplication::isRunning()
{
    return mp_peer->isClient();
}

QString QtSingleCoreApplication::id() const
{
    return mp_peer->applicationId();
}

bool QtSingleCoreApplication::sendMessage(const QString& message, int timeout)
{
    return mp_peer->sendMessage(message, timeout);
}
