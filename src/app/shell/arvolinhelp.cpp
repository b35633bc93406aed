// Help pages, the About window and the ways to end or restart.
#include "arvolin.h"

#include "qtsingleapplication.h"

#include "debugging.h"
#include "modalbox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

#include <cstdlib>

namespace {

const char kModule[] = "qz-main";

} // namespace

void Arvolin::displayHelpUrl()
{
    // The installed help directory's path holds "//"; the browser and the box get it clean.
    const QUrl url = QUrl::fromLocalFile(
        QDir::cleanPath(docsPath + QDir::separator() + QStringLiteral("index.html")));
    if (QDesktopServices::openUrl(url))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error opening browser..."),
                    QStringLiteral("Could not open your browser.  Please go to:\n\n ") + url.toString(),
                    QMessageBox::Ok);
    ModalBox::exec(box);
}

void Arvolin::displayAbout()
{
    displaySplash();
}

void Arvolin::requestExit()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Exit now?"),
                    QStringLiteral("Are you sure that you want to exit now?"), QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    if (ModalBox::exec(box) != QMessageBox::Yes)
        return;
    DLOG(DebugLevel, kModule, "exit requested");
    cleanup();
    close();
}

void Arvolin::terminate()
{
    cleanup();
    close();
}

void Arvolin::restart()
{
    DLOG(InfoLevel, kModule, "restarting");
    cleanup();
    // The new process must find the lock free and nobody listening, or it
    // would start without either.
    if (app)
        app->releaseInstance();
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
    exit(0);
}
