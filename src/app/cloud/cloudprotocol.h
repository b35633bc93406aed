#ifndef CLOUDPROTOCOL_H
#define CLOUDPROTOCOL_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkCookie;

// The cloud client's handling of what the service sends and what is sent to
// it: pure functions, so that hostile input can be tried on them alone.
class CloudProtocol
{
public:
    // Replies larger than this are refused unread.
    static const qint64 kMaxReplyBytes = 1024 * 1024;
    // Server text written to the log is cut to this many characters.
    static const int kMaxLoggedChars = 2000;

    struct LoginReply
    {
        bool valid = false;
        QString id;
        QString role;
        QString problem; // why the reply is unusable, for the log
    };

    // The student id (one safe path segment) and role of a login reply body.
    static LoginReply parseLoginReply(const QByteArray& body);
    static bool isSafePathSegment(const QString& segment);

    // The base URL with its path replaced by path + the percent-encoded id.
    static QUrl endpointUrl(const QUrl& base, const QString& path, const QString& id = QString());

    // The redirection target resolved against the request URL; an invalid URL,
    // with the reason in refusal, when it must not be followed.
    static QUrl redirectTarget(const QUrl& requestUrl, const QUrl& location, QString* refusal);

    // The upload path of a journal kind; null for a kind without one.
    static const char* endpointForKind(int kind);

    // A stored journal text with "theClass" added, in compact form; false
    // when the text is no JSON object.
    static bool uploadBody(const QString& json, const QString& classId, QByteArray& body);

    // A cookie by name and attributes, without its value.
    static QString cookieForLog(const QNetworkCookie& cookie);

    // Every occurrence of a secret (also as it appears inside JSON text or a
    // URL) replaced by a marker.
    static QString maskSecrets(QString text, const QStringList& secrets);
    static const char* secretMarker() { return "<hidden>"; }

    // Body bytes up to the first NUL as UTF-8, masked, then cut for the log.
    static QString textForLog(const QByteArray& body, const QStringList& secrets);

private:
    CloudProtocol() = delete;
};

extern const char* const g_journalTypeToEndpoint[];

#endif // CLOUDPROTOCOL_H
