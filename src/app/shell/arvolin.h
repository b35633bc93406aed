#ifndef ARVOLIN_H
#define ARVOLIN_H

#include "web.h"

#include <QQuickView>
#include <QString>
#include <QStringList>

class QtSingleApplication;
class QSplashScreen;
class QLabel;
class QSocketNotifier;
class LmsElement;
class Settings;

#define ARVOLIN_APP_NAME "Vandrel Vol.1"
#define ARVOLIN_VERSION "1.5.543-2"

// Deletes the program's leftover temporary files ("brisol_qz_*" in the
// temporary directory); returns how many it found.
int cleanupTemporary();

// The application: the main window, the edition's identity and the start-up.
class Arvolin : public QQuickView
{
    Q_OBJECT

public:
    static Arvolin* getInstance();

    // The edition code compiled into the executable (its edition unit sets it
    // before main runs); "VDLv1" when none did.
    static const char* editionCode();
    static bool setEditionCode(const char* code);

    // SIGTERM and SIGINT end the program cleanly from here on, also in the
    // middle of the start-up; main calls it first.
    static void catchTerminationSignals();

    virtual bool init(QtSingleApplication* app, int argc, char** argv);
    virtual void cleanup();

    // Machine checks, public so tests can run them alone.
    static bool openGL2Supported();

    // The debug flag, read without creating the application window.
    static bool isDebugMode();

    // Only the whole, case-sensitive argument counts.
    static bool hasDebugModeArgument(const QStringList& arguments);

    // The window's geometry on a screen: 1024 x 768 centred.
    static QRect centredGeometry(const QRect& screen);

    // Top-level positions an edition takes out of a course of `count`
    // elements, as a range [first, first + length) clipped to the course.
    static QPair<int, int> prunedRange(const QString& sku, int count);

    QString sku;
    QString appFamilyName;
    QString appName;
    QString appNameShort;
    bool debugMode = false;
    bool isLoggedIn = false;
    Web web;
    Settings* settings = nullptr; // not owned

    QString resourcePath;
    QString docsPath;
    QString qmlPath;
    QString qmlPluginPath;
    QString fontsPath;
    QString coursePath;
    QString coursePluginPath;
    QString splashSoundPath;
    QString soundfontPath;
    QString scorePath;

    QtSingleApplication* app = nullptr;
    QSplashScreen* splash = nullptr;
    QLabel* versionLabel = nullptr;

    void initResourcePaths();
    // The same for an executable in appDir with these arguments.
    void initResourcePaths(const QString& appDir, const QStringList& arguments);
    void initSplashScreen();
    void displaySplash();
    void hideSplash();
    void setSplashText(const QString& text);
    void loadFonts();

    LmsElement* initLms();

    bool loginDefault();
    bool loginCloud(const QString& email, const QString& password, QString& errorMessage);

    void displayHelpUrl();
    void displayAbout();
    void requestExit();
    void terminate();
    void restart();

private:
    Arvolin();
    ~Arvolin() override = default;

    bool machineChecks();
    bool startFramework();
    bool splashStep(const char* function, const char* logLine, const QString& text);
    bool runSplashSteps();
    void setUpWindowAndRun();
    void watchTerminationSignals();
    static bool terminationRequested();

    static Arvolin* s_instance;
    QSocketNotifier* mp_signalNotifier = nullptr;
    bool m_frameworkReady = false;
    bool m_loginWaiting = false;
};

#endif // ARVOLIN_H
