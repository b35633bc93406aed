/*
 * Talks to the cloud service over HTTP. Each request blocks in its own nested event loop until the
 * reply finishes, times out or exceeds the size limit, and redirects are followed by hand only
 * after each target is checked. Every cookie value received is remembered so it can be masked in
 * the log. Login posts the credentials, validates the reply and records the student id and the
 * configured class. Sync runs are bracketed by beginSync and endSync, which log in when needed and
 * keep runs from overlapping. The upload posts each journal entry, hands sent entries to a
 * JournalRemover and waits for it before reporting, while the timer's interval backs off on
 * failure.
 */
#include "web.h"

#include "cloudprotocol.h"
#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "journalremover.h"
#include "returncodes.h"
#include "usersession.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

#ifndef ARVOLIN_CLOUD_BASE_URL
#define ARVOLIN_CLOUD_BASE_URL ""
#endif
#ifndef ARVOLIN_CLOUD_CLASS_ID
// With an empty class id, login ends in StatusNoClass unless setClassId supplies one first.
#define ARVOLIN_CLOUD_CLASS_ID ""
#endif

namespace {

const char kModule[] = "qz-web";
// Interval in milliseconds used when periodic sync starts and after every successful run.
const int kSyncInterval = 2000;
// Upper bound of the backoff in adjustSyncTimer.
const int kMaxSyncInterval = 20000;
// Redirects followed per request. The first request has count 0, so hops 1 to 3 are followed and a
// fourth redirect is refused.
const int kMaxRedirects = 3;
// How often waitForJournalRemover checks whether the remover is idle.
const int kRemoverPollMs = 5;

using Response = std::unique_ptr<Web::HttpResponse>;

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// deleteLater defers deletion to the event loop, so a reply can be released while its signals are
// still being delivered.
Web::HttpResponse::~HttpResponse()
{
    if (reply)
        reply->deleteLater();
}

Web::Web(QObject* parent)
    : QObject(parent)
    , m_configuredClassId(configuredClassId())
{
    // Redirects are followed here, so that each target can be checked.
    m_networkAccessManager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Errors are only logged; nothing here ignores them, so Qt fails the request.
    connect(&m_networkAccessManager, &QNetworkAccessManager::sslErrors, this, &Web::sslErrors);
    // The timer drives the upload direction only, and the Status it returns is dropped.
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { syncToCloud(); });
}

Web::~Web() = default;

// One remover is kept per database path. A database at another path replaces it, and resetting the
// unique_ptr destroys the old remover.
didevevu::JournalRemover* Web::journalRemover(didevevu::Database* db)
{
    if (!m_journalRemover || m_journalRemover->path() != db->path())
        m_journalRemover.reset(new didevevu::JournalRemover(db->path()));
    return m_journalRemover.get();
}

// Waits for the sent entries to leave the journal; the main thread goes on
// with its events meanwhile. False when a deletion failed.
bool Web::waitForJournalRemover()
{
    // No remover means no removal was ever queued.
    if (!m_journalRemover)
        return true;
    if (!m_journalRemover->isIdle()) {
        // Polls instead of waiting on a signal. The nested loop keeps other events, including the
        // sync timer, running meanwhile, which is why beginSync checks m_syncing.
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_journalRemover->isIdle())
                loop.quit();
        });
        poll.start(kRemoverPollMs);
        loop.exec();
    }
    // The failure is read only after the remover is idle, so it covers every queued removal.
    return !m_journalRemover->takeFailure();
}

QString Web::configuredBaseUrl()
{
    return QStringLiteral(ARVOLIN_CLOUD_BASE_URL);
}

QString Web::configuredClassId()
{
    return QStringLiteral(ARVOLIN_CLOUD_CLASS_ID);
}

void Web::setBaseUrl(const QString& url)
{
    // An invalid URL is still stored and only logged; later requests are built from it as it is.
    m_baseUrl = QUrl(url, QUrl::TolerantMode);
    if (!m_baseUrl.isValid())
        DLOG(ErrorLevel, kModule, "invalid cloud URL: %s\n", utf8(m_baseUrl.errorString()).constData());
}

void Web::setTimeout(int ms)
{
    m_timeout = ms;
}

void Web::setClassId(const QString& classId)
{
    // Takes effect at the next login, which is where m_classId is copied from this value.
    m_configuredClassId = classId;
}

void Web::resetSession()
{
    // Email and password are kept, so beginSync can log in again on its own.
    m_loggedIn = false;
    m_studentId.clear();
    m_classId.clear();
}

// The reply stays null, which is how callers tell these results from real replies; the caller owns
// the returned object.
Web::HttpResponse* Web::failedResponse(QNetworkReply::NetworkError error, const QString& text)
{
    HttpResponse* response = new HttpResponse;
    response->error = error;
    response->errorString = text;
    return response;
}

// The password, every cookie value seen so far and the jar's cookies for the URL. With the default
// invalid URL, the jar is skipped.
QStringList Web::secrets(const QUrl& url) const
{
    QStringList list{m_password};
    list << m_cookieValues;
    if (url.isValid()) {
        for (const QNetworkCookie& cookie : m_networkAccessManager.cookieJar()->cookiesForUrl(url))
            list << QString::fromUtf8(cookie.value());
    }
    return list;
}

QString Web::masked(const QString& text, const QUrl& url) const
{
    return CloudProtocol::maskSecrets(text, secrets(url));
}

// Returns a response the caller owns and must delete, which in turn schedules the reply's
// deletion. Redirects recurse with the same type and body.
Web::HttpResponse* Web::httpRequest(HttpRequestType type, const QUrl& url, const QByteArray& body, int redirects)
{
    DLOG_ENTERED(kModule);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A type outside the switch leaves reply null and takes the error path below.
    QNetworkReply* reply = nullptr;
    switch (type) {
    case HttpGet:
        reply = m_networkAccessManager.get(request);
        break;
    case HttpPost:
        reply = m_networkAccessManager.post(request, body);
        break;
    }
    if (!reply) {
        DLOG(FatalLevel, kModule, "unsupported HTTP request type (%d)", int(type));
        DASSERT(reply, nullptr);
        return failedResponse(QNetworkReply::ProtocolInvalidOperationError,
                              QStringLiteral("unsupported HTTP request type"));
    }
    // Past the limit the reply stalls instead of filling memory, and is refused.
    reply->setReadBufferSize(CloudProtocol::kMaxReplyBytes + 1);

    // Wait for this reply alone: another request of this client may finish
    // in a nested loop meanwhile.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool oversized = false;
    // abort makes the reply emit finished, which quits the loop.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    const auto checkSize = [&] {
        // A declared Content-Length lets a large reply be refused before its body arrives; without
        // the header, the value is 0.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!oversized && !reply->isFinished()
            && (reply->bytesAvailable() > CloudProtocol::kMaxReplyBytes || declared > CloudProtocol::kMaxReplyBytes)) {
            oversized = true;
            reply->abort();
        }
    };
    // Size is checked once the headers arrive and again on each chunk of data.
    connect(reply, &QNetworkReply::metaDataChanged, &loop, checkSize);
    connect(reply, &QNetworkReply::readyRead, &loop, checkSize);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    // Skips the loop when the reply has already finished, since nothing would then quit it before
    // the timer.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // Cookies are collected from every reply, including failed ones and redirect hops, so later
    // log lines mask them.
    const QList<QNetworkCookie> cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    for (const QNetworkCookie& cookie : cookies) {
        const QString value = QString::fromUtf8(cookie.value());
        if (!value.isEmpty() && !m_cookieValues.contains(value))
            m_cookieValues << value;
    }

    Response response(new HttpResponse);
    response->reply = reply;
    // Timeout is tested before size, so a reply aborted by the timer counts as timed out.
    if (timedOut || !reply->isFinished()) {
        reply->abort();
        DLOG(WarnLevel, kModule, "http request timed out");
        response->error = QNetworkReply::TimeoutError;
        response->errorString = QStringLiteral("Connection timed out.");
        return response.release();
    }
    if (oversized) {
        DLOG(WarnLevel, kModule, "http reply refused: larger than %lld bytes", CloudProtocol::kMaxReplyBytes);
        response->error = QNetworkReply::ProtocolFailure;
        response->errorString = QStringLiteral("The reply is too large.");
        response->oversized = true;
        return response.release();
    }
    if (reply->error() != QNetworkReply::NoError) {
        response->error = reply->error();
        // The error text can contain URL or cookie data, so it is masked before being stored and
        // logged.
        response->errorString = masked(reply->errorString(), url);
        DLOG(WarnLevel, kModule, "http request error (%d) - \"%s\"", int(response->error),
             utf8(response->errorString).constData());
        return response.release();
    }

    // The body is read even for a redirect, and it is logged before the redirect is handled.
    response->body = reply->readAll();
    DLOG(DebugLevel, kModule, "http response: %s\n",
         utf8(CloudProtocol::textForLog(response->body, secrets(url))).constData());
    // Text that is not a JSON object yields an empty object.
    const QJsonObject json = QJsonDocument::fromJson(response->body).object();

    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (location.isValid()) {
        // Releases this hop's response, scheduling its reply for deletion before the next request
        // starts.
        response.reset();
        const QUrl target = location.toUrl();
        DLOG(DebugLevel, kModule, "http redirect requested to: %s", utf8(masked(target.toString(), url)).constData());
        if (redirects >= kMaxRedirects) {
            DLOG(WarnLevel, kModule, "max redirect count reached. bailing out!");
            // NoError with a null reply: callers treat the missing reply as a failure. The last
            // hop's JSON is kept.
            HttpResponse* bailed = failedResponse(QNetworkReply::NoError, QString());
            bailed->json = json;
            return bailed;
        }
        QString refusal;
        const QUrl resolved = CloudProtocol::redirectTarget(url, target, &refusal);
        if (!resolved.isValid()) {
            DLOG(WarnLevel, kModule, "http redirect not followed: %s", utf8(refusal).constData());
            // The error code depends on the scheme of the request that asked for the redirect.
            return failedResponse(url.scheme() == QLatin1String("https") ? QNetworkReply::InsecureRedirectError
                                                                         : QNetworkReply::ProtocolUnknownError,
                                  refusal);
        }
        return httpRequest(type, resolved, body, redirects + 1);
    }
    response->json = json;
    return response.release();
}

Web::Status Web::login(const QString& email, const QString& password, QString& errorMessage)
{
    DLOG_ENTERED(kModule);
    // Resetting first means any failure below leaves the client logged out. The credentials are
    // kept for later automatic logins.
    resetSession();
    m_email = email;
    m_password = password;

    const QJsonObject credentials{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const Response response(httpRequest(HttpPost, CloudProtocol::endpointUrl(m_baseUrl, QStringLiteral("/login")),
                                        QJsonDocument(credentials).toJson(), 0));
    const QByteArray emailText = utf8(email);
    Status status = StatusOk;
    if (response->reply && response->error == QNetworkReply::AuthenticationRequiredError) {
        DLOG(WarnLevel, kModule, "could not authenticate %s", emailText.constData());
        errorMessage = QStringLiteral("Could not login; wrong email or password.");
        status = StatusWrongCredentials;
    } else if (response->oversized) {
        DLOG(WarnLevel, kModule, "could not login %s: the service's reply is too large", emailText.constData());
        errorMessage = QStringLiteral("Could not login; the service's reply could not be read.");
        status = StatusBadReply;
    } else if (!response->reply || response->error != QNetworkReply::NoError) {
        DLOG(WarnLevel, kModule, "could not login %s", emailText.constData());
        errorMessage = QStringLiteral("Failed to login (%1)").arg(int(response->error));
        status = StatusFailed;
    } else {
        // Only the final hop's Set-Cookie header is listed here; cookies from earlier hops are in
        // the jar but not logged.
        const QList<QNetworkCookie> cookies =
            response->reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        for (const QNetworkCookie& cookie : cookies)
            DLOG(DebugLevel, kModule, "cookie: %s", utf8(masked(CloudProtocol::cookieForLog(cookie))).constData());
        // Missing cookies are only warned about; login can still succeed.
        if (cookies.isEmpty())
            DLOG(WarnLevel, kModule, "did not get any cookies on login");

        const CloudProtocol::LoginReply reply = CloudProtocol::parseLoginReply(response->body);
        if (!reply.valid) {
            DLOG(WarnLevel, kModule, "could not login %s: %s", emailText.constData(), utf8(reply.problem).constData());
            errorMessage = QStringLiteral("Could not login; the service's reply could not be read.");
            status = StatusBadReply;
        } else if (m_configuredClassId.isEmpty()) {
            DLOG(WarnLevel, kModule, "student not associated with any classes");
            errorMessage = QStringLiteral("Could not login; not associated with any classes.");
            status = StatusNoClass;
        } else {
            DLOG(InfoLevel, kModule, "%s logged in; role=%s id=%s", emailText.constData(),
                 utf8(masked(reply.role)).constData(), utf8(masked(reply.id)).constData());
            m_studentId = reply.id;
            m_classId = m_configuredClassId;
        }
    }
    // Logged in only when every check above passed.
    m_loggedIn = status == StatusOk;
    return status;
}

bool Web::sessionUser(int& userId) const
{
    // Without a framework model, session or user info there is nothing to sync.
    didevevu::FrameworkModel* model = didevevu::FrameworkManager::getInstance()->getModel();
    didevevu::UserSession* session = model ? model->getUserSession() : nullptr;
    if (!session || !session->getUserInfo())
        return false;
    userId = session->getUserInfo()->id();
    return true;
}

Web::Status Web::uploadJournal(int userId)
{
    didevevu::Database* db = didevevu::FrameworkManager::getInstance()->getDatabase();
    QList<didevevu::Database::JournalEntry> entries;
    // Anything other than RC_OK, or no database, fails the run before anything is sent.
    if (!db || db->getJournalEntries(userId, entries) != RC_OK) {
        DLOG(ErrorLevel, kModule, "could not read the sync journal");
        m_syncStatusMessage = QStringLiteral("Failed to read the sync journal.");
        return StatusFailed;
    }
    if (!entries.isEmpty())
        DLOG(DebugLevel, kModule, "%d entries to sync", int(entries.size()));
    // A reset of the student's progress while a request waits erases what
    // was read here, and its ids go to new entries.
    const int generation = db->journalGeneration();
    // A remover is created only when there are entries, so inside the loop remover is never null.
    didevevu::JournalRemover* remover = entries.isEmpty() ? nullptr : journalRemover(db);

    Status status = StatusOk;
    for (const didevevu::Database::JournalEntry& entry : qAsConst(entries)) {
        // A login from elsewhere may have failed while an upload waited.
        if (!m_loggedIn) {
            DLOG(WarnLevel, kModule, "sync stopped: no longer logged in");
            m_syncStatusMessage = QStringLiteral("Failed to login.");
            status = StatusFailed;
            break;
        }
        // Once the generation changes, the entries read above are gone, so no more of them are
        // sent.
        if (db->journalGeneration() != generation) {
            DLOG(InfoLevel, kModule, "sync stopped: the journal was emptied meanwhile");
            break;
        }
        if (db->isDamaged()) {
            // Calls dropQueued on the remover before failing the run.
            remover->dropQueued();
            m_syncStatusMessage = QStringLiteral("Failed to read the sync journal.");
            status = StatusFailed;
            break;
        }
        // Entries that could not leave the journal would be sent again.
        if (remover->hasFailed())
            break;
        // A damaged entry is kept for someone to look at, and holds up no other.
        const char* endpoint = CloudProtocol::endpointForKind(entry.type);
        if (!endpoint) {
            DLOG(ErrorLevel, kModule, "journal entry %d has a kind without upload path (%d); kept, not sent", entry.id,
                 int(entry.type));
            continue;
        }
        QByteArray body;
        // Adds "theClass" with the class chosen at login.
        if (!CloudProtocol::uploadBody(entry.json, m_classId, body)) {
            DLOG(ErrorLevel, kModule, "journal entry %d is no JSON object; kept, not sent", entry.id);
            continue;
        }
        const QUrl url = CloudProtocol::endpointUrl(m_baseUrl, QLatin1String(endpoint), m_studentId);
        DLOG(DebugLevel, kModule, "syncing %s (%s)", utf8(url.toString()).constData(),
             utf8(masked(QString::fromUtf8(body))).constData());
        const Response response(httpRequest(HttpPost, url, body, 0));
        if (!response->reply || response->error != QNetworkReply::NoError) {
            m_syncStatusMessage = QStringLiteral("Failed to sync (%1)").arg(int(response->error));
            // An authentication error clears the session, so the next run logs in again.
            if (response->error == QNetworkReply::AuthenticationRequiredError) {
                resetSession();
                DLOG(WarnLevel, kModule, "sync failed (auth)");
            } else {
                DLOG(WarnLevel, kModule, "sync failed");
            }
            status = StatusFailed;
            break;
        }
        DLOG(DebugLevel, kModule, "entry sync success");
        // The removal is only queued here; its outcome is collected by waitForJournalRemover.
        remover->remove(userId, entry.id, entry.json);
    }
    // Also runs after a break, so removals already queued finish before the run reports.
    if (!waitForJournalRemover()) {
        DLOG(ErrorLevel, kModule, "journal entries were sent but could not be removed");
        m_syncStatusMessage = QStringLiteral("Failed to update the sync journal.");
        status = StatusFailed;
    }
    return status;
}

void Web::adjustSyncTimer(Status status)
{
    // Only startPeriodicSync starts the timer; while it is stopped, nothing is adjusted.
    if (!m_syncTimer.isActive())
        return;
    const int current = m_syncTimer.interval();
    // A failure multiplies by 1.5, truncated, up to the cap: 2000, 3000, 4500, 6750, 10125, 15187,
    // then 20000. Success returns to 2000.
    const int next = status == StatusOk ? kSyncInterval : std::min(int(current * 1.5), kMaxSyncInterval);
    if (next == current)
        return;
    DLOG(DebugLevel, kModule, "restarting sync timer with interval=%d", next);
    // start also restarts the countdown from zero.
    m_syncTimer.start(next);
}

Web::Status Web::syncToCloud()
{
    DLOG_ENTERED(kModule);
    int userId = 0;
    Status status = StatusOk;
    // No user or a run already under way is not a failure, so StatusOk is returned without
    // adjusting the timer.
    if (!beginSync(userId, status))
        return StatusOk;
    // A failed login skips the upload but still lengthens the timer interval.
    if (status == StatusOk)
        status = uploadJournal(userId);
    adjustSyncTimer(status);
    endSync();
    return status;
}

Web::Status Web::syncFromCloud()
{
    DLOG_ENTERED(kModule);
    int userId = 0;
    Status status = StatusOk;
    if (!beginSync(userId, status))
        return StatusOk;
    if (status == StatusOk) {
        const QUrl url = CloudProtocol::endpointUrl(m_baseUrl, QStringLiteral("/api/students/"), m_studentId);
        DLOG(DebugLevel, kModule, "syncing from %s", utf8(url.toString()).constData());
        // The reply is only logged; nothing from it is stored.
        const Response response(httpRequest(HttpGet, url, QByteArray(), 0));
        if (!response->reply || response->error != QNetworkReply::NoError)
            DLOG(WarnLevel, kModule, "failed to sync from cloud");
        else
            DLOG(InfoLevel, kModule, "synced from cloud: \n%s",
                 utf8(CloudProtocol::textForLog(response->body, secrets(url))).constData());
    }
    endSync();
    return status;
}

// Starts a sync run: false when nobody is signed on or a run is under way (the timer fires inside
// the nested loop of a running request too). Logs in first when needed; status tells how that went.
bool Web::beginSync(int& userId, Status& status)
{
    if (!sessionUser(userId)) {
        DLOG(DebugLevel, kModule, "no user session set yet");
        return false;
    }
    if (m_syncing)
        return false;
    m_syncing = true;
    m_syncStatusMessage.clear();
    // Lets observers see m_syncing set and the old message cleared.
    emit syncStatusChanged();

    status = StatusOk;
    if (!m_loggedIn) {
        // login writes its own message first, which is logged and then replaced by a short one.
        status = login(m_email, m_password, m_syncStatusMessage);
        if (status != StatusOk) {
            DLOG(ErrorLevel, kModule, "sync login failed (%s)", utf8(m_syncStatusMessage).constData());
            m_syncStatusMessage = QStringLiteral("Failed to login.");
        }
    }
    return true;
}

void Web::endSync()
{
    // Cleared on every path that got past beginSync, so the next timer tick can run.
    m_syncing = false;
    emit syncStatusChanged();
}

void Web::startPeriodicSync()
{
    m_syncTimer.start(kSyncInterval);
}

void Web::sslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    Q_UNUSED(reply)
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    DLOG(ErrorLevel, kModule, "SSL error(s): %s", utf8(texts.join(QLatin1String(", "))).constData());
}
