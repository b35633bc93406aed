// The cloud client's upload of the sync journal against the scripted test
// server: failures, back-off, overlapping requests and damaged entries.

#include "webtestsupport.h"

using namespace WebTest;

class WebSyncTests : public QObject
{
    Q_OBJECT

private slots:
    // Runs once per process: every test shares the records folder and the logged-in user that
    // Records::setUp leaves behind.
    void initTestCase();
    void init();
    void cleanup();

    void uploadFailuresKeepTheJournal_data();
    void uploadFailuresKeepTheJournal();
    void thirdOfFiveFails();
    void backOffGrowsToItsLimitAndResets();
    void emptyJournalSendsNothing();
    void refusedUploadLogsInAgain();
    void syncLoginFailure();
    void timerDuringSlowReplySendsEachEntryOnce();
    void loginWhileUploadWaits();
    void damagedEntriesAreKeptAndHoldUpNothing();
    void unreadableJournal();
    void entryNotDeletedAfterUpload();
    void studentFetchFailureIsNoFailure();
    void resetWhileUploadWaits();
    void killDuringSyncResendsNothingTwice();

private:
    // Every login is answered with the fallback reply and session id s1, which is why the upload
    // path in these tests is /api/marks/s1.
    void loginOk()
    {
        QVERIFY(m_server->script("/login", {}, loginReply(QStringLiteral("s1"))));
        QString message;
        QCOMPARE(m_web->login(email(), password(), message), Web::StatusOk);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CloudServer> m_server;
    std::unique_ptr<Web> m_web;
};

void WebSyncTests::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(Records::setUp(m_dir));
}

// Each test gets a fresh server process, so its scripts and recorded requests never carry over;
// the journal and log are emptied for the same reason.
void WebSyncTests::init()
{
    m_server.reset(new CloudServer);
    QVERIFY2(m_server->start(), qPrintable(m_server->failure()));
    m_web.reset(new Web);
    m_web->setBaseUrl(m_server->url().toString());
    m_web->setClassId(classId());
    Records::clearJournal();
    TestSupport::LogRecorder::instance().clear();
}

// The client is destroyed before the server so that it cannot talk to a server that is already
// gone. A server that died during the test fails it with the server's own output, and no log line
// of the test may hold a secret.
void WebSyncTests::cleanup()
{
    m_web.reset();
    if (m_server && !m_server->isRunning())
        QFAIL(qPrintable(m_server->failure()));
    m_server.reset();
    QCOMPARE(leakedSecrets(), QStringList());
}

// Each row pairs a failing reply with the number the client must show in "Failed to sync (n)" and
// a log text it must write.
void WebSyncTests::uploadFailuresKeepTheJournal_data()
{
    QTest::addColumn<QJsonObject>("failure");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("401") << reply(401) << 204 << "sync failed (auth)";
    // Each pair is an HTTP status and the number expected in the status message for that status.
    const QList<QPair<int, int>> statuses{{403, 201}, {404, 203}, {500, 401}, {503, 403}, {502, 499}, {429, 299}};
    for (const auto& status : statuses)
        QTest::addRow("%d", status.first) << reply(status.first) << status.second << "sync failed";
    QTest::newRow("no reply") << QJsonObject{{"mode", "noReply"}} << 4 << "http request timed out";
    QTest::newRow("closed midway") << QJsonObject{{"mode", "closeMidway"}, {"bodySize", 4000}} << 2 << "sync failed";
    // A 3 MiB body behind a 200 status must be refused rather than read.
    QTest::newRow("oversized") << QJsonObject{{"status", 200}, {"bodySize", 3 * 1024 * 1024}} << 399
                               << "http reply refused";
}

// Whatever the failure, the journal keeps every entry and the client stops after the first upload
// request instead of trying the other two.
void WebSyncTests::uploadFailuresKeepTheJournal()
{
    QFETCH(QJsonObject, failure);
    QFETCH(int, code);
    QFETCH(QString, logLine);

    loginOk();
    Records::writeMarks(3);
    const QList<int> before = Records::journalIds();
    QVERIFY(m_server->script("/api/marks/s1", {failure}));
    // A 300 ms timeout keeps the "no reply" row short.
    m_web->setTimeout(300);
    QCOMPARE(m_web->syncToCloud(), Web::StatusFailed);
    QCOMPARE(m_web->m_syncStatusMessage, QStringLiteral("Failed to sync (%1)").arg(code));
    QCOMPARE(Records::journalIds(), before);
    QVERIFY(!logged(logLine).isEmpty());
    QCOMPARE(m_server->paths(), (QStringList{"POST /login", "POST /api/marks/s1"}));
}

// The first two uploads succeed and the third fails, so ids one and two are gone (before.mid(2)),
// while entries four and five are never sent. The four requests are the login plus three uploads,
// and the back-off moves the timer from 2000 to 3000 while keeping it running.
void WebSyncTests::thirdOfFiveFails()
{
    loginOk();
    Records::writeMarks(5);
    const QList<int> before = Records::journalIds();
    QVERIFY(m_server->script("/api/marks/s1", {reply(200), reply(200), reply(500)}));
    m_web->startPeriodicSync();
    QCOMPARE(m_web->m_syncTimer.interval(), 2000);
    QCOMPARE(m_web->syncToCloud(), Web::StatusFailed);
    QCOMPARE(m_web->m_syncStatusMessage, QStringLiteral("Failed to sync (401)"));
    QCOMPARE(Records::journalIds(), before.mid(2));
    QCOMPARE(m_web->m_syncTimer.interval(), 3000);
    QVERIFY(m_web->m_syncTimer.isActive());
    QCOMPARE(m_server->requests().size(), 4);
}

// Each failure multiplies the interval by 1.5 and drops the fraction: 2000 becomes 3000, 4500,
// 6750, 10125, then 15187 (from 15187.5), and 22780 is capped at 20000.
void WebSyncTests::backOffGrowsToItsLimitAndResets()
{
    loginOk();
    Records::writeMarks(1);
    QVERIFY(m_server->script("/api/marks/s1", {}, reply(500)));
    m_web->startPeriodicSync();
    for (int expected : {3000, 4500, 6750, 10125, 15187, 20000}) {
        QCOMPARE(m_web->syncToCloud(), Web::StatusFailed);
        QCOMPARE(m_web->m_syncTimer.interval(), expected);
    }
    // At the cap the interval stays the same, and the timer must not be restarted or logged as
    // restarted.
    TestSupport::LogRecorder::instance().clear();
    QCOMPARE(m_web->syncToCloud(), Web::StatusFailed);
    QCOMPARE(m_web->m_syncTimer.interval(), 20000);
    QVERIFY(logged("restarting sync timer").isEmpty());

    // A single success puts the interval back to 2000 with exactly one restart log line.
    QVERIFY(m_server->script("/api/marks/s1", {}, reply(200)));
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(m_web->m_syncTimer.interval(), 2000);
    QCOMPARE(logged("restarting sync timer with interval=2000").size(), 1);
    QVERIFY(Records::journal().isEmpty());
}

void WebSyncTests::emptyJournalSendsNothing()
{
    loginOk();
    m_web->startPeriodicSync();
    // The timer runs at a backed-off interval so that a successful sync with nothing to send can
    // be seen to reset it to 2000.
    m_web->m_syncTimer.start(4500);
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(m_web->m_syncTimer.interval(), 2000);
    QCOMPARE(m_server->paths(), QStringList{"POST /login"});
}

// A 401 on an upload clears the logged-in state and the student id. The next sync then logs in
// again with the stored credentials and sends the entry.
void WebSyncTests::refusedUploadLogsInAgain()
{
    loginOk();
    Records::writeMarks(1);
    QVERIFY(m_server->script("/api/marks/s1", {reply(401), reply(200)}));
    QCOMPARE(m_web->syncToCloud(), Web::StatusFailed);
    QVERIFY(!m_web->m_loggedIn);
    QVERIFY(m_web->m_studentId.isEmpty());
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(m_server->paths(),
             (QStringList{"POST /login", "POST /api/marks/s1", "POST /login", "POST /api/marks/s1"}));
    QVERIFY(Records::journal().isEmpty());
}

// The client has never logged in, and the credentials are set straight on its members. The 401
// login must stop the sync before any upload and keep the entry.
void WebSyncTests::syncLoginFailure()
{
    Records::writeMarks(1);
    QVERIFY(m_server->script("/login", {reply(401)}));
    m_web->m_email = email();
    m_web->m_password = password();
    QCOMPARE(m_web->syncToCloud(), Web::StatusWrongCredentials);
    QCOMPARE(m_web->m_syncStatusMessage, QStringLiteral("Failed to login."));
    QCOMPARE(logged("sync login failed (Could not login; wrong email or password.)").size(), 1);
    QCOMPARE(Records::journal().size(), 1);
    QCOMPARE(m_server->paths(), QStringList{"POST /login"});
}

// The first upload reply is delayed while the timer fires every 50 ms. The three requests (login
// plus two uploads) with differing bodies show that no timer-driven sync sent the waiting entry a
// second time.
void WebSyncTests::timerDuringSlowReplySendsEachEntryOnce()
{
    loginOk();
    Records::writeMarks(2);
    QVERIFY(m_server->script("/api/marks/s1", {withField(reply(200), "delay", 3)}));
    m_web->startPeriodicSync();
    m_web->m_syncTimer.start(50);
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    m_web->m_syncTimer.stop();
    const QList<Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(requests.at(1).body != requests.at(2).body);
    QVERIFY(Records::journal().isEmpty());
}

// A login fires 300 ms into the delayed upload reply. It must complete on its own, without a
// timeout, and land between the two uploads in the server's order.
void WebSyncTests::loginWhileUploadWaits()
{
    loginOk();
    Records::writeMarks(2);
    QVERIFY(m_server->script("/api/marks/s1", {withField(reply(200), "delay", 1.5)}));
    int nestedStatus = -1;
    QString nestedMessage;
    QTimer::singleShot(300, m_web.get(), [&] { nestedStatus = m_web->login(email(), password(), nestedMessage); });
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(nestedStatus, int(Web::StatusOk));
    QVERIFY(nestedMessage.isEmpty());
    QVERIFY(logged("timed out").isEmpty());
    QVERIFY(Records::journal().isEmpty());
    QCOMPARE(m_server->paths(),
             (QStringList{"POST /login", "POST /api/marks/s1", "POST /login", "POST /api/marks/s1"}));
}

// Two damaged rows are written straight into the table: one with an unknown kind, and a 'mark'
// whose text is not JSON. Only the good mark written after them may be uploaded and deleted.
void WebSyncTests::damagedEntriesAreKeptAndHoldUpNothing()
{
    loginOk();
    const QByteArray insert = QStringLiteral("INSERT INTO journal (user_id, timestamp, type, json) VALUES "
                                             "(%1, datetime('now'), 'bogus', '{}'), "
                                             "(%1, datetime('now'), 'mark', 'no json {')")
                                  .arg(Records::user())
                                  .toUtf8();
    QCOMPARE(Records::exec(insert.constData()), SQLITE_OK);
    const QList<int> damaged = Records::journalIds();
    Records::writeMarks(1);
    m_web->startPeriodicSync();
    // Starting at a backed-off interval shows that skipping damaged entries still counts as a
    // successful sync and resets the timer.
    m_web->m_syncTimer.start(4500);

    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(Records::journalIds(), damaged);
    QCOMPARE(m_server->paths(), (QStringList{"POST /login", "POST /api/marks/s1"}));
    QCOMPARE(m_web->m_syncTimer.interval(), 2000);
    QVERIFY(!logged(QStringLiteral("journal entry %1 has an unknown kind 'bogus'").arg(damaged.at(0))).isEmpty());
    QVERIFY(!logged(QStringLiteral("journal entry %1 has a kind without upload path").arg(damaged.at(0))).isEmpty());
    QVERIFY(!logged(QStringLiteral("journal entry %1 is no JSON object").arg(damaged.at(1))).isEmpty());
    QVERIFY(logged("Assertion").isEmpty());

    // A second sync must skip the damaged rows again without sending anything, so the total stays
    // at login plus one upload.
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(Records::journalIds(), damaged);
    QCOMPARE(m_server->requests().size(), 2);
}

void WebSyncTests::unreadableJournal()
{
    loginOk();
    Records::writeMarks(1);
    // Renaming the table makes reading the journal fail. It is renamed back before any comparison,
    // because a failing QCOMPARE returns at once and would leave later tests without a journal
    // table.
    QCOMPARE(Records::exec("ALTER TABLE journal RENAME TO journal_away"), SQLITE_OK);
    const Web::Status status = m_web->syncToCloud();
    QCOMPARE(Records::exec("ALTER TABLE journal_away RENAME TO journal"), SQLITE_OK);
    QCOMPARE(status, Web::StatusFailed);
    QCOMPARE(m_web->m_syncStatusMessage, QStringLiteral("Failed to read the sync journal."));
    QCOMPARE(Records::journal().size(), 1);
}

void WebSyncTests::entryNotDeletedAfterUpload()
{
    loginOk();
    Records::writeMarks(2);
    // The trigger makes every DELETE on the journal abort, so uploads succeed but the sent entries
    // cannot be removed.
    const QList<int> before = Records::journalIds();
    // In the file, not the connection: the deletions have a connection of their own.
    QCOMPARE(Records::exec("CREATE TRIGGER keep_journal BEFORE DELETE ON journal "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END"),
             SQLITE_OK);
    const Web::Status status = m_web->syncToCloud();
    // Dropped before the comparisons for the same reason as the rename in unreadableJournal.
    QCOMPARE(Records::exec("DROP TRIGGER keep_journal"), SQLITE_OK);
    QCOMPARE(status, Web::StatusFailed);
    QCOMPARE(m_web->m_syncStatusMessage, QStringLiteral("Failed to update the sync journal."));
    QCOMPARE(Records::journalIds(), before);
    // Each sent at most once before the failure was known.
    const int sent = m_server->requests().size() - 1;
    QVERIFY2(sent >= 1 && sent <= 2, qPrintable(QString::number(sent)));

    // Once deletions work again, both entries are sent and removed.
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QVERIFY(Records::journal().isEmpty());
}

// A failed fetch from the students endpoint is only logged: syncFromCloud still reports success
// and sets no status message.
void WebSyncTests::studentFetchFailureIsNoFailure()
{
    loginOk();
    QVERIFY(m_server->script("/api/students/s1", {reply(500)}));
    QCOMPARE(m_web->syncFromCloud(), Web::StatusOk);
    QVERIFY(!logged("failed to sync from cloud").isEmpty());
    QVERIFY(m_web->m_syncStatusMessage.isEmpty());
}

// "Start over" while the first entry's reply is on its way: the three entries
// written after the reset get the ids of the three erased ones.
void WebSyncTests::resetWhileUploadWaits()
{
    loginOk();
    Records::writeMarks(3);
    const QList<int> erased = Records::journalIds();
    // The first upload reply is delayed so that the reset, 300 ms later, happens while that upload
    // is waiting.
    QVERIFY(m_server->script("/api/marks/s1", {withField(reply(200), "delay", 1.5)}));
    QList<int> written;
    QTimer::singleShot(300, m_web.get(), [&] {
        didevevu::UserInfo* info = nullptr;
        // Removing the user state erases the three journal entries. saveMark then writes three new
        // ones, one per loop pass.
        QCOMPARE(Records::db()->getUser(QStringLiteral("user"), &info), int(RC_OK));
        QCOMPARE(Records::db()->removeUserState(info), int(RC_OK));
        delete info;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Records::db()->saveMark(Records::user(), QStringLiteral("grade1/new%1").arg(i), 0.25, i),
                     int(RC_OK));
        written = Records::journalIds();
    });
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(written, erased);

    // Only the entry that was on its way when the reset came was sent, and
    // the new ones are all still there.
    QList<Request> requests = m_server->requests();
    // Login plus the one upload of grade1/m0; the client must not delete or send the new entries
    // it mistakes for the old ids.
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests.at(1).body.contains("grade1/m0"));
    QCOMPARE(Records::journalIds(), written);

    // The next sync sends all three new entries in order, which makes five requests in total.
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QVERIFY(Records::journal().isEmpty());
    requests = m_server->requests();
    QCOMPARE(requests.size(), 5);
    for (int i = 0; i < 3; ++i)
        QVERIFY(requests.at(2 + i).body.contains(QStringLiteral("grade1/new%1").arg(i).toUtf8()));
}

// The upload runs in a process of its own that is killed at a point of the
// upload chosen at random; the next run goes on. No entry may reach the
// server more than twice, and every one must reach it.
void WebSyncTests::killDuringSyncResendsNothingTwice()
{
    loginOk();
    const int entries = 500;
    // A fixed seed gives the same kill points on every run.
    QRandomGenerator random(31);
    int resent = 0;
    for (int trial = 0; trial < 4; ++trial) {
        Records::clearJournal();
        // Paths of this trial alone: a request of the killed process may be
        // taken in by the server after the next trial has begun.
        for (int i = 0; i < entries; ++i)
            Records::db()->saveMark(Records::user(), QStringLiteral("grade1/t%1/m%2").arg(trial).arg(i), 0.5, i);
        const int start = m_server->count();
        // Short of the end, so that the upload is still running when the test looks.
        const int killAfter = 1 + random.bounded(entries - 50);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Setting this variable makes main run runSyncChild in the same test executable, on the
        // same records folder and server.
        environment.insert("ARVOLIN_SYNC_CHILD", m_dir.path());
        environment.insert("ARVOLIN_SYNC_URL", m_server->url().toString());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Polls the server's request count until the kill point is reached, the child ends on its
        // own, or 60 s pass.
        while (m_server->count() - start < killAfter && child.state() == QProcess::Running && waited.elapsed() < 60000)
            QTest::qWait(1);
        QVERIFY2(child.state() == QProcess::Running, "the upload ended before it was killed");
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        // The parent's sync uploads whatever the killed child left in the journal.
        QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
        QVERIFY(Records::journal().isEmpty());
        QMap<QString, int> sent;
        const QList<Request> requests = m_server->requests();
        for (int i = start; i < requests.size(); ++i) {
            // Requests are matched by the "path" field of their JSON body, so the login and the
            // requests of earlier trials are ignored.
            const QString path = QJsonDocument::fromJson(requests.at(i).body).object().value("path").toString();
            if (path.startsWith(QStringLiteral("grade1/t%1/").arg(trial)))
                ++sent[path];
        }
        // Every one of the 500 paths must have arrived at least once.
        QCOMPARE(sent.size(), entries);
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            QVERIFY2(it.value() <= 2, qPrintable(QString("%1 sent %2 times (killed after %3)")
                                                     .arg(it.key()).arg(it.value()).arg(killAfter)));
            // Counts the second sends, which are reported but not failed.
            resent += it.value() - 1;
        }
    }
    qInfo("entries sent again after the kills: %d", resent);
}

// The upload of killDuringSyncResendsNothingTwice, in the folder of the test's records.
int runSyncChild()
{
    // Exit codes 2, 3 and 4 tell a failed setup, login and upload apart. Only 0 means the upload
    // finished.
    if (!Records::setUp(QString::fromLocal8Bit(qgetenv("ARVOLIN_SYNC_CHILD"))))
        return 2;
    // Lowers the logging from the trace level that setUp switches on.
    Debugging::setLoggingLevel(QsLogging::InfoLevel);
    Web web;
    web.setBaseUrl(QString::fromLocal8Bit(qgetenv("ARVOLIN_SYNC_URL")));
    web.setClassId(classId());
    QString message;
    if (web.login(email(), password(), message) != Web::StatusOk)
        return 3;
    return web.syncToCloud() == Web::StatusOk ? 0 : 4;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must be checked before qExec so that the child process uploads instead of running the tests.
    if (qEnvironmentVariableIsSet("ARVOLIN_SYNC_CHILD"))
        return runSyncChild();
    WebSyncTests tests;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tests, argc, argv);
}
#include "tst_websync.moc"
