// The classroom sign-in as QML calls it, against the scripted cloud server,
// over the records with the fixture course; nobody is logged in at the start.

#include "arvolin.h"
#include "assertrecorder.h"
#include "qmlfacadesystem.h"
#include "webtestsupport.h"

#include <QSignalSpy>
#include <QTimer>

using WebTest::CloudServer;

// The two tests share one framework, server and facade for the whole process. Once the second one
// logs in, that state stays.
class TestTryLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // In this order: the second one logs in, for the rest of the process.
    void wrongCredentials();
    void doubleClickReachesTheLoginOnce();

private:
    // The temporary directory takes XDG_DATA_HOME and HOME, so records written during the test
    // land in it.
    QTemporaryDir m_dir;
    CloudServer m_server;
    // Arvolin is a singleton, and the facade is parented to this object, so neither pointer owns
    // anything.
    Arvolin* mp_arvolin = nullptr;
    QmlFacadeSystem* mp_system = nullptr;
};

void TestTryLogin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Both variables are set before the framework initialises, so anything that resolves these
    // paths afterwards gets the temporary directory.
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
    qputenv("HOME", m_dir.filePath("home").toLocal8Bit());
    didevevu::FrameworkManager* manager = didevevu::FrameworkManager::getInstance();
    QCOMPARE(manager->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.5.543-2")), int(RC_OK));
    TestSupport::LogRecorder::instance();
    Debugging::setLoggingLevel(QsLogging::DebugLevel);

    mp_arvolin = Arvolin::getInstance();
    mp_arvolin->sku = QStringLiteral("CLS");
    mp_arvolin->coursePath = qEnvironmentVariable("ARVOLIN_TEST_FIXTURES") + "/framework/course";
    LmsElement* course = mp_arvolin->initLms();
    QVERIFY(course);
    QCOMPARE(manager->loadCourse(static_cast<LmsCourse*>(course), 0), int(RC_OK));
    mp_arvolin->web.setClassId(WebTest::classId());
    // The timeout of 5000 ms is well above the 1 s delay that doubleClickReachesTheLoginOnce
    // scripts.
    mp_arvolin->web.setTimeout(5000);
    QVERIFY2(m_server.start(), qPrintable(m_server.failure()));
    mp_arvolin->web.setBaseUrl(m_server.url().toString());
    mp_system = new QmlFacadeSystem(this);
}

void TestTryLogin::wrongCredentials()
{
    // The next /login request gets a 401 reply.
    QVERIFY(m_server.script("/login", {WebTest::reply(401)}));
    QSignalSpy loggedIn(mp_system, &QmlFacadeSystem::isLoggedInChanged);
    QSignalSpy message(mp_system, &QmlFacadeSystem::loginErrorMessageChanged);
    QVERIFY(!mp_system->tryLogin(WebTest::email(), WebTest::password()));
    QVERIFY(!mp_system->isLoggedIn());
    QCOMPARE(mp_system->loginErrorMessage(), QStringLiteral("Could not login; wrong email or password."));
    // isLoggedInChanged fires once even though the state stays logged out.
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(message.count(), 1);
}

void TestTryLogin::doubleClickReachesTheLoginOnce()
{
    QJsonObject slow = WebTest::loginReply(QStringLiteral("stu-1"));
    // The 1 s delay keeps the first login waiting while the 200 ms timer fires. Its nested call
    // must run before tryLogin returns, so tryLogin handles events while it waits.
    slow.insert("delay", 1.0);
    QVERIFY(m_server.script("/login", {slow}));
    // Earlier /login requests are counted first, so only this test's requests are compared.
    const int loginsBefore = m_server.paths().filter("/login").size();

    QSignalSpy message(mp_system, &QmlFacadeSystem::loginErrorMessageChanged);
    bool nestedResult = true;
    QString nestedMessage;
    QTimer::singleShot(200, this, [&]() {
        nestedResult = mp_system->tryLogin(WebTest::email(), WebTest::password());
        nestedMessage = mp_system->loginErrorMessage();
    });
    QVERIFY(mp_system->tryLogin(WebTest::email(), WebTest::password()));
    QVERIFY(!nestedResult);
    QCOMPARE(nestedMessage, QStringLiteral("A login is already under way."));
    QCOMPARE(m_server.paths().filter("/login").size() - loginsBefore, 1);

    // The login that went through is what the page shows in the end.
    QVERIFY(mp_system->isLoggedIn());
    QCOMPARE(mp_system->loginErrorMessage(), QString());
    // The message changes twice: first to "already under way" in the nested call, then back to
    // empty when the outer login succeeds.
    QCOMPARE(message.count(), 2);
}

int main(int argc, char** argv)
{
    // The application is built before the test object, so the test's server and directory are
    // destroyed while it still exists.
    QApplication app(argc, argv);
    TestTryLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trylogin.moc"
