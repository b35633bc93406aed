/*
 * Builds a QApplication that owns a QtLocalPeer, created by initialize and parented to the
 * application, and forwards to it. isRunning, id, sendMessage and releaseInstance each call the
 * peer, and the peer's text messageReceived is re-emitted as the application's own signal.
 * setActivationWindow can also tie each received message to activateWindow, which brings the
 * stored view forward.
 */
#include "qtsingleapplication.h"

#include "qtlocalpeer.h"

#include <QQuickView>

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv)
{
    initialize(id);
}

QtSingleApplication::QtSingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    initialize(QString());
}

// The bool argument is unused; this constructor behaves like the one without an id.
QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool)
    : QApplication(argc, argv)
{
    initialize(QString());
}

void QtSingleApplication::initialize(const QString& id)
{
    mp_peer = new QtLocalPeer(this, id);
    connect(mp_peer, QOverload<const QString&>::of(&QtLocalPeer::messageReceived), this,
            &QtSingleApplication::messageReceived);
}

bool QtSingleApplication::isRunning()
{
    return mp_peer->isClient();
}

QString QtSingleApplication::id() const
{
    return mp_peer->applicationId();
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout)
{
    return mp_peer->sendMessage(message, timeout);
}

void QtSingleApplication::releaseInstance()
{
    mp_peer->release();
}

void QtSingleApplication::setActivationWindow(QQuickView* window, bool activateOnMessage)
{
    mp_activationWindow = window;
    const auto signal = QOverload<const QString&>::of(&QtLocalPeer::messageReceived);
    // UniqueConnection keeps repeated calls from connecting twice, which would activate the window
    // twice per message.
    if (activateOnMessage)
        connect(mp_peer, signal, this, &QtSingleApplication::activateWindow, Qt::UniqueConnection);
    else
        disconnect(mp_peer, signal, this, &QtSingleApplication::activateWindow);
}

void QtSingleApplication::activateWindow()
{
    // Without a window set, messages are only re-emitted.
    if (!mp_activationWindow)
        return;
    // Clears only the minimized bit, keeping states such as maximized or fullscreen.
    mp_activationWindow->setWindowStates(mp_activationWindow->windowStates() & ~Qt::WindowMinimized);
    mp_activationWindow->raise();
    mp_activationWindow->requestActivate();
}
