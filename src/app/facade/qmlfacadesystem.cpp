/*
 * Exposes application-wide state to QML: product names, debug and login flags, web sync status,
 * audio devices and help pages. Each value is read through to the application singleton or the
 * audio layer on every access. The constructor forwards sync and device-setting signals as
 * property notifications, and update() lets a page ask for fresh device lists. tryLogin() keeps
 * the message of the last login attempt to finish for the page.
 */
#include "qmlfacadesystem.h"

#include "arvolin.h"
#include "audio.h"
#include "debugging.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QmlFacadeSystem::QmlFacadeSystem(QObject* parent)
    : QObject(parent)
{
    // Both sync properties read the web object's fields, so a single status change re-notifies
    // both.
    connect(&Arvolin::getInstance()->web, &Web::syncStatusChanged, this, &QmlFacadeSystem::refreshSyncStatus);
    // A device chosen anywhere shows on every page at once.
    Settings* settings = Settings::instance();
    connect(settings, &Settings::changed_input_device, this, &QmlFacadeSystem::inputDeviceChanged);
    connect(settings, &Settings::changed_output_device, this, &QmlFacadeSystem::outputDeviceChanged);
}

QString QmlFacadeSystem::sku() const
{
    return Arvolin::getInstance()->sku;
}

QString QmlFacadeSystem::appFamilyName() const
{
    return Arvolin::getInstance()->appFamilyName;
}

QString QmlFacadeSystem::appName() const
{
    return Arvolin::getInstance()->appName;
}

QString QmlFacadeSystem::appNameShort() const
{
    return Arvolin::getInstance()->appNameShort;
}

bool QmlFacadeSystem::debugMode() const
{
    return Arvolin::getInstance()->debugMode;
}

bool QmlFacadeSystem::isLoggedIn() const
{
    return Arvolin::getInstance()->isLoggedIn;
}

bool QmlFacadeSystem::isSyncing() const
{
    return Arvolin::getInstance()->web.m_syncing;
}

QString QmlFacadeSystem::syncStatusMessage() const
{
    return Arvolin::getInstance()->web.m_syncStatusMessage;
}

QString QmlFacadeSystem::qmlPath() const
{
    return Arvolin::getInstance()->qmlPath;
}

QString QmlFacadeSystem::inputDeviceName() const
{
    return Audio::inputDeviceName();
}

QStringList QmlFacadeSystem::inputDeviceList() const
{
    return Audio::inputDeviceList();
}

QString QmlFacadeSystem::outputDeviceName() const
{
    return Audio::outputDeviceName();
}

QStringList QmlFacadeSystem::outputDeviceList() const
{
    return Audio::outputDeviceList();
}

bool QmlFacadeSystem::tryLogin(const QString& email, const QString& password)
{
    m_loginErrorMessage.clear();
    // The login waits in nested event loops, where a second click calls in
    // again: each call fills its own message, the last to end is shown.
    QString message;
    const bool loggedIn = Arvolin::getInstance()->loginCloud(email, password, message);
    m_loginErrorMessage = message;
    // Emitted whether or not the login succeeded, so pages re-read both values after every
    // attempt.
    emit isLoggedInChanged();
    emit loginErrorMessageChanged();
    return loggedIn;
}

void QmlFacadeSystem::update()
{
    // The lists are not cached here; the signals make pages call the Audio lists again.
    emit inputDeviceListChanged();
    emit outputDeviceListChanged();
}

void QmlFacadeSystem::displayAbout()
{
    Arvolin::getInstance()->displayAbout();
}

void QmlFacadeSystem::displayHelp()
{
    Arvolin::getInstance()->displayHelpUrl();
}

QString QmlFacadeSystem::helpPage(const QString& name) const
{
    // A plain page name only: nothing outside the help directory is read.
    static const QRegularExpression pageName(QStringLiteral("^[a-z0-9_-]+\\.html$"));
    Arvolin* app = Arvolin::getInstance();
    if (app == nullptr || app->docsPath.isEmpty() || !pageName.match(name).hasMatch())
        return QString();
    QFile file(QDir(app->docsPath).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString html = QString::fromUtf8(file.readAll());
    // The page's own head sets colours for a browser; the screen shows the body in its palette.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption
                                             | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(html);
    if (!match.hasMatch())
        return QString();
    // A part that only one edition has (its classroom sign-in) is marked with that edition's code.
    static const QRegularExpression editionPart(QStringLiteral("<div data-edition=\"([^\"]*)\">(.*?)</div>"),
                                                QRegularExpression::DotMatchesEverythingOption);
    QString shown = match.captured(1);
    QRegularExpressionMatch part;
    // Each edition block is replaced by its inner text when its code equals sku, or by nothing
    // otherwise; the search resumes just after the inserted text, so kept text is not matched
    // again.
    for (int from = 0; (part = editionPart.match(shown, from)).hasMatch();) {
        const QString kept = part.captured(1) == app->sku ? part.captured(2) : QString();
        shown.replace(part.capturedStart(), part.capturedLength(), kept);
        from = part.capturedStart() + kept.size();
    }
    return shown.trimmed();
}

void QmlFacadeSystem::die(const QString& message)
{
    // An empty message is ignored; any other is passed to the assert handler as a failed "0"
    // condition.
    if (message.isEmpty())
        return;
    Debugging::doAssert("0", __FILE__, __LINE__, message.toUtf8().constData());
}

void QmlFacadeSystem::refreshSyncStatus()
{
    emit isSyncingChanged();
    emit syncStatusMessageChanged();
}
