#ifndef ARVOLIN_H
#define ARVOLIN_H

#include <QQuickView>
#include <QString>

class QApplication;
class QSplashScreen;
class QLabel;
class QSocketNotifier;
class Settings;

// Stands in for the single-instance application object until it exists.
using QtSingleApplication = QApplication;

#define ARVOLIN_APP_NAME "Vandrel Vol.1"
#define ARVOLIN_VERSION "1.5.543-2"

// The application: the main window, the edition's identity and the start-up.
class Arvolin : public QQuickView
{
    Q_OBJECT

public:
    static Arvolin* getInstance();

    // The "Do I exist?" exchange with a running instance; true when one answered.
    static bool askRunningInstance(QtSingleApplication* app);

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

    QString sku;
    QString appFamilyName;
    QString appName;
    QString appNameShort;
    bool debugMode = false;
    bool isLoggedIn = false;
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

private:
    Arvolin();
    ~Arvolin() override = default;

    bool machineChecks();
    void startFramework();
    void splashStep(const char* function, const char* logLine, const QString& text);
    void runSplashSteps();
    void setUpWindowAndRun();
    void installSignalHandlers();

    static Arvolin* s_instance;
    QSocketNotifier* mp_signalNotifier = nullptr;
};

#endif // ARVOLIN_H
