#ifndef WEB_H
#define WEB_H

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace didevevu {
class Database;
class JournalRemover;
}

// The client of the classroom cloud service: login, upload of the sync
// journal, the student fetch and the periodic sync. Every request waits for
// its own reply in a nested event loop; main thread only.
class Web : public QObject
{
    Q_OBJECT

public:
    enum HttpRequestType { HttpGet = 0, HttpPost = 1 };

    enum Status {
        StatusOk = 0,
        StatusFailed = 1,           // network, server or protocol failure
        StatusWrongCredentials = 2, // the service refused the e-mail and password
        StatusNoClass = 4,          // no class to file the results under
        StatusBadReply = 5          // the service answered, but its login reply is unusable
    };

    // The result of one request; deleting it schedules the reply for deletion.
    struct HttpResponse
    {
        ~HttpResponse();
        QNetworkReply* reply = nullptr; // null after too many redirects or a refused one
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
        QJsonObject json;
        QByteArray body;       // as received, at most a little over the reply limit
        bool oversized = false; // the reply was refused for its size
    };

    explicit Web(QObject* parent = nullptr);
    ~Web() override;

    // The base URL and class identifier configured for this build (empty
    // when none is).
    static QString configuredBaseUrl();
    static QString configuredClassId();

    void setBaseUrl(const QString& url);
    void setTimeout(int ms);
    void setClassId(const QString& classId);

    Status login(const QString& email, const QString& password, QString& errorMessage);
    void resetSession();
    HttpResponse* httpRequest(HttpRequestType type, const QUrl& url, const QByteArray& body, int redirects);
    void startPeriodicSync();

signals:
    void syncStatusChanged();

public slots:
    Status syncToCloud();
    Status syncFromCloud();
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

public:
    // Read directly by the login and the system facade.
    QUrl m_baseUrl;
    int m_timeout = 10000;
    QString m_email;
    QString m_password;
    QString m_studentId;
    QString m_classId;
    bool m_loggedIn = false;
    bool m_syncing = false;
    QString m_syncStatusMessage;
    QNetworkAccessManager m_networkAccessManager;
    QTimer m_syncTimer;

private:
    bool sessionUser(int& userId) const;
    bool beginSync(int& userId, Status& status);
    void endSync();
    Status uploadJournal(int userId);
    didevevu::JournalRemover* journalRemover(didevevu::Database* db);
    bool waitForJournalRemover();
    void adjustSyncTimer(Status status);
    QStringList secrets(const QUrl& url) const;
    QString masked(const QString& text, const QUrl& url = QUrl()) const;
    static HttpResponse* failedResponse(QNetworkReply::NetworkError error, const QString& text);

    QString m_configuredClassId;
    QStringList m_cookieValues; // every session cookie value seen, kept out of the log
    std::unique_ptr<didevevu::JournalRemover> m_journalRemover;
};

#endif // WEB_H
