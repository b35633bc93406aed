#include "arvolin.h"

#include "debugging.h"
#include "modalbox.h"

#include "audio.h"
#include "frameworkmanager.h"
#include "lms.h"
#include "midisynth.h"
#include "noteinputmanager.h"
#include "score.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QResource>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kModule[] = "qz-main";

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    // Only async-signal-safe work here: the main loop reads the byte.
    ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

} // namespace

Arvolin* Arvolin::s_instance = nullptr;

Arvolin* Arvolin::getInstance()
{
    if (!s_instance)
        s_instance = new Arvolin;
    return s_instance;
}

Arvolin::Arvolin()
    : QQuickView(static_cast<QWindow*>(nullptr))
{
    // The cloud client is made here once its layer exists.
    settings = Settings::instance();
}

bool Arvolin::askRunningInstance(QtSingleApplication*)
{
    // The single-instance exchange ("Do I exist?", 5000 ms) plugs in here.
    return false;
}

bool Arvolin::openGL2Supported()
{
    // QGLFormat::openGLVersionFlags() crashes where no OpenGL exists; a
    // context on an offscreen surface fails cleanly instead.
    QOpenGLContext context;
    QSurfaceFormat format;
    format.setVersion(2, 0);
    context.setFormat(format);
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    const QSurfaceFormat actual = context.format();
    context.doneCurrent();
    return actual.version() >= qMakePair(2, 0);
}

bool Arvolin::isDebugMode()
{
    return s_instance != nullptr && s_instance->debugMode;
}

bool Arvolin::hasDebugModeArgument(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--debug-mode"));
}

QRect Arvolin::centredGeometry(const QRect& screen)
{
    QRect window(0, 0, 1024, 768);
    window.moveCenter(screen.center());
    return window;
}

bool Arvolin::machineChecks()
{
    // The operating-system check: every supported Linux passes.

    if (!openGL2Supported()) {
        ModalBox::warning(QStringLiteral("Could not find OpenGL 2.0 support."),
                          QStringLiteral("Could not find OpenGL 2.0 support. Please try upgrading your video card "
                                         "driver. If that doesn't help, your video card may be too old for this "
                                         "application."));
        return false;
    }

    Audio::initialize();
    if (Audio::inputDeviceId() < 0) {
        ModalBox::warning(QStringLiteral("No input devices found."),
                          QStringLiteral("This application requires an input device such as a microphone."));
        return false;
    }
    if (Audio::outputDeviceId() < 0) {
        ModalBox::warning(QStringLiteral("No output devices found."),
                          QStringLiteral("Can't detect any sound output devices."));
        return false;
    }
    return true;
}

void Arvolin::startFramework()
{
    didevevu::FrameworkManager* mgr = didevevu::FrameworkManager::getInstance();
    DASSERT(mgr != 0, nullptr);
    if (!mgr)
        return;
    DASSERT(mgr->initialize(ARVOLIN_APP_NAME, ARVOLIN_VERSION) == RC_OK, "failed to initialize framework.");
}

void Arvolin::initResourcePaths()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    resourcePath = appDir + QDir::separator() + QStringLiteral("../Resources/");
    qmlPath = QStringLiteral(":/qml");
    qmlPluginPath = appDir + QStringLiteral("/plugins");
    fontsPath = QStringLiteral(":/fonts");
    coursePath = QStringLiteral(":/qml/content");
    coursePluginPath = QStringLiteral(":/qml/content/lms");
    QString binResourcePath;
    if (QDir(resourcePath).exists()) {
        binResourcePath = resourcePath + QStringLiteral("/course.dat");
        docsPath = resourcePath + QStringLiteral("/docs");
        scorePath = resourcePath + QStringLiteral("/score");
    } else {
        DLOG(WarnLevel, kModule, "not running in an installed bundled; using default resource paths.");
    }
    splashSoundPath = resourcePath + QDir::separator() + QStringLiteral("splash.wav");
    soundfontPath = resourcePath + QDir::separator() + QStringLiteral("TimGM6mb.sf2");
    if (!binResourcePath.isEmpty()) {
        DLOG(InfoLevel, kModule, "binary data file: %s", qPrintable(binResourcePath));
        DASSERT(QResource::registerResource(binResourcePath), "unable to load binary resources");
    }
}

void Arvolin::splashStep(const char* function, const char* logLine, const QString& text)
{
    if (logLine)
        Debugging::doLog(QsLogging::InfoLevel, kModule, function, __FILE__, __LINE__, "%s", logLine);
    if (splash) {
        splash->showMessage(text, Qt::AlignRight, Qt::white);
        QCoreApplication::processEvents();
        splash->repaint();
    }
}

void Arvolin::runSplashSteps()
{
    splashStep(__func__, nullptr, QStringLiteral("Initializing resource paths..."));
    initResourcePaths();
    // The splash window (initSplashScreen, displaySplash) plugs in here.

    splashStep(__func__, "loading fonts...", QStringLiteral("Loading fonts..."));
    // loadFonts() plugs in here.

    splashStep(__func__, nullptr, QStringLiteral("Cleaning up temporary files..."));
    // cleanupTemporary() plugs in here.

    splashStep(__func__, "initializing facilities...", QStringLiteral("Initializing facilities..."));
    Audio::initialize();
    Score::initialize(scorePath, false);
    MidiSynth::instance()->initialize(soundfontPath);
    NoteInputManager::getInstance()->initialize();

    splashStep(__func__, "loading plugins...", QStringLiteral("Loading plugins..."));
    Lms::loadPlugins(coursePluginPath);

    splashStep(__func__, "loading course...", QStringLiteral("Loading course..."));
    // initLms() and FrameworkManager::loadCourse plug in here.

    splashStep(__func__, "loading settings...", QStringLiteral("Loading settings..."));
    // After the note inputs: loading applies each input's source.
    Settings::instance()->load();
    // QmlFacade::initialize(this) plugs in here.

    if (sku != QLatin1String("CLS")) {
        // loginDefault() plugs in here; it writes its own log line.
    }

    splashStep(__func__, "starting user interface...", QStringLiteral("Starting UI"));
    if (sku == QLatin1String("PV")) {
        DLOG(InfoLevel, kModule, "unlocking course for practice...");
        // QmlFacadeCourse::instance()->unlockAllContent() plugs in here.
    }
}

void Arvolin::setUpWindowAndRun()
{
    engine()->addImportPath(qmlPath);
    engine()->addImportPath(qmlPluginPath);
    const QString mainPage = qmlPath + QStringLiteral("/main.qml");
    DLOG(InfoLevel, kModule, "loading main screen: %s", qPrintable(mainPage));
    if (mainPage.startsWith(QLatin1Char(':'))) {
        setSource(QUrl(QStringLiteral("qrc") + mainPage));
    } else {
        engine()->addImportPath(QUrl::fromLocalFile(qmlPath).toString());
        engine()->addImportPath(QUrl::fromLocalFile(qmlPluginPath).toString());
        const QUrl url = QUrl::fromLocalFile(mainPage);
        DLOG(InfoLevel, kModule, "loading main screen: %s", qPrintable(url.toString()));
        setSource(url);
    }
    setResizeMode(QQuickView::SizeRootObjectToView);
    setFlags(flags() | Qt::WindowFullscreenButtonHint | Qt::WindowSystemMenuHint);
    show();
    setMinimumSize(QSize(800, 600));
    setGeometry(centredGeometry(QGuiApplication::primaryScreen()->geometry()));
    if (splash) {
        splash->setFixedSize(500, 350);
        splash->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                               Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    }
    DLOG(DebugLevel, kModule, "activating window");
    requestActivate();
    raise();
    DLOG(DebugLevel, kModule, "event loop");
    QApplication::exec();
}

void Arvolin::installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        DLOG(WarnLevel, kModule, "no signal pipe; SIGTERM and SIGINT end the process without clean-up");
        return;
    }
    mp_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(mp_signalNotifier, &QSocketNotifier::activated, this, [this]() {
        char byte = 0;
        ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        (void)got;
        DLOG(InfoLevel, kModule, "signal %d: closing the main window", int(byte));
        close();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool Arvolin::init(QtSingleApplication* application, int, char**)
{
    if (!machineChecks())
        return false;

    app = application;
    // The single-instance activation window (setActivationWindow) plugs in here.
    installSignalHandlers();

    srand(static_cast<unsigned>(time(nullptr)));

    Debugging::addExclusionModule("fmwk-db", QsLogging::TraceLevel);
    Debugging::addExclusionModule("qz-sproxy", QsLogging::TraceLevel);
    Debugging::addExclusionModule("audio-seq", QsLogging::TraceLevel);
    Debugging::addExclusionModule("pitch-wavl", QsLogging::TraceLevel);
    Debugging::addExclusionModule("pitch-hrstic", QsLogging::TraceLevel);
    Debugging::addExclusionSubstring("is not an object");
    Debugging::addExclusionSubstring("[object Object]");

    if (hasDebugModeArgument(QCoreApplication::arguments()))
        debugMode = true;

    sku = QStringLiteral("VDLv1");
    appFamilyName = QStringLiteral("Vandrel");
    appName = QStringLiteral("Vandrel Vol.1");
    appNameShort = QStringLiteral("VDL-Vol1");

    startFramework();

    if (sku == QLatin1String("CLS")) {
        // The cloud client's base address (web.setBaseUrl) plugs in here.
    }

    runSplashSteps();
    setUpWindowAndRun();
    cleanup();
    return true;
}

void Arvolin::cleanup()
{
    DLOG(InfoLevel, kModule, "cleaning up");
    Audio::terminate();
    // cleanupTemporary() plugs in here.
}
