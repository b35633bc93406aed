/*
 * Runs the application's start-up and shutdown from one singleton window. init watches for SIGTERM
 * and SIGINT, runs the machine checks and starts the framework. It then steps through the splash
 * stages and, unless one is interrupted, loads the main QML page and enters the event loop;
 * cleanup() follows either way. The signal handler sets a flag and writes a byte to a socket pair:
 * start-up steps poll the flag, and once the loop runs a socket notifier reads the byte and closes
 * the window. The edition code sets the sku, which decides the login and the unlocking of content.
 */
#include "arvolin.h"

#include "qtsingleapplication.h"

#include "debugging.h"
#include "modalbox.h"

#include "audio.h"
#include "audiolibrarymessages.h"
#include "database.h"
#include "frameworkmanager.h"
#include "lms.h"
#include "lmscourse.h"
#include "midisynth.h"
#include "noteinputmanager.h"
#include "qmlfacade.h"
#include "qmlfacadecourse.h"
#include "score.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QResource>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QStandardPaths>

#include <csignal>
#include <memory>
#include <cstdlib>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kModule[] = "qz-main";

// The handler writes to end 1 and the notifier reads end 0; -1 marks a pair that is not yet made
// or could not be made.
int g_signalPipe[2] = {-1, -1};
// Non-zero once a termination signal has arrived; it holds the number of the last signal.
volatile sig_atomic_t g_terminationSignal = 0;

void onTerminationSignal(int signal)
{
    // Only async-signal-safe work here: the start-up polls the flag, the
    // event loop reads the byte.
    g_terminationSignal = signal;
    const char byte = static_cast<char>(signal);
    // The flag is set before the write, so it holds even if the write fails; the non-blocking
    // socket keeps a full buffer from stalling the handler.
    ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

} // namespace

Arvolin* Arvolin::s_instance = nullptr;

namespace {

// Constant-initialised, so an edition unit's registration before main always
// finds it in place.
const char* g_editionCode = "VDLv1";

} // namespace

const char* Arvolin::editionCode()
{
    return g_editionCode;
}

bool Arvolin::setEditionCode(const char* code)
{
    // The pointer is kept, not the characters, so the string passed in must stay valid for the
    // life of the process; the call always reports true.
    g_editionCode = code;
    return true;
}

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
    // A surface that cannot be created or made current counts as no OpenGL 2.0.
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    // The driver may return a different version than the one asked for; only the context's actual
    // format counts.
    const QSurfaceFormat actual = context.format();
    context.doneCurrent();
    return actual.version() >= qMakePair(2, 0);
}

bool Arvolin::isDebugMode()
{
    // False before the instance exists, whatever the arguments.
    return s_instance != nullptr && s_instance->debugMode;
}

bool Arvolin::hasDebugModeArgument(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--debug-mode"));
}

QRect Arvolin::centredGeometry(const QRect& screen)
{
    // A fixed 1024 by 768 window; for example, on a 1920 by 1080 screen its top-left corner lands
    // at (448, 156).
    QRect window(0, 0, 1024, 768);
    window.moveCenter(screen.center());
    return window;
}

namespace {

// A user who asked the program to end is not stopped by a box.
void refuseToRun(const QString& title, const QString& text)
{
    if (g_terminationSignal == 0)
        ModalBox::warning(title, text);
}

} // namespace

bool Arvolin::machineChecks()
{
    // The operating-system check: every supported Linux passes.

    if (!openGL2Supported()) {
        refuseToRun(QStringLiteral("Could not find OpenGL 2.0 support."),
                    QStringLiteral("Could not find OpenGL 2.0 support. Please try upgrading your video card "
                                   "driver. If that doesn't help, your video card may be too old for this "
                                   "application."));
        return false;
    }

    // Audio must be up before the device ids can be read; a negative id means no device of that
    // kind was found.
    Audio::initialize();
    if (Audio::inputDeviceId() < 0) {
        refuseToRun(QStringLiteral("No input devices found."),
                    QStringLiteral("This application requires an input device such as a microphone."));
        return false;
    }
    if (Audio::outputDeviceId() < 0) {
        refuseToRun(QStringLiteral("No output devices found."),
                    QStringLiteral("Can't detect any sound output devices."));
        return false;
    }
    return true;
}

bool Arvolin::startFramework()
{
    didevevu::FrameworkManager* mgr = didevevu::FrameworkManager::getInstance();
    DASSERT(mgr != 0, nullptr);
    if (!mgr)
        return false;
    const int rc = mgr->initialize(ARVOLIN_APP_NAME, ARVOLIN_VERSION);
    // When a signal is pending the failure is only logged, so no assertion box holds up the exit.
    if (rc != RC_OK && terminationRequested()) {
        DLOG(ErrorLevel, kModule, "failed to initialize framework.");
        return false;
    }
    if (rc != RC_OK) {
        // The user must know which file to move aside, and that it is intact.
        QByteArray message("failed to initialize framework.");
        // The extra text is added only when the database file exists but could not be opened.
        if (rc == RC_DB_OPEN_FAILED && QFile::exists(mgr->getDatabasePath()))
            message += " " + didevevu::Database::unusableFileMessage(mgr->getDatabasePath());
        Debugging::doAssert("mgr->initialize(ARVOLIN_APP_NAME, ARVOLIN_VERSION) == RC_OK", __FILE__, __LINE__,
                            message.constData());
        return false;
    }
    mgr->setLinks(QStringLiteral("https://www.vandrel.example/"), QStringLiteral("https://www.vandrel.example/support"),
                  QStringLiteral("https://www.vandrel.example/notices"));
    return true;
}

bool Arvolin::splashStep(const char* function, const char* logLine, const QString& text)
{
    // A null log line shows the splash text without logging it; a false return makes the caller
    // stop before the step's work.
    if (logLine)
        Debugging::doLog(QsLogging::InfoLevel, kModule, function, __FILE__, __LINE__, "%s", logLine);
    setSplashText(text);
    return !terminationRequested();
}

// Each stage is gated by splashStep(), so a termination signal stops start-up between stages,
// never inside one.
bool Arvolin::runSplashSteps()
{
    if (!splashStep(__func__, nullptr, QStringLiteral("Initializing resource paths...")))
        return false;
    initResourcePaths();
    initSplashScreen();
    displaySplash();

    if (!splashStep(__func__, "loading fonts...", QStringLiteral("Loading fonts...")))
        return false;
    loadFonts();

    if (!splashStep(__func__, nullptr, QStringLiteral("Cleaning up temporary files...")))
        return false;
    cleanupTemporary();

    if (!splashStep(__func__, "initializing facilities...", QStringLiteral("Initializing facilities...")))
        return false;
    Audio::initialize();
    Score::initialize(scorePath, false);
    MidiSynth::instance()->initialize(soundfontPath);
    NoteInputManager::getInstance()->initialize();

    if (!splashStep(__func__, "loading plugins...", QStringLiteral("Loading plugins...")))
        return false;
    Lms::loadPlugins(coursePluginPath);

    if (!splashStep(__func__, "loading course...", QStringLiteral("Loading course...")))
        return false;
    LmsElement* lms = initLms();
    DASSERT(lms, "failed to initialize course");
    // After Ignore the start-up goes on without a course rather than handing
    // the framework a null one.
    if (!m_frameworkReady)
        DLOG(ErrorLevel, kModule, "no framework; the course is not loaded into it");
    else if (lms)
        didevevu::FrameworkManager::getInstance()->loadCourse(static_cast<LmsCourse*>(lms), 0);
    else
        DLOG(ErrorLevel, kModule, "no course; the course pages stay empty");

    if (!splashStep(__func__, "loading settings...", QStringLiteral("Loading settings...")))
        return false;
    // After the note inputs: loading applies each input's source.
    Settings::instance()->load();
    QmlFacade::initialize(this);

    // The termination check right after the login stops start-up before the next step shows its
    // text.
    if (sku != QLatin1String("CLS")) {
        loginDefault();
        if (terminationRequested())
            return false;
    }

    if (!splashStep(__func__, "starting user interface...", QStringLiteral("Starting UI")))
        return false;
    if (sku == QLatin1String("PV")) {
        DLOG(InfoLevel, kModule, "unlocking course for practice...");
        QmlFacadeCourse::instance()->unlockAllContent();
    }
    return !terminationRequested();
}

void Arvolin::setUpWindowAndRun()
{
    engine()->addImportPath(qmlPath);
    engine()->addImportPath(qmlPluginPath);
    const QString mainPage = qmlPath + QStringLiteral("/main.qml");
    DLOG(InfoLevel, kModule, "loading main screen: %s", qPrintable(mainPage));
    // A path beginning with ':' is a Qt resource and is loaded through a qrc URL; for example,
    // ':/qml' gives 'qrc:/qml/main.qml'.
    if (mainPage.startsWith(QLatin1Char(':'))) {
        setSource(QUrl(QStringLiteral("qrc") + mainPage));
    } else {
        // Files on disk get their import paths a second time, as file URLs.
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
    // The moment a user sees the window; start-up timing is measured to it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QQuickWindow::frameSwapped, this, [connection]() {
        // The lambda keeps its own connection alive through the shared pointer and cuts it on the
        // first frame, so the line is logged once.
        QObject::disconnect(*connection);
        DLOG(DebugLevel, kModule, "first frame shown");
    });
    DLOG(DebugLevel, kModule, "activating window");
    if (app)
        app->activateWindow();
    // A quit() delivered before the loop runs is lost: the flag is not.
    if (terminationRequested())
        return;
    DLOG(DebugLevel, kModule, "event loop");
    // Blocks until the application quits, for example through the signal notifier.
    QApplication::exec();
}

void Arvolin::catchTerminationSignals()
{
    // A pair that is already made returns at once; after a failure, a later call tries again.
    if (g_signalPipe[1] >= 0)
        return;
    // Non-blocking, so neither the handler's write nor the notifier's read can stall;
    // close-on-exec keeps the ends out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        // The flag alone still ends the start-up.
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool Arvolin::terminationRequested()
{
    return g_terminationSignal != 0;
}

void Arvolin::watchTerminationSignals()
{
    catchTerminationSignals();
    if (g_signalPipe[0] < 0) {
        DLOG(WarnLevel, kModule, "no signal pipe; SIGTERM and SIGINT end the process at the next start-up step only");
        return;
    }
    // Once the event loop runs, the byte wakes this notifier, which closes the window and quits
    // the loop.
    mp_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(mp_signalNotifier, &QSocketNotifier::activated, this, [this]() {
        char byte = 0;
        // One byte is read per wake; a second signal leaves another byte, which wakes the notifier
        // again.
        ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        (void)got;
        DLOG(InfoLevel, kModule, "signal %d: closing the main window", int(byte));
        close();
        QCoreApplication::quit();
    });
}

bool Arvolin::init(QtSingleApplication* application, int, char**)
{
    // Before the machine checks: a box of theirs waits for a person, and a
    // signal must still end the program.
    watchTerminationSignals();
    if (terminationRequested() || !machineChecks())
        return false;

    app = application;
    if (app) {
        // A message from a second start makes this window the active one.
        app->setActivationWindow(this, true);
        connect(app, &QtSingleApplication::messageReceived, this, [](const QString& message) {
            DLOG(DebugLevel, kModule, "message from a second start: %s", qUtf8Printable(message));
        });
    }

    // Seeds rand() with the current second.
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

    // sku takes the edition code, which setEditionCode() may have replaced before main.
    sku = QLatin1String(editionCode());
    appFamilyName = QStringLiteral("Vandrel");
    appName = QStringLiteral("Vandrel Vol.1");
    appNameShort = QStringLiteral("VDL-Vol1");

    // A signal at this point still shuts audio down, because cleanup() is not reached on this
    // return.
    if (terminationRequested()) {
        Audio::terminate();
        return false;
    }
    // A failed framework start does not end start-up; runSplashSteps() then leaves the course out
    // of the framework.
    m_frameworkReady = startFramework();
    // The device listing of the machine checks ran before the log existed.
    AudioLibraryMessages::startLogging();

    if (sku == QLatin1String("CLS")) {
        web.setBaseUrl(Web::configuredBaseUrl());
    }

    if (terminationRequested() || !runSplashSteps())
        DLOG(InfoLevel, kModule, "signal %d: start-up stopped", int(g_terminationSignal));
    else
        setUpWindowAndRun();
    // Runs after the event loop ends or after start-up is stopped; init() returns true in both
    // cases.
    cleanup();
    return true;
}

void Arvolin::cleanup()
{
    DLOG(InfoLevel, kModule, "cleaning up");
    Audio::terminate();
    cleanupTemporary();
}
