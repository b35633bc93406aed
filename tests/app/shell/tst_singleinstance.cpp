/*
 * Tests the channel between two processes of one user: QtLocalPeer's socket and lock-file names, a
 * first instance receiving messages from later starts, the framing of raw messages, clients that
 * stall or announce false lengths, a socket file left by a killed process, and lock files that are
 * symbolic links or belong to another user. Each test gets a fresh short directory under /tmp, set
 * as TMPDIR both in this process and in every child. Most tests start the singleinstancehelper
 * executable in "serve" or "send" mode, and Helper collects its output lines such as "first",
 * "second", "ack" and "message:…". On the wire, a message is a 4-byte big-endian length followed
 * by the bytes, and a served instance answers "ack".
 */
#include "qtlocalpeer.h"
#include "qtlockedfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// The application id from which the socket name and the lock-file name are derived.
const char kId[] = "Vandrel Vol.1";

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/singleinstancehelper");
}

// Prefixes message with the announced length in big-endian order: "raw" becomes 00 00 00 03 'r'
// 'a' 'w'. An announced length that differs from the real size builds a malformed frame.
QByteArray frame(const QByteArray& message, quint32 announced)
{
    uchar length[4];
    qToBigEndian<quint32>(announced, length);
    return QByteArray(reinterpret_cast<const char*>(length), 4) + message;
}

QByteArray frame(const QByteArray& message)
{
    return frame(message, quint32(message.size()));
}

// A helper process whose output lines are collected.
class Helper
{
public:
    explicit Helper(const QProcessEnvironment& env) { m_process.setProcessEnvironment(env); }
    // A helper still running at scope end is killed, so a failed test leaves no process holding
    // the socket.
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments) { m_process.start(helperPath(), arguments); }

    // Waits for an output line; true when it arrived.
    bool waitForLine(const QString& line, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        // Reads the output again each round. On timeout, or once the process has ended, one last
        // read catches lines written just before exit.
        while (!lines().contains(line)) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return lines().contains(line);
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    QStringList lines()
    {
        // readAllStandardOutput consumes what it returns, so output accumulates in m_output and
        // the whole buffer is split each time. Skipping empty parts keeps a trailing newline from
        // adding an empty entry.
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split('\n', Qt::SkipEmptyParts);
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

// The exchange between two processes of one user, and the clients and files
// that must not stop a start or hold up the running instance.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void names();
    void handOver();
    void rawMessages_data();
    void rawMessages();
    void misbehavingClientsDelayNothing_data();
    void misbehavingClientsDelayNothing();
    void staleSocketIsReplaced();
    void untrustedLockFileOrSocket_data();
    void untrustedLockFileOrSocket();
    void lockedFileRules();

private:
    QProcessEnvironment environment() const;
    QString tempPath(const QString& suffix) const;
    bool sendRaw(const QByteArray& bytes, QByteArray* reply);

    QScopedPointer<QTemporaryDir> m_temp;
    QString m_socketName;
};

// Runs before each test. TMPDIR is set before the peer is built, so the socket name and paths
// computed here match those the helpers compute under the same TMPDIR.
void TestSingleInstance::init()
{
    // Socket paths are short: a temporary directory of our own under /tmp.
    m_temp.reset(new QTemporaryDir(QStringLiteral("/tmp/si-XXXXXX")));
    QVERIFY(m_temp->isValid());
    qputenv("TMPDIR", m_temp->path().toUtf8());
    QtLocalPeer peer(nullptr, QString::fromLatin1(kId));
    m_socketName = peer.socketName();
}

QProcessEnvironment TestSingleInstance::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_temp->path());
    return env;
}

QString TestSingleInstance::tempPath(const QString& suffix) const
{
    return m_temp->path() + QLatin1Char('/') + m_socketName + suffix;
}

// Returns false only when connecting fails. Otherwise it waits until at least the 3 bytes of "ack"
// arrive, or until a 3 s wait brings nothing, and hands back whatever was read, which may be
// empty.
bool TestSingleInstance::sendRaw(const QByteArray& bytes, QByteArray* reply)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(3000))
        return false;
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    while (socket.bytesAvailable() < 3 && socket.waitForReadyRead(3000)) {
    }
    *reply = socket.readAll();
    return true;
}

void TestSingleInstance::names()
{
    QtLocalPeer peer(nullptr, QString::fromLatin1(kId));
    const QByteArray id(kId);
    // The expected name is a fixed prefix, then the id's qChecksum in hex, then the user id in
    // hex, so two users never share a name.
    const QString expected = QStringLiteral("qtsingleapp-Vandre-") +
                             QString::number(qChecksum(id.constData(), uint(id.size())), 16) + QLatin1Char('-') +
                             QString::number(::getuid(), 16);
    QCOMPARE(peer.socketName(), expected);
    // The lock file lives in QDir::tempPath(), which here is the TMPDIR set in init.
    QCOMPARE(peer.lockFileName(), QDir(QDir::tempPath()).absolutePath() + '/' + expected + "-lockfile");
}

void TestSingleInstance::handOver()
{
    Helper first(environment());
    first.start({"serve", kId});
    QVERIFY(first.waitForLine("first"));

    Helper second(environment());
    second.start({"serve", kId});
    QVERIFY(second.process().waitForFinished(10000));
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.lines(), QStringList({"second"}));
    QVERIFY(first.waitForLine("message:Do I exist?"));

    Helper sender(environment());
    sender.start({"send", kId, QString::fromUtf8("h\u00e9llo w\u00f6rld"), "5000"});
    QVERIFY(sender.waitForLine("ack"));
    QVERIFY(first.waitForLine(QString::fromUtf8("message:h\u00e9llo w\u00f6rld")));

    Helper quitter(environment());
    quitter.start({"send", kId, "quit", "5000"});
    QVERIFY(quitter.waitForLine("ack"));
    QVERIFY(first.process().waitForFinished(5000));
    QCOMPARE(first.process().exitCode(), 0);
}

void TestSingleInstance::rawMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("plain") << frame("raw") << "message:raw";
    // The delivered text stops at the first zero byte, so "ab\0cd" arrives as "ab".
    QTest::newRow("zero byte ends it") << frame(QByteArray("ab\0cd", 5)) << "message:ab";
    QTest::newRow("empty") << frame(QByteArray()) << "message:";
}

void TestSingleInstance::rawMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, delivered);
    Helper first(environment());
    first.start({"serve", kId});
    QVERIFY(first.waitForLine("first"));
    QByteArray reply;
    QVERIFY(sendRaw(bytes, &reply));
    QCOMPARE(reply, QByteArray("ack"));
    QVERIFY(first.waitForLine(delivered));
}

void TestSingleInstance::misbehavingClientsDelayNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closes");
    // Two bytes are fewer than the 4-byte length header.
    QTest::newRow("two bytes, then closes") << QByteArray("\0\0", 2) << true;
    QTest::newRow("announces 0x7fffffff") << frame("abc", 0x7fffffff) << false;
    QTest::newRow("announces more than it sends, stalls") << frame("abc", 10) << false;
    QTest::newRow("connects and says nothing") << QByteArray() << false;
}

void TestSingleInstance::misbehavingClientsDelayNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);
    Helper first(environment());
    first.start({"serve", kId});
    QVERIFY(first.waitForLine("first"));

    QLocalSocket bad;
    bad.connectToServer(m_socketName);
    QVERIFY(bad.waitForConnected(3000));
    bad.write(bytes);
    bad.waitForBytesWritten(3000);
    if (closes)
        bad.disconnectFromServer();

    // A proper message right behind it is answered although the bad client
    // is still connected (its deadline is 2 s; this waits 1.5 s at most).
    QByteArray reply;
    QVERIFY(sendRaw(frame("after"), &reply));
    QCOMPARE(reply, QByteArray("ack"));
    QVERIFY(first.waitForLine("message:after", 1500));
    // The payload "abc" from a malformed frame is never delivered.
    QVERIFY(!first.lines().join('\n').contains("abc"));

    // And the bad one is dropped without an acknowledgement.
    if (!closes) {
        // The server drops the bad client by itself; the 10 s wait is well past its deadline.
        QTRY_VERIFY_WITH_TIMEOUT(bad.state() == QLocalSocket::UnconnectedState, 10000);
        QVERIFY(!bad.readAll().contains("ack"));
    }
}

// SIGKILL leaves the socket file behind, which the check below confirms. A new start must still
// become "first" and receive messages.
void TestSingleInstance::staleSocketIsReplaced()
{
    {
        Helper crashed(environment());
        crashed.start({"serve", kId});
        QVERIFY(crashed.waitForLine("first"));
        ::kill(pid_t(crashed.process().processId()), SIGKILL);
        QVERIFY(crashed.process().waitForFinished(5000));
    }
    QVERIFY(QFile::exists(tempPath(QString())));

    Helper first(environment());
    first.start({"serve", kId});
    QVERIFY(first.waitForLine("first"));
    Helper sender(environment());
    sender.start({"send", kId, "again", "5000"});
    QVERIFY(sender.waitForLine("ack"));
    QVERIFY(first.waitForLine("message:again"));
}

void TestSingleInstance::untrustedLockFileOrSocket_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link as lock file") << "symlink";
    QTest::newRow("another user's lock file and socket") << "foreign";
}

// A lock file that is a symbolic link, or one owned by another user next to a socket that answers
// "ack" to everything, must not send a new start away. The start must print "first", warn from
// QtLockedFile::open() on stderr, and leave the link's target unchanged.
void TestSingleInstance::untrustedLockFileOrSocket()
{
    QFETCH(QString, kind);
    const QString lockPath = tempPath("-lockfile");
    const QString target = m_temp->path() + "/precious";
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QLocalServer impostor;
    // Clears the lock path so that the link or the foreign file can be created there.
    QFile::remove(lockPath);
    if (kind == "symlink") {
        QVERIFY(QFile::link(target, lockPath));
    } else {
        if (::getuid() != 0)
            QSKIP("making another user's files needs root");
        {
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Someone else holds the name and answers "ack" to everything.
        QVERIFY(impostor.listen(m_socketName));
        connect(&impostor, &QLocalServer::newConnection, &impostor, [&impostor]() {
            QLocalSocket* socket = impostor.nextPendingConnection();
            socket->write("ack");
            socket->flush();
        });
        // Both chown calls need root, which is why this row is skipped for other users.
        const uid_t nobody = 65534;
        QVERIFY(::chown(QFile::encodeName(lockPath).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(tempPath(QString())).constData(), nobody, nobody) == 0);
    }

    // Started without lock rather than sent away: it says "first".
    Helper started(environment());
    started.start({"serve", kId});
    QElapsedTimer spin;
    spin.start();
    // Polls with qWait instead of waitForLine because the impostor server lives in this process
    // and answers connections only while the event loop runs.
    while (started.process().state() != QProcess::NotRunning && !started.lines().contains("first") &&
           spin.elapsed() < 10000)
        QTest::qWait(20);
    QVERIFY2(started.lines().contains("first"), qPrintable(started.lines().join('|')));
    // The file was refused, not used.
    QVERIFY(started.process().readAllStandardError().contains("QtLockedFile::open(): "));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

// Locking fails before open, and Truncate is refused with a warning. A read lock can be raised to
// a write lock without blocking, and NoLock releases it.
void TestSingleInstance::lockedFileRules()
{
    QtLockedFile file(m_temp->path() + "/plain-lock");
    QVERIFY(!file.lock(QtLockedFile::WriteLock, false)); // not open
    QTest::ignoreMessage(QtWarningMsg, "QtLockedFile::open(): Truncate mode not allowed.");
    QVERIFY(!file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.lock(QtLockedFile::ReadLock, false));
    QCOMPARE(file.lockMode(), QtLockedFile::ReadLock);
    QVERIFY(file.lock(QtLockedFile::WriteLock, false));
    QCOMPARE(file.lockMode(), QtLockedFile::WriteLock);
    QVERIFY(file.lock(QtLockedFile::NoLock, false));
    QVERIFY(!file.isLocked());
}

QTEST_GUILESS_MAIN(TestSingleInstance)

#include "tst_singleinstance.moc"
