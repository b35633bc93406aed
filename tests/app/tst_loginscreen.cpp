// The classroom edition's sign-in as a student meets it: main.qml in the
// application's own view, nobody logged in, the scripted cloud server behind
// the cloud client, the fixture course in the learner records. Everything is
// typed on the keyboard.

#include "testskip.h"
#include "arvolin.h"
#include "assertrecorder.h"
#include "qmlfacade.h"
#include "webtestsupport.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResource>
#include <QTcpServer>

using WebTest::CloudServer;

namespace {

// The address and password every sign-in in this file types: the failure rows also expect the
// address kept in its field and the password to come back selected.
const char kEmail[] = "ann@example.org";
const char kPassword[] = "tune 42";

// What the page showed while the sign-in waited in its nested event loop.
struct Seen
{
    // Set only by the timer in watchWhileWaiting: false means the sign-in ended before the
    // snapshot, and every other field still holds its default.
    bool taken = false;
    bool busy = false;
    // The defaults are the opposite of what the tests expect while waiting, so a snapshot that
    // never ran cannot pass those checks.
    bool emailEnabled = true;
    bool passwordEnabled = true;
    bool buttonEnabled = true;
    bool toolBarEnabled = true;
    bool waitText = false;
    // True only if the grab of the waiting page was written to disk.
    bool drawn = false;
    // The screen read right after Escape and right after asking for the about screen, both during
    // the wait: each test expects "login", so neither may leave the page mid sign-in.
    QString screenAfterEscape;
    QString screenAfterAbout;
};

} // namespace

// The slots run in declaration order against one shared view and one scripted server, so each test
// starts on the page the last one left: login for the failure rows, home for syncStateShows.
class TestLoginScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // In this order: the last but one logs in, for the rest of the process.
    void signInComesFirst();
    void failureShowsItsText_data();
    void failureShowsItsText();
    void signInOpensHome();
    void syncStateShows();

private:
    // Searches the whole QML tree by object name; null when the page does not hold that item now,
    // which signInOpensHome uses to see the login page gone.
    QQuickItem* item(const char* name) const;
    QString currentScreen() const;
    void type(const QString& text);
    void enterCredentials(const QString& email, const QString& password);
    // Records the page as it is once the sign-in has waited a while, and
    // tries to leave it meanwhile.
    void watchWhileWaiting(Seen& seen);

    // cleanupTestCase fails if any expression was recorded here during the run.
    TestSupport::AssertRecorder m_asserts;
    // HOME and XDG_DATA_HOME point into it, so the run starts with empty home and data folders:
    // nobody has signed in before.
    QTemporaryDir m_dir;
    // Replies are queued per path with script() before each sign-in.
    CloudServer m_server;
    // Set at the end of initTestCase; every helper dereferences it without a check.
    QQuickItem* m_root = nullptr;
};

void TestLoginScreen::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");
    QVERIFY(m_dir.isValid());
    // Set before anything below runs, so all that reads these variables later sees the temporary
    // folders.
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
    qputenv("HOME", m_dir.filePath("home").toLocal8Bit());
    didevevu::FrameworkManager* manager = didevevu::FrameworkManager::getInstance();
    QCOMPARE(manager->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.5.543-2")), int(RC_OK));

    Arvolin* view = Arvolin::getInstance();
    view->sku = QStringLiteral("CLS");
    view->appFamilyName = QStringLiteral("Vandrel");
    view->appName = QStringLiteral(ARVOLIN_APP_NAME);
    view->appNameShort = QStringLiteral("VDL-CLS");
    view->qmlPath = QStringLiteral(":/qml");
    view->coursePath = qEnvironmentVariable("ARVOLIN_TEST_FIXTURES") + "/framework/course";
    // The element initLms returns is loaded as the course; loadCourse must report RC_OK.
    LmsElement* course = view->initLms();
    QVERIFY(course);
    QCOMPARE(manager->loadCourse(static_cast<LmsCourse*>(course), 0), int(RC_OK));
    view->web.setClassId(WebTest::classId());
    view->web.setTimeout(5000);
    // The server must be running before its URL becomes the client's base address; a failed start
    // reports the server's own reason.
    QVERIFY2(m_server.start(), qPrintable(m_server.failure()));
    view->web.setBaseUrl(m_server.url().toString());

    // main.qml and its pages load from qrc, so the resource file is registered before setSource.
    QVERIFY(QResource::registerResource(qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/Resources/course.dat"));
    QmlFacade::initialize(view);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(800, 600);
    view->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    // Checked right after setSource: Ready means main.qml loaded without errors.
    QCOMPARE(view->status(), QQuickView::Ready);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Key clicks reach the fields only in the active window, so exposed is not enough.
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view));
    m_root = view->rootObject();
    QVERIFY(m_root);
}

void TestLoginScreen::cleanupTestCase()
{
    QCOMPARE(m_asserts.expressions(), QStringList());
    if (Arvolin* view = Arvolin::getInstance()) {
        // Stopped before the QML tree is released, so no timed sync runs while it goes.
        view->web.m_syncTimer.stop();
        // Unloading main.qml, flushing deferred deletes, then clearing the component cache and
        // collecting garbage releases the pages before the process ends.
        view->setSource(QUrl());
        view->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->engine()->clearComponentCache();
        view->engine()->collectGarbage();
    }
}

QQuickItem* TestLoginScreen::item(const char* name) const
{
    return m_root->findChild<QQuickItem*>(QLatin1String(name));
}

QString TestLoginScreen::currentScreen() const
{
    // The name of the page main.qml shows, as its currentScreen property holds it.
    return m_root->property("currentScreen").toString();
}

void TestLoginScreen::type(const QString& text)
{
    Arvolin* view = Arvolin::getInstance();
    // Each character becomes one key click on the view, landing in whichever field has active
    // focus.
    for (const QChar c : text)
        QTest::keyClick(view, c.toLatin1());
}

void TestLoginScreen::enterCredentials(const QString& email, const QString& password)
{
    Arvolin* view = Arvolin::getInstance();
    // A grab or an earlier test can leave the window inactive; keys need it active.
    if (!view->isActive()) {
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view));
    }
    QQuickItem* emailField = item("emailField");
    QQuickItem* passwordField = item("passwordField");
    QVERIFY(emailField && passwordField);
    // Earlier rows leave text in both fields, so they are emptied before typing.
    emailField->setProperty("text", QString());
    passwordField->setProperty("text", QString());
    emailField->forceActiveFocus();
    type(email);
    // Enter in the address goes on to the password, Enter there signs in.
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(passwordField->hasActiveFocus());
    type(password);
    // Comparing the whole text proves every click reached its field.
    QCOMPARE(emailField->property("text").toString(), email);
    QCOMPARE(passwordField->property("text").toString(), password);
}

void TestLoginScreen::watchWhileWaiting(Seen& seen)
{
    // Fires 400 ms from now, inside the nested event loop that runs while the Return click is
    // processed: the scripted replies wait 1.0 and 1.5 s, so the snapshot falls mid-wait. seen is
    // held by reference, so the caller's Seen must live until the sign-in ends.
    QTimer::singleShot(400, this, [this, &seen] {
        Arvolin* view = Arvolin::getInstance();
        seen.taken = true;
        // Dereferenced unchecked: the login page must still be shown when the timer fires.
        seen.busy = item("loginBusyIndicator")->property("running").toBool();
        seen.emailEnabled = item("emailField")->isEnabled();
        seen.passwordEnabled = item("passwordField")->isEnabled();
        seen.buttonEnabled = item("signInButton")->isEnabled();
        seen.toolBarEnabled = item("aboutButton")->isEnabled();
        seen.waitText = item("loginWaitLabel")->isVisible();
        // For a person to look at: the page as it waits.
        const QString shots = qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/screenshots";
        QDir().mkpath(shots);
        seen.drawn = view->grabWindow().save(shots + "/login-busy.png");
        QTest::keyClick(view, Qt::Key_Escape);
        seen.screenAfterEscape = currentScreen();
        QMetaObject::invokeMethod(m_root, "openScreen", Q_ARG(QVariant, QStringLiteral("about")));
        seen.screenAfterAbout = currentScreen();
    });
}

void TestLoginScreen::signInComesFirst()
{
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    QVariant opened;
    // Only the call itself must succeed; what matters is that the page stays on login while nobody
    // is signed in.
    QVERIFY(QMetaObject::invokeMethod(m_root, "openScreen", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, QStringLiteral("statistics"))));
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    QVERIFY(item("emailField")->hasActiveFocus());
    // 2 is TextInput.Password: the password is masked.
    QCOMPARE(item("passwordField")->property("echoMode").toInt(), 2);
    // With both fields empty the button cannot be pressed.
    QVERIFY(!item("signInButton")->isEnabled());
    QVERIFY(!item("loginErrorLabel")->isVisible());
}

void TestLoginScreen::failureShowsItsText_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << false << "Could not login; wrong email or password.";
    // Nobody has signed in on this computer before: no local sign-on either.
    QTest::newRow("offline") << true << "Failed to login (1)";
}

void TestLoginScreen::failureShowsItsText()
{
    QFETCH(bool, offline);
    QFETCH(QString, message);
    Arvolin* view = Arvolin::getInstance();
    // Listens only in the offline row, and only long enough to get a port.
    QTcpServer closed;
    if (offline) {
        // A port that was just free: the connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        view->web.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    } else {
        QJsonObject refused = WebTest::reply(401);
        // The delay keeps the 401 pending past the 400 ms snapshot.
        refused.insert("delay", 1.5);
        QVERIFY(m_server.script("/login", {refused}));
    }
    enterCredentials(kEmail, kPassword);
    Seen seen;
    // Only the scripted row has a known delay for the snapshot to fall inside.
    if (!offline)
        watchWhileWaiting(seen);
    // The key's own event processing runs the sign-in to its end.
    QTest::keyClick(view, Qt::Key_Return);
    // The busy indicator stopping marks the end of the attempt, successful or not; up to 30 s is
    // allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!item("loginBusyIndicator")->property("running").toBool(), 30000);
    // Restored in both rows, so later rows and tests reach the scripted server again.
    view->web.setBaseUrl(m_server.url().toString());

    if (!offline) {
        QVERIFY(seen.taken);
        QVERIFY(seen.busy);
        QVERIFY(!seen.emailEnabled);
        QVERIFY(!seen.passwordEnabled);
        QVERIFY(!seen.buttonEnabled);
        QVERIFY(!seen.toolBarEnabled);
        QVERIFY(seen.waitText);
        QVERIFY(seen.drawn);
        QCOMPARE(seen.screenAfterEscape, QStringLiteral("login"));
        QCOMPARE(seen.screenAfterAbout, QStringLiteral("login"));
    }
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    QVERIFY(!view->isLoggedIn);
    QQuickItem* error = item("loginErrorLabel");
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), message);
    // Ready for another try, the address kept, the password to retype.
    QVERIFY(item("emailField")->isEnabled());
    QVERIFY(item("passwordField")->hasActiveFocus());
    // The whole old password comes back selected, so typing replaces it.
    QCOMPARE(item("passwordField")->property("selectedText").toString(), QString(kPassword));
    QCOMPARE(item("emailField")->property("text").toString(), QString(kEmail));
    QVERIFY(item("aboutButton")->isEnabled());
}

void TestLoginScreen::signInOpensHome()
{
    Arvolin* view = Arvolin::getInstance();
    // The student id here is also the one the download path below uses.
    QJsonObject accepted = WebTest::loginReply(QStringLiteral("stu-7"));
    accepted.insert("delay", 1.0);
    QVERIFY(m_server.script("/login", {accepted}));
    // The first download waits, so the sync shows on the waiting page.
    QJsonObject download = WebTest::reply(200, "{}");
    download.insert("delay", 1.0);
    QVERIFY(m_server.script("/api/students/stu-7", {download}));
    bool syncShown = false;
    // Runs on each sync change: syncShown is set only when a sync is running while the login page
    // still exists and its label reads "Synchronising".
    const QMetaObject::Connection watch = connect(&view->web, &Web::syncStatusChanged, this, [&] {
        QQuickItem* label = item("syncStatusLabel");
        if (view->web.m_syncing && item("loginScreen") && label && label->isVisible()
            && label->property("text").toString().startsWith("Synchronising"))
            syncShown = true;
    });

    enterCredentials(kEmail, kPassword);
    Seen seen;
    watchWhileWaiting(seen);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen(), QStringLiteral("home"), 30000);
    // Disconnected before the test returns: the lambda holds syncShown and view by reference.
    disconnect(watch);
    QVERIFY(view->isLoggedIn);
    QVERIFY(seen.taken);
    QVERIFY(seen.busy);
    QCOMPARE(seen.screenAfterEscape, QStringLiteral("login"));
    QCOMPARE(seen.screenAfterAbout, QStringLiteral("login"));
    QVERIFY(syncShown);
    // The login page may leave the tree after home is reached, hence the retry.
    QTRY_VERIFY(!item("loginScreen"));
    QTRY_VERIFY(item("openActivityButton") && item("openActivityButton")->hasActiveFocus());
    QVERIFY(m_root->property("needsLogin").toBool() == false);
}

void TestLoginScreen::syncStateShows()
{
    Arvolin* view = Arvolin::getInstance();
    QCOMPARE(currentScreen(), QStringLiteral("home"));
    QQuickItem* label = item("syncStatusLabel");
    QVERIFY(label);
    // A clean run shows nothing; a failed one its reason, until the next run.
    view->web.m_syncTimer.stop();
    // The label prefixes the message: "Failed to sync (3)" shows as "Your results could not be
    // synchronised: Failed to sync (3)".
    view->web.m_syncStatusMessage = QStringLiteral("Failed to sync (3)");
    emit view->web.syncStatusChanged();
    QVERIFY(label->isVisible());
    QCOMPARE(label->property("text").toString(),
             QStringLiteral("Your results could not be synchronised: Failed to sync (3)"));
    // A running sync takes over the label even while a failure message is still set.
    view->web.m_syncing = true;
    emit view->web.syncStatusChanged();
    QVERIFY(item("syncBusyIndicator")->property("running").toBool());
    QVERIFY(label->property("text").toString().startsWith("Synchronising"));
    // With no sync running and no message, the label hides.
    view->web.m_syncing = false;
    view->web.m_syncStatusMessage.clear();
    emit view->web.syncStatusChanged();
    QVERIFY(!label->isVisible());
}

QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"
