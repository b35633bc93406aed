/*
 * Declares QtSingleCoreApplication, the windowless counterpart of QtSingleApplication: isRunning,
 * id and sendMessage delegate to a QtLocalPeer, and received text arrives through messageReceived.
 */
#ifndef QTSINGLECOREAPPLICATION_H
#define QTSINGLECOREAPPLICATION_H

#include <QCoreApplication>
#include <QString>

class QtLocalPeer;

// The single-instance exchange for a program without windows.
class QtSingleCoreApplication : public QCoreApplication
{
    Q_OBJECT

public:
    QtSingleCoreApplication(int& argc, char** argv);
    QtSingleCoreApplication(const QString& id, int& argc, char** argv);

    bool isRunning();
    QString id() const;

public slots:
    bool sendMessage(const QString& message, int timeout = 5000);

signals:
    void messageReceived(const QString& message);

private:
    QtLocalPeer* mp_peer = nullptr;
};

#endif // QTSINGLECOREAPPLICATION_H
