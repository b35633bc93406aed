// The cloud client against the scripted test server: login, the request
// bodies on the server's record, every failure, HTTPS, and what the log keeps.

#include "webtestsupport.h"

#include "assertrecorder.h"

#include <QSslConfiguration>
#include <QTcpServer>

using namespace WebTest;

// Each test gets a fresh scripted server and client from init. cleanup then checks that the server
// is still running and that no secret reached the log.
class WebTests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginAndOneUploadOfEachKind();
    void loginWithoutCookiesSucceeds();
    void loginFailures_data();
    void loginFailures();
    void closedPort();
    void redirectsFollowedAbsoluteAndRelative();
    void https();
    void secretsNeverLogged();
    void invalidBaseUrl();
    void unsupportedRequestType();

private:
    // Logs in with the shared test credentials. The caller's message is passed through so the
    // tests can check what the client writes into it.
    Web::Status login(QString& message)
    {
        return m_web->login(email(), password(), message);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CloudServer> m_server;
    std::unique_ptr<Web> m_web;
};

void WebTests::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Sets up the record store once inside the temporary directory, for every test in the class.
    QVERIFY(Records::setUp(m_dir));
}

void WebTests::init()
{
    m_server.reset(new CloudServer);
    QVERIFY2(m_server->start(), qPrintable(m_server->failure()));
    m_web.reset(new Web);
    // Points the client at the server created just above, so each test talks to its own server.
    m_web->setBaseUrl(m_server->url().toString());
    m_web->setClassId(classId());
    // Empties the journal, so a test's sync only sends the records that test wrote.
    Records::clearJournal();
}

void WebTests::cleanup()
{
    m_web.reset();
    // A server that stopped during the test gives its own failure text, which is more useful than
    // the test's later assertion.
    if (m_server && !m_server->isRunning())
        QFAIL(qPrintable(m_server->failure()));
    m_server.reset();
    // Runs after both objects are gone, so it also covers anything logged during their
    // destruction.
    QCOMPARE(leakedSecrets(), QStringList());
}

void WebTests::loginAndOneUploadOfEachKind()
{
    QVERIFY(m_server->script("/login", {loginReply()}));
    QString message = QStringLiteral("untouched");
    QCOMPARE(login(message), Web::StatusOk);
    // A successful login leaves the caller's message unchanged.
    QCOMPARE(message, QStringLiteral("untouched"));
    QVERIFY(m_web->m_loggedIn);
    QCOMPARE(m_web->m_studentId, QStringLiteral("stu-42 \u00e9"));
    QCOMPARE(m_web->m_classId, classId());

    Records::writeOneOfEach();
    const QList<didevevu::Database::JournalEntry> stored = Records::journal();
    // One record of each of the five kinds, so the sync should make five uploads after the login
    // request.
    QCOMPARE(stored.size(), 5);
    QSignalSpy statusChanges(m_web.get(), &Web::syncStatusChanged);
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    // A full sync is expected to change the sync status exactly twice.
    QCOMPARE(statusChanges.count(), 2);
    QVERIFY(!m_web->m_syncing);
    QVERIFY(m_web->m_syncStatusMessage.isEmpty());
    QVERIFY(Records::journal().isEmpty());
    QCOMPARE(m_web->syncFromCloud(), Web::StatusOk);

    // The student id is percent-encoded in each path: the space and the two UTF-8 bytes of the
    // accented letter.
    const QString id = QStringLiteral("stu-42%20%C3%A9");
    const QList<Request> requests = m_server->requests();
    QCOMPARE(m_server->paths(), (QStringList{"POST /login", "POST /api/answers/" + id, "POST /api/marks/" + id,
                                             "POST /api/ratings/" + id, "POST /api/elements/" + id,
                                             "POST /api/studentcontext/" + id, "GET /api/students/" + id}));
    // The login body is indented JSON with a trailing newline. The quote and backslash in the
    // password are escaped, and non-ASCII bytes go out as raw UTF-8.
    QCOMPARE(requests.at(0).body, QByteArray("{\n    \"email\": \"ann@example.org\",\n"
                                             "    \"password\": \"Pa\\\"ss w\xc3\xb6rd\\\\42\"\n}\n"));
    for (const Request& request : requests)
        QCOMPARE(request.contentType, QStringLiteral("application/json"));
    for (int i = 1; i < requests.size(); ++i)
        QCOMPARE(requests.at(i).cookie, QStringLiteral("session=") + cookieValue());

    // The mark written out by hand; the others as the stored object plus the class.
    const QString timestamp = QJsonDocument::fromJson(stored.at(1).json.toUtf8()).object().value("timestamp").toString();
    // Keys appear in sorted order, with theClass and the stored timestamp in between. The stored
    // record's timestamp is used, so the test does not depend on the clock.
    QCOMPARE(requests.at(2).body, QStringLiteral("{\"path\":\"grade1/clap\",\"percentage\":85,\"ratingDelta\":12,"
                                                 "\"theClass\":\"%1\",\"timestamp\":\"%2\"}")
                                      .arg(classId(), timestamp)
                                      .toUtf8());
    // Request i + 1 belongs to stored record i, because request 0 is the login. The mark at index
    // 1 is checked again here through its JSON object.
    for (int i = 0; i < stored.size(); ++i) {
        QJsonObject expected = QJsonDocument::fromJson(stored.at(i).json.toUtf8()).object();
        expected.insert("theClass", classId());
        QCOMPARE(requests.at(i + 1).body, QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }
    // Request 6 is the GET that fetches the student, so it carries no body.
    QVERIFY(requests.at(6).body.isEmpty());
}

void WebTests::loginWithoutCookiesSucceeds()
{
    // The reply has no Set-Cookie header. Login still succeeds, but the client logs exactly once
    // that it got no cookie.
    QVERIFY(m_server->script("/login", {reply(200, R"({"id":"s1","role":"student"})")}));
    QString message;
    QCOMPARE(login(message), Web::StatusOk);
    QCOMPARE(logged("did not get any cookies on login").size(), 1);
    QCOMPARE(m_web->m_studentId, QStringLiteral("s1"));
}

void WebTests::loginFailures_data()
{
    QTest::addColumn<QJsonArray>("replies");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("noClass");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logLine");

    const QString failed = QStringLiteral("could not login ann@example.org");
    // 401 is the only status that maps to wrong credentials. Every other HTTP failure gives a
    // generic failure.
    QTest::newRow("401") << QJsonArray{reply(401)} << 10000 << false << int(Web::StatusWrongCredentials)
                         << "Could not login; wrong email or password."
                         << "could not authenticate ann@example.org";
    // Each pair is an HTTP status and the code the client shows in its message. For example, 403
    // becomes "Failed to login (201)".
    const QList<QPair<int, int>> statuses{{403, 201}, {404, 203}, {500, 401}, {503, 403}, {502, 499}, {429, 299}};
    for (const auto& status : statuses)
        QTest::addRow("%d", status.first) << QJsonArray{reply(status.first)} << 10000 << false << int(Web::StatusFailed)
                                          << QStringLiteral("Failed to login (%1)").arg(status.second) << failed;
    // The server never answers, and the short timeout keeps this row quick. It fails on the
    // client's timeout, not on the server's.
    QTest::newRow("no reply") << QJsonArray{QJsonObject{{"mode", "noReply"}}} << 300 << false << int(Web::StatusFailed)
                              << "Failed to login (4)" << "http request timed out";
    QTest::newRow("closed midway") << QJsonArray{QJsonObject{{"mode", "closeMidway"}, {"bodySize", 4000}}} << 10000
                                   << false << int(Web::StatusFailed) << "Failed to login (2)" << failed;
    // The login reply is valid, but the class id is cleared in loginFailures, so login fails for
    // lack of a class.
    QTest::newRow("empty class") << QJsonArray{loginReply()} << 10000 << true << int(Web::StatusNoClass)
                                 << "Could not login; not associated with any classes."
                                 << "student not associated with any classes";
    QJsonArray fourRedirects;
    for (int i = 0; i < 4; ++i)
        fourRedirects.append(reply(302, QByteArray(), QJsonArray{QJsonArray{"Location", "/login"}}));
    QTest::newRow("four redirects") << fourRedirects << 10000 << false << int(Web::StatusFailed) << "Failed to login (0)"
                                    << "max redirect count reached. bailing out!";

    const QString unreadable = QStringLiteral("Could not login; the service's reply could not be read.");
    const QList<QPair<const char*, QByteArray>> badBodies{
        {"not JSON", "<html>welcome</html>"},
        {"NUL byte", QByteArray("{\"id\":\"s1\",\"role\":\"x\"}\0tail", 27)},
        {"invalid UTF-8", "{\"id\":\"s\xff\xfe" "1\"}"},
        {"deep nesting", "{\"id\":\"s1\",\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}"},
        {"no object", "[\"s1\"]"},
        {"id missing", "{\"role\":\"student\"}"},
        {"id a number", "{\"id\":42}"},
        {"id empty", "{\"id\":\"\"}"},
        {"id dot", "{\"id\":\".\"}"},
        {"id dot dot", "{\"id\":\"..\"}"},
        {"id with slash", "{\"id\":\"a/b\"}"},
        {"id with question mark", "{\"id\":\"a?b\"}"},
        {"id with hash", "{\"id\":\"a#b\"}"},
        {"id with control character", "{\"id\":\"a\\u0001b\"}"},
        // An unpaired surrogate cannot go into a URL and come back as the same id.
        {"id with lone low surrogate", "{\"id\":\"a\\uDDDDb\"}"},
        {"id with lone high surrogate", "{\"id\":\"a\\uD834\"}"},
        {"id with swapped surrogates", "{\"id\":\"\\uDD1E\\uD834\"}"},
    };
    // Every bad body gives the same user message and the same log prefix. Only the detail after
    // the colon differs.
    for (const auto& bad : badBodies)
        QTest::newRow(bad.first) << QJsonArray{reply(200, bad.second)} << 10000 << false << int(Web::StatusBadReply)
                                 << unreadable << "could not login ann@example.org: ";
    // A 3 MiB body is refused before it is parsed, with its own log line.
    QTest::newRow("oversized") << QJsonArray{QJsonObject{{"status", 200}, {"bodySize", 3 * 1024 * 1024}}} << 10000
                               << false << int(Web::StatusBadReply) << unreadable << "http reply refused";
}

void WebTests::loginFailures()
{
    QFETCH(QJsonArray, replies);
    QFETCH(int, timeout);
    QFETCH(bool, noClass);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, logLine);

    QVERIFY(m_server->script("/login", replies));
    m_web->setTimeout(timeout);
    if (noClass)
        m_web->setClassId(QString());
    // Clears earlier lines, so the log check only sees this login. On failure the whole recording
    // is printed to help diagnosis.
    TestSupport::LogRecorder::instance().clear();
    QString text;
    QCOMPARE(int(login(text)), status);
    QCOMPARE(text, message);
    // A failed login leaves the client logged out with no student id, even if it got a partial
    // reply first.
    QVERIFY(!m_web->m_loggedIn);
    QVERIFY(m_web->m_studentId.isEmpty());
    QVERIFY2(!logged(logLine).isEmpty(), qPrintable(TestSupport::LogRecorder::instance().lines().join('\n')));
    // Credentials are kept for the automatic logins of the syncs.
    QCOMPARE(m_web->m_password, password());
}

void WebTests::closedPort()
{
    QTcpServer probe;
    // Takes a free ephemeral port and closes it, so the later connection is refused instead of
    // timing out.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    m_web->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QString message;
    QCOMPARE(login(message), Web::StatusFailed);
    QCOMPARE(message, QStringLiteral("Failed to login (1)"));
}

void WebTests::redirectsFollowedAbsoluteAndRelative()
{
    // The first hop is an absolute URL. /r/one then answers with the relative "two", which
    // resolves to /r/two, and /r/two answers with the root-relative "/three".
    const QJsonArray toR1{reply(302, {}, QJsonArray{QJsonArray{"Location", m_server->url("http", "/r/one").toString()}})};
    QVERIFY(m_server->script("/login", toR1));
    QVERIFY(m_server->script("/r/one", {reply(307, {}, QJsonArray{QJsonArray{"Location", "two"}})}));
    QVERIFY(m_server->script("/r/two", {reply(308, {}, QJsonArray{QJsonArray{"Location", "/three"}})}));
    QVERIFY(m_server->script("/three", {loginReply()}));
    QString message;
    QCOMPARE(login(message), Web::StatusOk);
    const QList<Request> requests = m_server->requests();
    QCOMPARE(m_server->paths(), (QStringList{"POST /login", "POST /r/one", "POST /r/two", "POST /three"}));
    // Each hop re-sends the same POST body. That covers 302 as well as 307 and 308.
    for (const Request& request : requests)
        QCOMPARE(request.body, requests.first().body);
}

void WebTests::https()
{
    const QString cert = m_dir.filePath("cert.pem");
    const QString key = m_dir.filePath("key.pem");
    if (!QFile::exists(cert)) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(60000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
    }
    CloudServer tls;
    QVERIFY2(tls.start({cert, key}), qPrintable(tls.failure()));
    QVERIFY(tls.script("/login", {loginReply()}, loginReply()));

    // An unknown certificate: the handshake fails before anything is sent.
    m_web->setBaseUrl(tls.url("https").toString());
    QString message;
    QCOMPARE(login(message), Web::StatusFailed);
    QCOMPARE(message, QStringLiteral("Failed to login (6)"));
    QVERIFY(!logged("SSL error(s): ").isEmpty());
    // The handshake is refused, so the login body never reaches the TLS server.
    QVERIFY(tls.requests().isEmpty());

    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificates(cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Puts the original default back when the test returns, including the early return of a failed
    // QCOMPARE, so later tests do not trust this certificate.
    struct Restore
    {
        QSslConfiguration configuration;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(configuration); }
    } restore{original};

    // A new client is created after the default configuration is changed, and only that client is
    // expected to trust the certificate.
    Web trusted;
    trusted.setBaseUrl(tls.url("https").toString());
    trusted.setClassId(classId());
    QCOMPARE(trusted.login(email(), password(), message), Web::StatusOk);
    Records::writeMarks(1);
    QCOMPARE(trusted.syncToCloud(), Web::StatusOk);
    QVERIFY(Records::journal().isEmpty());
    QCOMPARE(tls.paths(), (QStringList{"POST /login", "POST /api/marks/stu-42%20%C3%A9"}));

    // The password never goes out in the clear, not even on the service's word.
    QVERIFY(tls.script("/login", {reply(302, {}, QJsonArray{QJsonArray{"Location", m_server->url("http", "/login").toString()}})}));
    message.clear();
    QCOMPARE(trusted.login(email(), password(), message), Web::StatusFailed);
    QCOMPARE(message, QStringLiteral("Failed to login (11)"));
    // The plain server got nothing, and the TLS server is still running after the refused
    // redirect.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(tls.isRunning());
}

void WebTests::secretsNeverLogged()
{
    // A service echoing what it got, as Qt writes JSON and with every
    // non-ASCII character escaped, and the cookie in every reply.
    const QByteArray echo = QJsonDocument(QJsonObject{{"email", email()}, {"password", password()}}).toJson();
    const QByteArray asciiEcho = "{\"password\":\"Pa\\\"ss w\\u00f6rd\\\\42\",\"cookie\":\"" + cookieValue().toUtf8() + "\"}";
    QJsonObject login = loginReply();
    // The role and an echo field carry the password, so any logging of the reply would expose it.
    // The scripted body is given base64-encoded.
    login.insert("body", QString::fromLatin1(QJsonDocument(QJsonObject{{"id", "s1"},
                                                                       {"role", password()},
                                                                       {"echo", QString::fromUtf8(echo + asciiEcho)}})
                                                 .toJson()
                                                 .toBase64()));
    QVERIFY(m_server->script("/login", {login}));
    QVERIFY(m_server->script("/api/marks/s1", {reply(200, asciiEcho)}));
    // Over 10000 bytes of padding, which the log line for the fetch must not copy in full.
    QVERIFY(m_server->script("/api/students/s1", {reply(200, asciiEcho + QByteArray(10000, 'y'))}));
    TestSupport::LogRecorder::instance().clear();
    QString message;
    // this-> is required because the local QJsonObject named login hides the member function.
    QCOMPARE(this->login(message), Web::StatusOk);
    Records::writeMarks(1);
    QCOMPARE(m_web->syncToCloud(), Web::StatusOk);
    QCOMPARE(m_web->syncFromCloud(), Web::StatusOk);
    // A failure whose text Qt takes from the server.
    QVERIFY(m_server->script("/login", {reply(500, asciiEcho)}));
    QCOMPARE(this->login(message), Web::StatusFailed);

    const QStringList cookieLines = logged("cookie: session=");
    // The Set-Cookie header is logged once, and the logged line shows its HttpOnly attribute.
    QCOMPARE(cookieLines.size(), 1);
    QVERIFY2(cookieLines.first().contains("HttpOnly"), qPrintable(cookieLines.first()));
    // At least one line carries the protocol's secret marker, so secret-bearing text did reach the
    // logging path.
    QVERIFY(!logged(QLatin1String(CloudProtocol::secretMarker())).isEmpty());
    const QStringList fetched = logged("synced from cloud");
    QCOMPARE(fetched.size(), 1);
    // Kept under 3000 characters, although the reply was more than three times that size.
    QVERIFY(fetched.first().size() < 3000);
    QCOMPARE(leakedSecrets(), QStringList());
}

void WebTests::invalidBaseUrl()
{
    // The IPv6 host has no closing bracket, so the URL is invalid. This is logged when it is set,
    // before any request.
    m_web->setBaseUrl(QStringLiteral("http://[::1"));
    QVERIFY(!logged("invalid cloud URL: ").isEmpty());
    QString message;
    QCOMPARE(login(message), Web::StatusFailed);
    // Only the prefix is checked, not which failure code an invalid URL leads to.
    QVERIFY(message.startsWith(QStringLiteral("Failed to login (")));
}

void WebTests::unsupportedRequestType()
{
    // Records failed assertions instead of aborting, so the test can check which expression
    // failed.
    TestSupport::AssertRecorder asserts;
    const std::unique_ptr<Web::HttpResponse> response(
        m_web->httpRequest(static_cast<Web::HttpRequestType>(2), m_server->url(), QByteArray(), 0));
    QVERIFY(!response->reply);
    QVERIFY(response->error != QNetworkReply::NoError);
    QCOMPARE(asserts.expressions(), QStringList{"reply"});
    QVERIFY(!logged("unsupported HTTP request type (2)").isEmpty());
    // An unsupported type fails inside the client: the server sees no request.
    QVERIFY(m_server->requests().isEmpty());
}

QTEST_GUILESS_MAIN(WebTests)
#include "tst_web.moc"
