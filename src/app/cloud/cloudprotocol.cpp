/*
 * Holds stateless helpers for the cloud client: parsing and vetting the login reply, building
 * endpoint URLs from a student id, and vetting redirects. Further helpers choose an endpoint per
 * journal kind, add the class to an upload body, and prepare cookies and bodies for logs with
 * secrets masked. The only shared data is the endpoint table. isSafePathSegment guards the id that
 * parseLoginReply accepts and that endpointUrl later puts into a path.
 */
#include "cloudprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkCookie>
#include <QTextCodec>

#include <algorithm>

// The table is indexed by journal kind and ended by nullptr, which endpointForKind relies on to
// stop.
const char* const g_journalTypeToEndpoint[] = {
    "/api/answers/", "/api/marks/", "/api/ratings/", "/api/elements/", "/api/studentcontext/", nullptr,
};

namespace {

bool isValidUtf8(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars counts a multi-byte sequence cut off at the end, so a truncated final
    // character is refused too.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The text as it stands between the quotes of a JSON string, both as Qt
// writes it and with every non-ASCII character escaped.
QStringList jsonForms(const QString& text)
{
    // Wrapping the text in a one-element array and cutting two characters from each end (the
    // bracket and the quote) leaves the escaped string body, so a"b becomes a\"b.
    QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    quoted = quoted.mid(2, quoted.size() - 4);
    QString ascii;
    for (const QChar c : QString::fromUtf8(quoted)) {
        if (c.unicode() < 0x80)
            ascii += c;
        else
            ascii += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return {QString::fromUtf8(quoted), ascii, ascii.toUpper().replace(QLatin1String("\\U"), QLatin1String("\\u"))};
}

} // namespace

CloudProtocol::LoginReply CloudProtocol::parseLoginReply(const QByteArray& body)
{
    LoginReply reply;
    // The checks run cheapest first, and each one sets only problem; valid stays false until every
    // check passes.
    if (body.size() > kMaxReplyBytes) {
        reply.problem = QStringLiteral("the reply is larger than 1 MiB");
        return reply;
    }
    if (body.contains('\0')) {
        reply.problem = QStringLiteral("the reply holds NUL bytes");
        return reply;
    }
    if (!isValidUtf8(body)) {
        reply.problem = QStringLiteral("the reply is not UTF-8 text");
        return reply;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reply.problem = error.error != QJsonParseError::NoError
                            ? QStringLiteral("the reply is no JSON (%1)").arg(error.errorString())
                            : QStringLiteral("the reply is no JSON object");
        return reply;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isString()) {
        reply.problem = QStringLiteral("the reply holds no student id");
        return reply;
    }
    if (!isSafePathSegment(id.toString())) {
        reply.problem = QStringLiteral("the reply's student id is not usable");
        return reply;
    }
    reply.id = id.toString();
    // An absent or non-string role gives an empty string, since the role is not required.
    reply.role = object.value(QLatin1String("role")).toString();
    reply.valid = true;
    return reply;
}

bool CloudProtocol::isSafePathSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return false;
    // An unpaired surrogate would be sent as U+FFFD: the URL would name someone else.
    if (QString::fromUtf8(segment.toUtf8()) != segment)
        return false;
    for (const QChar c : segment) {
        const ushort u = c.unicode();
        // Refuses C0 and C1 control characters and DEL, as well as the characters that would end
        // or split a path segment or start a query or fragment.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return false;
    }
    return true;
}

QUrl CloudProtocol::endpointUrl(const QUrl& base, const QString& path, const QString& id)
{
    QUrl url(base);
    // Percent-encoding keeps the id a single segment: an id "a b" becomes a%20b, and any reserved
    // character is escaped rather than read as a separator.
    url.setPath(path + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::TolerantMode);
    return url;
}

QUrl CloudProtocol::redirectTarget(const QUrl& requestUrl, const QUrl& location, QString* refusal)
{
    // A relative Location is resolved against the request URL first, so a path-only Location keeps
    // the request's scheme and host.
    const QUrl target = requestUrl.resolved(location);
    const QString scheme = target.scheme().toLower();
    QString problem;
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        problem = QStringLiteral("unusable redirection target");
    else if (requestUrl.scheme().toLower() == QLatin1String("https") && scheme != QLatin1String("https"))
        problem = QStringLiteral("redirection from https to http refused");
    if (problem.isEmpty())
        return target;
    // refusal is written only when a pointer is given; the empty QUrl is what tells the caller the
    // redirect was refused.
    if (refusal)
        *refusal = problem;
    return QUrl();
}

const char* CloudProtocol::endpointForKind(int kind)
{
    // Any kind outside 0 to 4, negative values included, reaches the terminator and gets nullptr.
    for (int i = 0; g_journalTypeToEndpoint[i]; ++i) {
        if (i == kind)
            return g_journalTypeToEndpoint[i];
    }
    return nullptr;
}

bool CloudProtocol::uploadBody(const QString& json, const QString& classId, QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    QJsonObject object = document.object();
    // insert replaces any theClass the JSON already holds, and body is left untouched when the
    // text is not a JSON object.
    object.insert(QLatin1String("theClass"), classId);
    body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return true;
}

QString CloudProtocol::cookieForLog(const QNetworkCookie& cookie)
{
    QNetworkCookie withoutValue(cookie);
    // The raw form keeps the name and attributes such as domain and path, but not the value.
    withoutValue.setValue(QByteArray());
    return QString::fromUtf8(withoutValue.toRawForm());
}

QString CloudProtocol::maskSecrets(QString text, const QStringList& secrets)
{
    QStringList forms;
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        // Each secret is searched for raw, percent-encoded as in a query, and in its three JSON
        // forms. Empty secrets are skipped, because replacing an empty string would insert the
        // marker everywhere.
        forms << secret << QString::fromLatin1(QUrl::toPercentEncoding(secret)) << jsonForms(secret);
    }
    // Longest first, so that a secret inside another is not masked half.
    std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QString marker = QLatin1String(secretMarker());
    for (const QString& form : qAsConst(forms)) {
        if (!form.isEmpty())
            text.replace(form, marker);
    }
    return text;
}

QString CloudProtocol::textForLog(const QByteArray& body, const QStringList& secrets)
{
    // Text after the first NUL is dropped before decoding. Masking runs before truncation, so a
    // secret crossing the cut is still replaced, and the size reported is that of the whole body.
    const int end = body.indexOf('\0');
    QString text = maskSecrets(QString::fromUtf8(end < 0 ? body : body.left(end)), secrets);
    if (text.size() > kMaxLoggedChars)
        text = text.left(kMaxLoggedChars) + QStringLiteral("... (%1 bytes)").arg(body.size());
    return text;
}
