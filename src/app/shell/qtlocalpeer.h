#ifndef QTLOCALPEER_H
#define QTLOCALPEER_H

#include "qtlockedfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One side of the single-instance exchange: the first process of a user
// holds the lock file and listens; a later one sends it a message.
class QtLocalPeer : public QObject
{
    Q_OBJECT

public:
    QtLocalPeer(QObject* parent, const QString& id);

    // True when another process holds the lock.
    bool isClient();

    // Each returns true when the running instance acknowledged the message.
    bool sendMessage(const QString& message, int timeout);
    bool sendMessage(const QByteArray& message, int timeout);
    bool sendMessage(const char* message, int timeout);

    QString applicationId() const { return m_id; }
    QString socketName() const { return m_socketName; }
    QString lockFileName() const { return m_lockFileName; }

    // Stops listening and releases the lock, so a new process can take over.
    void release();

    static const char* ack;
    // Longest message a receiver takes; longer announcements are dropped.
    static const quint32 kMaxMessageLength = 64 * 1024;
    // How long a connection may take to deliver its whole message.
    static const int kReceiveDeadlineMs = 2000;

signals:
    void messageReceived(const QString& message);
    void messageReceived(const QByteArray& message);
    void messageReceived(const char* message);

public slots:
    void receiveConnection();

private:
    void readFrom(QLocalSocket* socket);
    bool socketFileTrusted() const;

    QString m_id;
    QString m_socketName;
    QLocalServer* mp_server = nullptr;
    QtLockedFile m_lockFile;
    QString m_lockFileName;
};

#endif // QTLOCALPEER_H
