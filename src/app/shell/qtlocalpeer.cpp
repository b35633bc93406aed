/*
 * Gives one process per user and identity a local server and a lock file, and lets later processes
 * hand it a message. The constructor derives the socket name from the identity's letters, a
 * checksum of the identity and the user id, and opens a lock file named after it. isClient takes
 * the lock without blocking; the holder listens, and everyone else is a client. sendMessage sends
 * a four-byte big-endian length and the bytes, then waits for "ack". receiveConnection and
 * readFrom read the length, then the body, reply with ack and emit messageReceived.
 */
#include "qtlocalpeer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

// Three bytes; sendMessage compares exactly three bytes of reply against it.
const char* QtLocalPeer::ack = "ack";

namespace {

// Per connection, kept on its socket: the announced length, and whether the
// message is in.
const char kExpectedProperty[] = "qtlocalpeer-expected";
// Kept as socket properties so the state survives between readyRead calls and dies with the
// socket.
const char kDoneProperty[] = "qtlocalpeer-done";

} // namespace

QtLocalPeer::QtLocalPeer(QObject* parent, const QString& id)
    : QObject(parent)
    , m_id(id)
{
    // An empty id falls back to the executable's path, with its file name as the prefix.
    QString prefix = id;
    if (id.isEmpty()) {
        m_id = QCoreApplication::applicationFilePath();
        prefix = m_id.section(QLatin1Char('/'), -1);
    }
    // Keeps at most six ASCII letters: "/usr/bin/arvolin" gives "arvoli".
    QString letters;
    for (const QChar c : prefix) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            letters += c;
    }
    letters.truncate(6);
    const QByteArray idBytes = m_id.toUtf8();
    // The checksum covers the whole id, so ids with the same letters still get different names.
    const quint16 crc = qChecksum(idBytes.constData(), uint(idBytes.size()));
    m_socketName = QStringLiteral("qtsingleapp-") + letters + QLatin1Char('-') + QString::number(crc, 16) +
                   QLatin1Char('-') + QString::number(::getuid(), 16);

    mp_server = new QLocalServer(this);
    // Only this user may connect to us.
    mp_server->setSocketOptions(QLocalServer::UserAccessOption);

    m_lockFileName = QDir(QDir::tempPath()).absolutePath() + QLatin1Char('/') + m_socketName +
                     QStringLiteral("-lockfile");
    m_lockFile.setFileName(m_lockFileName);
    // The file is only opened here; locking happens in isClient.
    m_lockFile.open(QIODevice::ReadWrite);
}

// A held lock means this process is the server. A failed non-blocking lock means another holder,
// so this is a client. Otherwise a stale socket file left after AddressInUseError is removed and
// listening retried; a failed listen only warns and still returns false.
bool QtLocalPeer::isClient()
{
    if (m_lockFile.isLocked())
        return false;
    if (!m_lockFile.lock(QtLockedFile::WriteLock, false))
        return true;

    bool listening = mp_server->listen(m_socketName);
    if (!listening && mp_server->serverError() == QAbstractSocket::AddressInUseError) {
        QFile::remove(QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + m_socketName);
        listening = mp_server->listen(m_socketName);
    }
    if (!listening)
        qWarning("QtSingleCoreApplication: listen on local socket failed, %s", qPrintable(mp_server->errorString()));
    // UniqueConnection keeps repeated calls from connecting the slot twice.
    connect(mp_server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection, Qt::UniqueConnection);
    return false;
}

// Once the lock is released, another process's isClient can take it and listen.
void QtLocalPeer::release()
{
    mp_server->close();
    if (m_lockFile.isOpen())
        m_lockFile.unlock();
}

// lstat judges a link itself rather than its target, so only a real socket owned by this uid
// passes.
bool QtLocalPeer::socketFileTrusted() const
{
    const QByteArray path =
        QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + m_socketName);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return true; // nothing there: the connection simply fails
    if (S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
        return true;
    qWarning("QtLocalPeer: %s is not a socket owned by this user; ignoring it", path.constData());
    return false;
}

bool QtLocalPeer::sendMessage(const QString& message, int timeout)
{
    return sendMessage(message.toUtf8(), timeout);
}

bool QtLocalPeer::sendMessage(const char* message, int timeout)
{
    return sendMessage(QByteArray(message), timeout);
}

// The server returns false. A client gets two connection tries of timeout / 2 each, with 250 ms
// between them; timeout 5000 gives 2500 ms per try.
bool QtLocalPeer::sendMessage(const QByteArray& message, int timeout)
{
    if (!isClient())
        return false;
    if (!socketFileTrusted())
        return false;

    QLocalSocket socket;
    bool connected = false;
    for (int attempt = 0; attempt < 2 && !connected; ++attempt) {
        socket.connectToServer(m_socketName);
        connected = socket.waitForConnected(timeout / 2);
        if (!connected && attempt == 0)
            QThread::msleep(250);
    }
    if (!connected)
        return false;

    uchar length[4];
    // A 5-byte message is announced as 00 00 00 05.
    qToBigEndian<quint32>(quint32(message.size()), length);
    socket.write(reinterpret_cast<const char*>(length), 4);
    socket.write(message);
    bool ok = socket.waitForBytesWritten(timeout);
    ok &= socket.waitForReadyRead(timeout);
    // Reading continues until three bytes are there or a wait fails.
    while (ok && socket.bytesAvailable() < 3 && socket.waitForReadyRead(timeout)) {
    }
    return ok && socket.read(3) == QByteArray(ack);
}

void QtLocalPeer::receiveConnection()
{
    // Drains every pending connection, not just one per signal.
    while (QLocalSocket* socket = mp_server->nextPendingConnection()) {
        // A client that stalls, closes early or announces too much is
        // dropped without holding up the main thread or later clients.
        QPointer<QLocalSocket> guard(socket);
        // The timer is a child of the socket, so it dies with it. The guard covers a socket
        // deleted earlier, and the done flag spares a finished one.
        QTimer::singleShot(kReceiveDeadlineMs, socket, [guard]() {
            if (guard && !guard->property(kDoneProperty).toBool()) {
                qWarning("QtLocalPeer: Message reception failed \"deadline passed\"");
                guard->abort();
                guard->deleteLater();
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::errorOccurred, socket,
                [socket](QLocalSocket::LocalSocketError error) {
                    if (error != QLocalSocket::PeerClosedError)
                        qWarning("QtLocalPeer: Message reception failed \"%s\"", qPrintable(socket->errorString()));
                    socket->deleteLater();
                });
        // Called once directly for data that arrived before the connection was made.
        readFrom(socket);
    }
}

void QtLocalPeer::readFrom(QLocalSocket* socket)
{
    QVariant expected = socket->property(kExpectedProperty);
    // No property yet means the length header is still unread.
    if (!expected.isValid()) {
        if (socket->bytesAvailable() < 4)
            return;
        uchar length[4];
        socket->read(reinterpret_cast<char*>(length), 4);
        const quint32 announced = qFromBigEndian<quint32>(length);
        // An oversized announcement is rejected before any body is buffered; disconnect(this)
        // stops further readFrom calls.
        if (announced > kMaxMessageLength) {
            qWarning("QtLocalPeer: Message reception failed \"message of %u bytes refused\"", announced);
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
        expected = announced;
        socket->setProperty(kExpectedProperty, expected);
    }
    const qint64 length = expected.toUInt();
    // Waits until the whole body is buffered.
    if (socket->bytesAvailable() < length)
        return;

    QByteArray bytes = socket->read(length);
    // The body is cut at its first NUL byte.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // After this, further data is ignored and the deadline timer no longer aborts.
    socket->disconnect(this);
    socket->setProperty(kDoneProperty, true);
    socket->write(ack, qstrlen(ack));
    // A local socket takes three bytes at once; the rest of the close
    // happens without us waiting for it.
    socket->flush();
    socket->disconnectFromServer();
    // Emitted only after the ack is written and the disconnect has begun.
    emit messageReceived(QString::fromUtf8(bytes));
}
