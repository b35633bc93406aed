// libFuzzer target: hostile service input through the cloud client's
// protocol functions. The bytes are split at the first two 0xff bytes into a
// login reply body, a Set-Cookie value and a Location value; the whole input
// is also tried as a stored journal text.
#include "cloudprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Always returns exactly three parts, split at no more than two 0xff bytes. For example, "a\xffb"
// gives "a", "b" and "", and an input without 0xff gives the whole input, "" and "". Any later
// 0xff bytes stay inside the third part.
QList<QByteArray> splitInput(const QByteArray& input)
{
    QList<QByteArray> parts;
    int from = 0;
    for (int i = 0; i < 2; ++i) {
        const int at = input.indexOf('\xff', from);
        if (at < 0)
            break;
        parts << input.mid(from, at - from);
        from = at + 1;
    }
    parts << input.mid(from);
    while (parts.size() < 3)
        parts << QByteArray();
    return parts;
}

void checkLoginReply(const QByteArray& body)
{
    const CloudProtocol::LoginReply reply = CloudProtocol::parseLoginReply(body);
    // An unusable reply must carry a reason for the log; a refusal with an empty problem aborts.
    if (!reply.valid) {
        if (reply.problem.isEmpty())
            abort();
        return;
    }
    if (!CloudProtocol::isSafePathSegment(reply.id))
        abort();
    // The id must stay one segment of the path, and read back unchanged.
    const QUrl base(QStringLiteral("https://127.0.0.1:8443/base/path"));
    // The base URL's own path "/base/path" must be replaced, so the path has to start with the
    // endpoint path checked below.
    const QUrl url = CloudProtocol::endpointUrl(base, QStringLiteral("/api/marks/"), reply.id);
    const QString path = url.path(QUrl::FullyEncoded);
    if (!url.isValid() || url.host() != base.host() || !path.startsWith(QLatin1String("/api/marks/")))
        abort();
    // 11 is the length of "/api/marks/", so what remains is exactly what endpointUrl appended for
    // the id.
    const QString segment = path.mid(11);
    if (segment.isEmpty() || segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('?'))
        || segment.contains(QLatin1Char('#')))
        abort();
    // Percent-decoding the segment must give back the id character for character, so the encoding
    // loses nothing.
    if (QUrl::fromPercentEncoding(segment.toLatin1()) != reply.id)
        abort();
}

void checkCookies(const QByteArray& header)
{
    const QString marker = QLatin1String(CloudProtocol::secretMarker());
    for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(header)) {
        const QString value = QString::fromUtf8(cookie.value());
        const QString logged = CloudProtocol::maskSecrets(CloudProtocol::cookieForLog(cookie), {value});
        // Aborts only when a cookie value survives masking in its log line. Empty values, and
        // values that occur inside the marker text itself, are skipped because they cannot be told
        // apart from the marker.
        if (!value.isEmpty() && !marker.contains(value) && logged.contains(value))
            abort();
    }
}

void checkLocation(const QByteArray& location)
{
    const QUrl request(QStringLiteral("https://127.0.0.1:8443/login"));
    QString refusal;
    const QUrl target = CloudProtocol::redirectTarget(request, QUrl::fromEncoded(location), &refusal);
    if (!target.isValid()) {
        if (refusal.isEmpty())
            abort();
        return;
    }
    // Any redirect that is allowed must lead to an https URL with a host; the scheme is compared
    // case-insensitively.
    if (target.scheme().toLower() != QLatin1String("https") || target.host().isEmpty())
        abort();
}

void checkJournalText(const QByteArray& text)
{
    QByteArray body;
    // Only texts that uploadBody accepts are checked. The result must parse back as an object
    // whose "theClass" equals the given id, even when the text already had such a member.
    if (!CloudProtocol::uploadBody(QString::fromUtf8(text), QStringLiteral("0123456789abcdef01234567"), body))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()
        || document.object().value(QLatin1String("theClass")).toString() != QLatin1String("0123456789abcdef01234567"))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const QList<QByteArray> parts = splitInput(input);
    checkLoginReply(parts.at(0));
    checkCookies(parts.at(1));
    checkLocation(parts.at(2));
    checkJournalText(input);
    // The result is discarded; the call only has to complete, with the cookie part used as the
    // secret to mask.
    CloudProtocol::textForLog(input, {QString::fromUtf8(parts.at(1))});
    return 0;
}
