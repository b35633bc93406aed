/*
 * Test helpers for the cloud client: fixed credentials and ids, builders for scripted reply
 * objects, a driver for the scripted server process, the real records layer set up in a temporary
 * folder, and lookups in the recorded log. A test scripts replies per path through
 * CloudServer::script, lets the client send its requests, then reads what arrived back through
 * requests(), paths() or count(). Records::setUp must have succeeded before db(), user() or any
 * writer is used, because they all go through the FrameworkManager singleton it initializes. The
 * log helpers read the LogRecorder singleton that setUp creates, so they share one log for the
 * whole process.
 */
#ifndef WEBTESTSUPPORT_H
#define WEBTESTSUPPORT_H

#include "cloudprotocol.h"
#include "database.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmscourse.h"
#include "lmsmoduleelement.h"
#include "logrecorder.h"
#include "usersession.h"
#include "web.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

namespace WebTest {

// Secrets that no log line may ever hold.
inline QString password() { return QStringLiteral("Pa\"ss w\u00f6rd\\42"); }
inline QString cookieValue() { return QStringLiteral("CookieValue4711"); }
inline QString email() { return QStringLiteral("ann@example.org"); }
inline QString classId() { return QStringLiteral("5f0c3a9e2b7d4e1a8c6f0b12"); }

// One scripted reply of the test server.
inline QJsonObject reply(int status, const QByteArray& body = QByteArray(), const QJsonArray& headers = QJsonArray())
{
    // The body is stored as base64 so that any bytes survive JSON; headers are a list of [name,
    // value] pairs, as loginReply shows.
    return QJsonObject{{"status", status}, {"body", QString::fromLatin1(body.toBase64())}, {"headers", headers}};
}

// The object is taken by value, so the caller's reply is left unchanged.
inline QJsonObject withField(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// The default id holds a space and a non-ASCII letter. The cookie carries cookieValue, so
// leakedSecrets catches any log line that prints it.
inline QJsonObject loginReply(const QString& id = QStringLiteral("stu-42 \u00e9"))
{
    const QByteArray body = QJsonDocument(QJsonObject{{"id", id}, {"role", "student"}}).toJson();
    return reply(200, body,
                 QJsonArray{QJsonArray{"Set-Cookie", QStringLiteral("session=%1; Path=/; HttpOnly").arg(cookieValue())}});
}

struct Request
{
    QString method;
    QString path;
    QString cookie;
    QString contentType;
    QByteArray body;
};

// The scripted server (tests/app/cloud/cloudserver.py) in its own process.
class CloudServer
{
public:
    CloudServer() = default;
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;
    ~CloudServer() { stop(); }

    // Port 0 lets the server choose a free port, which it reports in the first line it writes.
    // Start fails if python3 or the script path is missing, if that line never comes, or if it
    // carries no positive port. Any tls arguments follow --tls.
    bool start(const QStringList& tls = QStringList())
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const QString script = QString::fromLocal8Bit(qgetenv("ARVOLIN_CLOUD_SERVER"));
        if (python.isEmpty() || script.isEmpty()) {
            m_failure = QStringLiteral("python3 or ARVOLIN_CLOUD_SERVER missing");
            return false;
        }
        QStringList arguments{script, QStringLiteral("--port"), QStringLiteral("0")};
        if (!tls.isEmpty())
            arguments << QStringLiteral("--tls") << tls;
        m_process.start(python, arguments);
        QJsonObject first;
        if (!readAnswer(first))
            return false;
        m_port = first.value("port").toInt();
        return m_port > 0;
    }

    // Kills the process rather than asking it to stop, and waits up to 5 s for it.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    int port() const { return m_port; }
    // The default path /base/path makes the client keep a base path in front of its API paths.
    QUrl url(const QString& scheme = QStringLiteral("http"), const QString& path = QStringLiteral("/base/path")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
    }

    // Why the server failed, with its output.
    QString failure() const { return m_failure; }

    // The replies are used in order for requests to the path. The fallback is sent as "default"
    // only when it is not empty; with an empty list, every request to the path gets the fallback.
    bool script(const QString& path, const QJsonArray& replies, const QJsonObject& fallback = QJsonObject())
    {
        QJsonObject command{{"cmd", "script"}, {"path", path}, {"replies", replies}};
        if (!fallback.isEmpty())
            command.insert("default", fallback);
        QJsonObject answer;
        return exchange(command, answer);
    }

    // The body is decoded from base64 back to raw bytes. If the exchange fails, the list is empty.
    QList<Request> requests()
    {
        QList<Request> list;
        QJsonObject answer;
        if (!exchange(QJsonObject{{"cmd", "requests"}}, answer))
            return list;
        for (const QJsonValue& value : answer.value("requests").toArray()) {
            const QJsonObject o = value.toObject();
            list.append(Request{o.value("method").toString(), o.value("path").toString(), o.value("cookie").toString(),
                                o.value("contentType").toString(),
                                QByteArray::fromBase64(o.value("body").toString().toLatin1())});
        }
        return list;
    }

    int count()
    {
        QJsonObject answer;
        // Gives -1 if the exchange fails.
        return exchange(QJsonObject{{"cmd", "count"}}, answer) ? answer.value("count").toInt() : -1;
    }

    QStringList paths()
    {
        QStringList list;
        for (const Request& request : requests())
            list << request.method + QLatin1Char(' ') + request.path;
        return list;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    // One command is written per line as compact JSON. The result holds only if a line comes back
    // and its "ok" field is true.
    bool exchange(const QJsonObject& command, QJsonObject& answer)
    {
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return readAnswer(answer) && answer.value("ok").toBool();
    }

    // Waits up to 20 s for each chunk until a whole line is there. If the process has died or
    // stays silent, it is killed and its stderr saved in m_failure.
    bool readAnswer(QJsonObject& answer)
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(20000)) {
                if (m_process.state() != QProcess::NotRunning)
                    m_process.kill();
                m_process.waitForFinished(5000);
                m_failure = QStringLiteral("the test server stopped:\n") + QString::fromUtf8(m_process.readAllStandardError());
                return false;
            }
        }
        answer = QJsonDocument::fromJson(m_process.readLine()).object();
        return true;
    }

    QProcess m_process;
    int m_port = 0;
    QString m_failure;
};

// The real records layer in a temporary data folder: the fixture course
// loaded, the built-in user logged in, journaling on.
class Records
{
public:
    static bool setUp(QTemporaryDir& dir) { return setUp(dir.path()); }

    // Another process set up in the same folder shares the records file.
    static bool setUp(const QString& root)
    {
        const QDir dir(root);
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        qputenv("HOME", dir.filePath("home").toLocal8Bit());
        QDir().mkpath(dir.filePath("data"));
        QDir().mkpath(dir.filePath("home"));
        didevevu::FrameworkManager* manager = didevevu::FrameworkManager::getInstance();
        if (manager->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.5.543-2")) != RC_OK)
            return false;
        TestSupport::LogRecorder::instance();
        Debugging::setLoggingLevel(QsLogging::TraceLevel);
        LmsCourse* course = new LmsCourse(QStringLiteral("Course"));
        const QString coursePath = QString::fromLocal8Bit(qgetenv("ARVOLIN_TEST_FIXTURES")) + "/framework/course";
        // The course comes from the fixture folder named by ARVOLIN_TEST_FIXTURES, and must load
        // with at least one element.
        if (course->load(coursePath, false) != LmsCourse::LoadSuccess || course->getElementList().isEmpty())
            return false;
        // Every element gets its ElementState before the course is handed to the manager.
        attach(course);
        manager->loadCourse(course, 0);
        if (manager->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr) != RC_OK)
            return false;
        // With journaling on, each records write also adds a journal entry for upload.
        db()->m_journaling = true;
        return true;
    }

    static didevevu::Database* db() { return didevevu::FrameworkManager::getInstance()->getDatabase(); }
    static int user() { return didevevu::FrameworkManager::getInstance()->getModel()->getUserSession()->getUserInfo()->id(); }

    // Runs SQL on the records connection and returns the SQLite result code.
    static int exec(const char* sql) { return sqlite3_exec(db()->getDb(), sql, nullptr, nullptr, nullptr); }

    // One entry of every kind, through the records writers.
    static void writeOneOfEach()
    {
        db()->saveAnswer(user(), didevevu::Database::QuestionVariant(QStringLiteral("grade1/clap"), QStringLiteral("sync")), 0.666);
        db()->saveMark(user(), QStringLiteral("grade1/clap"), 0.85, 12);
        db()->saveRating(user(), 1234, true);
        db()->saveElementState(user(), QStringLiteral("grade1/clap"), ElementState::COMPLETED);
        db()->setSelectedElement(user(), QStringLiteral("grade1/clap"));
    }

    static void writeMarks(int count)
    {
        // The paths are grade1/m0, grade1/m1 and so on, which the tests look for in request
        // bodies.
        for (int i = 0; i < count; ++i)
            db()->saveMark(user(), QStringLiteral("grade1/m%1").arg(i), 0.5, i);
    }

    // Holds only the current user's entries, as returned by getJournalEntries.
    static QList<didevevu::Database::JournalEntry> journal()
    {
        QList<didevevu::Database::JournalEntry> entries;
        db()->getJournalEntries(user(), entries);
        return entries;
    }

    static QList<int> journalIds()
    {
        QList<int> ids;
        for (const didevevu::Database::JournalEntry& entry : journal())
            ids << entry.id;
        return ids;
    }

    // Deletes every row, whatever its user.
    static void clearJournal() { exec("DELETE FROM journal"); }

private:
    // Walks module elements recursively so that nested children get an ElementState too.
    static void attach(LmsElement* element)
    {
        new ElementState(element);
        if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
            for (LmsElement* child : module->getElementList())
                attach(child);
        }
    }
};

// Log lines since the last clear that contain the text.
inline QStringList logged(const QString& text)
{
    return TestSupport::LogRecorder::instance().linesContaining(text);
}

// Every log line so far holding a secret (the password, the cookie value).
inline QStringList leakedSecrets()
{
    QStringList leaks;
    for (const QString& line : TestSupport::LogRecorder::instance().lines()) {
        if (line.contains(password()) || line.contains(cookieValue()) || line.contains(QStringLiteral("w\\u00f6rd"))
            || line.contains(QStringLiteral("Pa\\\"ss")))
            leaks << line;
    }
    return leaks;
}

} // namespace WebTest

#endif // WEBTESTSUPPORT_H
