#ifndef QTSINGLEAPPLICATION_H
#define QTSINGLEAPPLICATION_H

#include <QApplication>
#include <QString>

class QQuickView;
class QtLocalPeer;

// The application object of a program that runs once per user: a later
// start hands its message to the running one, whose window comes forward.
class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(const QString& id, int& argc, char** argv);
    QtSingleApplication(int& argc, char** argv);
    QtSingleApplication(int& argc, char** argv, bool);

    bool isRunning();
    QString id() const;

    void setActivationWindow(QQuickView* window, bool activateOnMessage = true);
    QQuickView* activationWindow() const { return mp_activationWindow; }

    // Stops listening and releases the lock before another instance starts.
    void releaseInstance();

public slots:
    bool sendMessage(const QString& message, int timeout = 5000);
    void activateWindow();

signals:
    void messageReceived(const QString& message);

private:
    void initialize(const QString& id);

    QtLocalPeer* mp_peer = nullptr;
    QQuickView* mp_activationWindow = nullptr;
};

#endif // QTSINGLEAPPLICATION_H
