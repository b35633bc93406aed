// Resource paths, the splash window, fonts and temporary files.
#include "arvolin.h"

#include "debugging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QResource>
#include <QSplashScreen>
#include <QWidget>

namespace {

const char kModule[] = "qz-main";
// Joined to the final resource path at the end of initResourcePaths.
const char kSoundfontFile[] = "TimGM6mb.sf2";
const char kNotice[] = "Copyright (c) the Vandrel authors. All rights reserved.";

// The music font's family and the family the score engine asks for.
const char kMusicFontFamily[] = "Bravura";
// When a loaded font provides the music family, requests for this family are substituted with it.
const char kScoreFontFamily[] = "Guido2";

// Where a development tree lies when the installed layout is missing: the
// source tree this program was built from, or ARVOLIN_DEV_TREE.
QString developmentTree()
{
    // A non-empty variable wins; an unset or empty one falls back to the compiled-in source
    // directory.
    const QString overridden = qEnvironmentVariable("ARVOLIN_DEV_TREE");
    return overridden.isEmpty() ? QStringLiteral(ARVOLIN_SOURCE_DIR) : overridden;
}

} // namespace

void Arvolin::initResourcePaths()
{
    initResourcePaths(QCoreApplication::applicationDirPath(), QCoreApplication::arguments());
}

// An installed bundle is detected by "../Resources/" next to appDir, e.g. "/a/bin" gives
// "/a/bin/../Resources/". The defaults point into the Qt resource system (":/"), which only
// resolves once a binary resource file is registered. Without a bundle and without
// --use-bin-resources, every path is redirected into the development tree instead.
void Arvolin::initResourcePaths(const QString& appDir, const QStringList& arguments)
{
    resourcePath = appDir + QDir::separator() + QStringLiteral("../Resources/");
    qmlPath = QStringLiteral(":/qml");
    qmlPluginPath = appDir + QStringLiteral("/plugins");
    fontsPath = QStringLiteral(":/fonts");
    coursePath = QStringLiteral(":/qml/content");
    coursePluginPath = QStringLiteral(":/qml/content/lms");

    QString binResourcePath;
    if (QDir(resourcePath).exists()) {
        // In the installed layout the ":/" defaults stay and are served from course.dat.
        binResourcePath = resourcePath + QStringLiteral("/course.dat");
        docsPath = resourcePath + QStringLiteral("/docs");
        scorePath = resourcePath + QStringLiteral("/score");
    } else {
        DLOG(WarnLevel, kModule, "not running in an installed bundled; using default resource paths.");
        const QString tree = developmentTree();
        resourcePath = tree + QStringLiteral("/resources/");
        docsPath = resourcePath + QStringLiteral("docs");
        // A development run has no score directory.
        scorePath.clear();
        // Only the whole argument matches, because QStringList::contains compares entire strings.
        if (arguments.contains(QStringLiteral("--use-bin-resources"))) {
            binResourcePath = QStringLiteral(ARVOLIN_BUILT_RESOURCE_FILE);
        } else {
            qmlPath = resourcePath + QStringLiteral("qml");
            qmlPluginPath = qmlPath + QStringLiteral("/plugins");
            fontsPath = tree + QStringLiteral("/.cache/fonts");
            coursePath = resourcePath + QStringLiteral("content");
            coursePluginPath = coursePath + QStringLiteral("/lms");
        }
    }

    // Registration comes before the existence checks below, since ":/" paths only exist once it is
    // done.
    if (!binResourcePath.isEmpty()) {
        DLOG(InfoLevel, kModule, "binary data file: %s", qUtf8Printable(binResourcePath));
        DASSERT(QResource::registerResource(binResourcePath), "unable to load binary resources");
    }

    DLOG(InfoLevel, kModule, "resource path: %s", qUtf8Printable(resourcePath));
    DLOG(InfoLevel, kModule, "qml path: %s", qUtf8Printable(qmlPath));
    DLOG(InfoLevel, kModule, "fonts path: %s", qUtf8Printable(fontsPath));
    DLOG(InfoLevel, kModule, "course path: %s", qUtf8Printable(coursePath));
    DLOG(InfoLevel, kModule, "course content type: %s", binResourcePath.isEmpty() ? "raw" : "binary");
    DLOG(InfoLevel, kModule, "course plugin path: %s", qUtf8Printable(coursePluginPath));

    // These checks only report through DASSERT; the paths stay as set.
    if (!QDir(resourcePath).exists())
        DASSERT(0, "resource path does not exist.");
    if (!QDir(qmlPath).exists())
        DASSERT(0, "qml path does not exist.");
    if (!QDir(fontsPath).exists())
        DASSERT(0, "fonts path does not exist.");
    if (!QDir(coursePath).exists())
        DASSERT(0, "course path does not exist.");
    if (!QDir(coursePluginPath).exists())
        DASSERT(0, "course plugin path does not exist.");

    // Both sound paths derive from the final resourcePath, bundle or tree.
    splashSoundPath = resourcePath + QDir::separator() + QStringLiteral("splash.wav");
    soundfontPath = resourcePath + QDir::separator() + QLatin1String(kSoundfontFile);
}

void Arvolin::initSplashScreen()
{
    // Needs sku and qmlPath set first: sku "VDLv1" loads qmlPath + "/images/splash-VDLv1.png".
    const QPixmap image(qmlPath + QStringLiteral("/images/splash-") + sku + QStringLiteral(".png"));
    splash = new QSplashScreen(image);

    versionLabel = new QLabel;
    versionLabel->setStyleSheet(QStringLiteral("QLabel { color: white; font: bold 12px \"Helvetica\"}"));
    versionLabel->setText(QStringLiteral("Vandrel  " ARVOLIN_VERSION));

    // The row and the notice are children of the splash, placed at fixed pixel positions on the
    // image: the version at y 308, the notice at y 328.
    auto* row = new QWidget(splash);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(versionLabel, 0);
    row->setFixedWidth(450);
    row->move(12, 308);

    auto* notice = new QLabel(QLatin1String(kNotice), splash);
    notice->setStyleSheet(QStringLiteral("QLabel { color: #939598; font: bold 11px \"Helvetica\"}"));
    notice->move(12, 328);

    // Clearing the hint keeps the splash from staying above other windows.
    splash->setWindowFlags(splash->windowFlags() & ~Qt::WindowStaysOnTopHint);
    splash->activateWindow();
}

// Does nothing until initSplashScreen has run. The processEvents and repaint calls make the text
// show while start-up still blocks the event loop.
void Arvolin::setSplashText(const QString& text)
{
    if (!splash)
        return;
    splash->showMessage(text, Qt::AlignRight, Qt::white);
    QCoreApplication::processEvents();
    splash->repaint();
}

void Arvolin::displaySplash()
{
    DLOG_ENTERED(kModule);
    if (!splash)
        return;
    setSplashText(QString());
    splash->show();
}

void Arvolin::hideSplash()
{
    DLOG_ENTERED(kModule);
    if (!splash)
        return;
    setSplashText(QString());
    splash->hide();
}

// Only .ttf and .otf files directly in the fonts directory are loaded; a file that fails is logged
// and skipped.
void Arvolin::loadFonts()
{
    QDir fontsDir(fontsPath);
    DASSERT(fontsDir.exists(), "fonts dir does not exist");
    const QStringList files = fontsDir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                                                 QDir::Unsorted);
    for (const QString& file : files) {
        const QString path = fontsDir.filePath(file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            DLOG(ErrorLevel, kModule, "failed to load font: %s", qUtf8Printable(path));
            continue;
        }
        DLOG(DebugLevel, kModule, "loaded font: %s", qUtf8Printable(path));
        if (QFontDatabase::applicationFontFamilies(id).contains(QLatin1String(kMusicFontFamily)))
            QFont::insertSubstitution(QLatin1String(kScoreFontFamily), QLatin1String(kMusicFontFamily));
    }
}

// Returns the number of files found, including any that could not be removed.
int cleanupTemporary()
{
    const QDir temp(QDir::tempPath());
    // Regular files only (a link to one is removed as a link): sockets, FIFOs
    // and dangling links with our prefix are not ours to delete.
    const QStringList files = temp.entryList({QStringLiteral("brisol_qz_*")}, QDir::Files, QDir::Unsorted);
    DLOG(InfoLevel, kModule, "removing %d temporary files...", int(files.size()));
    for (const QString& name : files) {
        if (!QFile::remove(temp.filePath(name)))
            DLOG(WarnLevel, kModule, "failed to remove %s", qUtf8Printable(name));
    }
    return files.size();
}
