// The two logins: each scenario runs in a process of its own (one session per
// process), against the scripted cloud server.
#include "arvolin.h"

#include "assertrecorder.h"
#include "webtestsupport.h"

#include <QApplication>
#include <QTcpServer>
#include <QTimer>

using WebTest::CloudServer;

namespace {

// TestLogins::scenario sets this in each child's environment. main checks only whether it is set,
// to pick LoginScenarios instead of the dispatcher.
const char kScenarioVariable[] = "ARVOLIN_LOGIN_SCENARIO";

didevevu::Database* db()
{
    return didevevu::FrameworkManager::getInstance()->getDatabase();
}

// Every recorded log line holding text; callers use size() to count how often a message was
// logged.
QStringList lines(const QString& text)
{
    return TestSupport::LogRecorder::instance().linesContaining(text);
}

// Index of the first log line holding text, -1 when none does.
int lineIndex(const QString& text)
{
    const QStringList all = TestSupport::LogRecorder::instance().lines();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).contains(text))
            return i;
    return -1;
}

// Counts queued journal rows. The scenarios expect 0, meaning nothing the login wrote was queued.
int journalRows()
{
    didevevu::Database::Query q(db());
    q.exec("SELECT COUNT(*) AS n FROM journal");
    QString n;
    q.getValue(0, "n", n);
    return n.toInt();
}

// Returns an empty string when there is no session or no user info, so "nobody logged in" compares
// equal to QString().
QString sessionUser()
{
    didevevu::UserSession* session = didevevu::FrameworkManager::getInstance()->getModel()->getUserSession();
    return session && session->getUserInfo() ? session->getUserInfo()->name : QString();
}

} // namespace

// One process: the records with the fixture course, nobody logged in, the
// application object as the classroom edition sees it.
class LoginScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trimmedCredentialsCreateTheUser();
    void changedPasswordIsStored();
    void wrongCredentials();
    void offlineKnownStudent();
    void offlineUnknownStudent();
    void offlineEmptyEmailMatchesNobody();
    void offlineFirstOfTwoUsers();
    void emptyStudentId();
    void secondCallWhileWaiting();
    void defaultLogin();

private:
    void seedUser(const QString& name, const QString& password, const QString& email);
    void useServer(bool running);

    QTemporaryDir m_dir;
    CloudServer m_server;
    Arvolin* mp_arvolin = nullptr;
};

// Runs once in each child process, so every scenario starts with fresh records, nobody logged in,
// the fixture course loaded and the sku set to CLS.
void LoginScenarios::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before the framework initializes, so its data files are created under the temporary
    // directory rather than the user's.
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
    qputenv("HOME", m_dir.filePath("home").toLocal8Bit());
    didevevu::FrameworkManager* manager = didevevu::FrameworkManager::getInstance();
    QCOMPARE(manager->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.5.543-2")), int(RC_OK));
    // Touches the recorder before any scenario logs, so lines from the login calls are captured.
    TestSupport::LogRecorder::instance();
    Debugging::setLoggingLevel(QsLogging::TraceLevel);

    mp_arvolin = Arvolin::getInstance();
    mp_arvolin->sku = QStringLiteral("CLS");
    mp_arvolin->coursePath = qEnvironmentVariable("ARVOLIN_TEST_FIXTURES") + "/framework/course";
    LmsElement* course = mp_arvolin->initLms();
    QVERIFY(course);
    QCOMPARE(manager->loadCourse(static_cast<LmsCourse*>(course), 0), int(RC_OK));
    mp_arvolin->web.setClassId(WebTest::classId());
    // 3000 ms bounds each web request, including the refused-connection case in useServer(false).
    mp_arvolin->web.setTimeout(3000);
}

// Creates a local user, then stores the properties again through getUser and updateUser. A null
// email leaves no email property at all. The caller deletes the UserInfo that getUser allocates.
void LoginScenarios::seedUser(const QString& name, const QString& password, const QString& email)
{
    QMap<QString, QString> properties;
    if (!email.isNull())
        properties.insert(QStringLiteral("email"), email);
    const didevevu::UserInfo info(0, name, password, false, properties);
    QCOMPARE(didevevu::FrameworkManager::getInstance()->createUser(&info), int(RC_OK));
    didevevu::UserInfo* stored = nullptr;
    QCOMPARE(db()->getUser(name, &stored), int(RC_OK));
    stored->properties = properties;
    QCOMPARE(db()->updateUser(stored), int(RC_OK));
    delete stored;
}

// With true, the web client is pointed at the scripted server. With false, it is pointed at a
// local port that has just been freed, so every request fails to connect.
void LoginScenarios::useServer(bool running)
{
    if (running) {
        QVERIFY2(m_server.start(), qPrintable(m_server.failure()));
        mp_arvolin->web.setBaseUrl(m_server.url().toString());
    } else {
        // A port nobody listens on: the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        // Closing releases the port the system just handed out, and nothing listens on it any
        // more.
        closed.close();
        mp_arvolin->web.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/base").arg(port));
    }
}

void LoginScenarios::trimmedCredentialsCreateTheUser()
{
    useServer(true);
    QVERIFY(m_server.script("/login", {WebTest::loginReply(QStringLiteral("stu-1"))}));
    QString error;
    // A leading two spaces and a trailing tab around the email, and spaces around the password.
    // The request body and the stored user must both carry the bare values.
    QVERIFY(mp_arvolin->loginCloud("  " + WebTest::email() + "\t", " " + WebTest::password() + "  ", error));
    QVERIFY(mp_arvolin->isLoggedIn);
    QCOMPARE(sessionUser(), QStringLiteral("stu-1"));

    const QList<WebTest::Request> requests = m_server.requests();
    QVERIFY(!requests.isEmpty());
    const QJsonObject sent = QJsonDocument::fromJson(requests.first().body).object();
    QCOMPARE(sent.value("email").toString(), WebTest::email());
    QCOMPARE(sent.value("password").toString(), WebTest::password());

    didevevu::UserInfo* info = nullptr;
    QCOMPARE(db()->getUser(QStringLiteral("stu-1"), &info), int(RC_OK));
    QCOMPARE(info->password, WebTest::password());
    QCOMPARE(info->properties.value("email"), WebTest::email());
    delete info;

    // Both messages must be present, and the user must be created before its email is set.
    const int created = lineIndex("created local user for stu-1");
    const int email = lineIndex("updated email for stu-1 to " + WebTest::email());
    QVERIFY(created >= 0 && email > created);
    // The login message is logged exactly once, with the password masked.
    QCOMPARE(lines("logging in... (" + WebTest::email() + "/********)").size(), 1);
    // Nothing the login wrote while journaling was off is queued, and
    // journaling is on afterwards.
    QCOMPARE(journalRows(), 0);
    QVERIFY(db()->m_journaling);
    // No test credential may appear anywhere that WebTest::leakedSecrets looks.
    QCOMPARE(WebTest::leakedSecrets(), QStringList());

    // A later call touches nothing and says so.
    TestSupport::LogRecorder::instance().clear();
    // With a session open, the call returns true without contacting the server, and the user stays
    // stu-1 even though the credentials differ.
    QVERIFY(mp_arvolin->loginCloud("other@example.org", "x", error));
    QCOMPARE(sessionUser(), QStringLiteral("stu-1"));
    QCOMPARE(lines("already logged in").size(), 1);
}

void LoginScenarios::changedPasswordIsStored()
{
    // stu-1 exists here only because of this seed: each scenario has its own process and records.
    seedUser(QStringLiteral("stu-1"), QStringLiteral("old password"), WebTest::email());
    useServer(true);
    QVERIFY(m_server.script("/login", {WebTest::loginReply(QStringLiteral("stu-1"))}));
    QString error;
    QVERIFY(mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), error));
    didevevu::UserInfo* info = nullptr;
    QCOMPARE(db()->getUser(QStringLiteral("stu-1"), &info), int(RC_OK));
    QCOMPARE(info->password, WebTest::password());
    delete info;
    // Only the password differs from the stored user, so neither the email update nor a user
    // creation is logged.
    QCOMPARE(lines("updated password for stu-1").size(), 1);
    QCOMPARE(lines("updated email for").size(), 0);
    QCOMPARE(lines("created local user").size(), 0);
    QCOMPARE(WebTest::leakedSecrets(), QStringList());
}

void LoginScenarios::wrongCredentials()
{
    useServer(true);
    // A 401 answer must fail with the wrong-credentials text, add no user and never fall back to
    // local sign-on.
    QVERIFY(m_server.script("/login", {WebTest::reply(401)}));
    QList<didevevu::UserInfo> before;
    db()->getUsers(before);
    QString error;
    QVERIFY(!mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), error));
    QCOMPARE(error, QStringLiteral("Could not login; wrong email or password."));
    QVERIFY(!mp_arvolin->isLoggedIn);
    QCOMPARE(sessionUser(), QString());
    QList<didevevu::UserInfo> after;
    db()->getUsers(after);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(lines("local sign-on").size(), 0);
}

void LoginScenarios::offlineKnownStudent()
{
    seedUser(QStringLiteral("stu-9"), WebTest::password(), WebTest::email());
    useServer(false);
    QString error;
    // The server is unreachable, so the login falls back to matching the email and password
    // locally. The leading space on the email is still trimmed before matching.
    QVERIFY(mp_arvolin->loginCloud(" " + WebTest::email(), WebTest::password(), error));
    QCOMPARE(sessionUser(), QStringLiteral("stu-9"));
    // Checks that the fallback message comes before the success message; the session check above
    // already shows that the sign-on succeeded.
    QVERIFY(lineIndex("online login failed; attempting local sign-on") < lineIndex("local sign-on succeeded"));
    QCOMPARE(journalRows(), 0);
    QVERIFY(db()->m_journaling);
}

void LoginScenarios::offlineUnknownStudent()
{
    // The email matches but the stored password differs, so local sign-on fails and an error text
    // is set.
    seedUser(QStringLiteral("stu-9"), QStringLiteral("another password"), WebTest::email());
    useServer(false);
    QString error;
    QVERIFY(!mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(lines("local sign-on failed").size(), 1);
    QCOMPARE(sessionUser(), QString());
}

void LoginScenarios::offlineEmptyEmailMatchesNobody()
{
    // The built-in accounts have no address and compiled-in passwords.
    useServer(false);
    QString error;
    // An empty email paired with a built-in account's password must match no user, because those
    // accounts have no address.
    QVERIFY(!mp_arvolin->loginCloud(QString(), QStringLiteral("tolvexin"), error));
    QVERIFY(!mp_arvolin->isLoggedIn);
    QCOMPARE(sessionUser(), QString());
    QCOMPARE(lines("local sign-on failed").size(), 1);
}

void LoginScenarios::offlineFirstOfTwoUsers()
{
    // Two users share the same email and password. The expected user is the first "stu-" name in
    // getUsers order, so the local match follows that order.
    seedUser(QStringLiteral("stu-a"), WebTest::password(), WebTest::email());
    seedUser(QStringLiteral("stu-b"), WebTest::password(), WebTest::email());
    QList<didevevu::UserInfo> users;
    db()->getUsers(users);
    QString first;
    for (const didevevu::UserInfo& user : users)
        if (first.isEmpty() && user.name.startsWith("stu-"))
            first = user.name;
    useServer(false);
    QString error;
    QVERIFY(mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), error));
    QCOMPARE(sessionUser(), first);
}

void LoginScenarios::emptyStudentId()
{
    useServer(true);
    // A login reply with an empty student id must fail with an error text, create no user, log
    // nobody in, and record no assertion.
    QVERIFY(m_server.script("/login", {WebTest::loginReply(QString())}));
    QList<didevevu::UserInfo> before;
    db()->getUsers(before);
    TestSupport::AssertRecorder asserts;
    QString error;
    QVERIFY(!mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(asserts.expressions(), QStringList());
    QList<didevevu::UserInfo> after;
    db()->getUsers(after);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(sessionUser(), QString());
}

void LoginScenarios::secondCallWhileWaiting()
{
    useServer(true);
    QJsonObject slow = WebTest::loginReply(QStringLiteral("stu-1"));
    // The server holds its reply for 1 s. The timer fires after 200 ms, while the outer loginCloud
    // is still waiting, so the nested call runs inside its event loop.
    slow.insert("delay", 1.0);
    QVERIFY(m_server.script("/login", {slow}));
    // Starts as true, so the check below also proves that the nested call ran.
    bool nestedResult = true;
    QString nestedError;
    QTimer::singleShot(200, [&]() {
        nestedResult = mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), nestedError);
    });
    QString error;
    QVERIFY(mp_arvolin->loginCloud(WebTest::email(), WebTest::password(), error));
    QVERIFY(!nestedResult);
    QCOMPARE(nestedError, QStringLiteral("A login is already under way."));
    QCOMPARE(sessionUser(), QStringLiteral("stu-1"));
    // Only the outer call reached the server.
    QCOMPARE(m_server.paths().filter("/login").size(), 1);
}

void LoginScenarios::defaultLogin()
{
    // The sku is changed before loginDefault, so the default login runs as that edition and logs
    // in the built-in "user".
    mp_arvolin->sku = QStringLiteral("VDLv1");
    QVERIFY(mp_arvolin->loginDefault());
    QVERIFY(mp_arvolin->isLoggedIn);
    QCOMPARE(sessionUser(), QStringLiteral("user"));
    QVERIFY(lineIndex("authenticating default user...") >= 0);
    // The first login stores a state for every element of the course.
    didevevu::Database::Query q(db());
    q.exec("SELECT COUNT(*) AS n FROM element_state");
    QString n;
    q.getValue(0, "n", n);
    QVERIFY(n.toInt() > 0);
    QCOMPARE(journalRows(), 0);
}

// Runs every scenario in a child process of its own.
class TestLogins : public QObject
{
    Q_OBJECT

private slots:
    void scenario_data();
    void scenario();
};

// One row for each slot declared in LoginScenarios itself (methodOffset skips QObject's slots),
// except initTestCase, which every child runs anyway.
void TestLogins::scenario_data()
{
    QTest::addColumn<QString>("name");
    const QMetaObject& meta = LoginScenarios::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && name != "initTestCase")
            QTest::newRow(qPrintable(name)) << name;
    }
}

// Reruns this executable with the slot name as its argument and the scenario variable set, so
// QTest in the child runs initTestCase and then only that slot. The child's merged output is shown
// if it times out after 120 s or exits with a non-zero code.
void TestLogins::scenario()
{
    QFETCH(QString, name);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kScenarioVariable, name);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {name});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

// The same binary is either the dispatcher or one scenario child, depending on whether the
// scenario variable is set.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kScenarioVariable)) {
        LoginScenarios scenarios;
        return QTest::qExec(&scenarios, argc, argv);
    }
    TestLogins test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logins.moc"
