// A student who uses only the keyboard goes through the whole application: the
// real start-up (Arvolin::init) with its window, main.qml and facades over the
// sample course, in a temporary data directory, with a private JACK dummy
// server whose loopback ports bring what is played back to the microphone.
// The walk runs inside the application's own event loop and checks what the
// facades hold, not pixels: the screen shown, the settings stored, the
// calibration's streams, and on every stop the focused control's visible
// focus and accessible name. ARVOLIN_WALK_EDITION=CLS walks the classroom
// edition, which signs in against the scripted cloud server first.

#include "arvolin.h"
#include "assertrecorder.h"
#include "audio.h"
#include "audioplayer.h"
#include "inputcalibrator.h"
#include "inputlevelmeter.h"
#include "jackdummyserver.h"
#include "pitchcalibrationlistener.h"
#include "pitchcalibrator.h"
#include "pitchtesterlistener.h"
#include "settings.h"
#include "webtestsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <mutex>

namespace {

std::mutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_messages << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Log lines of our QML that name a fault.
QStringList qmlFaults()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    QStringList faults;
    for (const QString& message : qAsConst(g_messages)) {
        if (!message.contains(QLatin1String("qrc:/qml/")))
            continue;
        for (const char* kind : {"Error", "TypeError", "ReferenceError", "Binding loop"}) {
            if (message.contains(QLatin1String(kind))) {
                faults << message;
                break;
            }
        }
    }
    return faults;
}

bool isClassroom()
{
    return qEnvironmentVariable("ARVOLIN_WALK_EDITION") == QLatin1String("CLS");
}

} // namespace

// Tabs to a control, checks that it shows its focus, and fails the test
// function when it cannot.
#define TAB_TO(item, name)                                                                         \
    QQuickItem* item = tabTo(name);                                                                \
    QVERIFY2(item, qPrintable(QStringLiteral("%1 is not reached by Tab").arg(name)));             \
    {                                                                                              \
        const QString fault = focusFault(item);                                                    \
        QVERIFY2(fault.isEmpty(), qPrintable(fault));                                              \
    }

class KeyboardWalk : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardWalk(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

public slots:
    // Stands in for the browser: the help pages' address is recorded.
    void openUrl(const QUrl& url) { m_openedUrls << url; }

private slots:
    void initTestCase();
    void signIn();
    void home();
    void settings();
    void calibrationMeterFollowsATone();
    void calibrationCaptureAndTest();
    void calibrationStopsItsStreams();
    void statistics();
    void help();
    void about();
    void escapeEndsAtHome();
    void noQmlFaults();

private:
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    QQuickItem* tabTo(const QString& name);
    QString focusFault(QQuickItem* item) const;
    QString currentScreen() const { return m_root->property("currentScreen").toString(); }
    QQuickItem* find(const QString& name) const { return m_root->findChild<QQuickItem*>(name); }
    QObject* facade(const QString& key) const;
    bool openByToolBar(const QString& screen);
    bool playTone(double seconds, int frequency = 440);
    double meterLevel() const;

    QString m_dataDir;
    Arvolin* m_view = nullptr;
    QQuickItem* m_root = nullptr;
    QList<QUrl> m_openedUrls;
    QString m_tonePath;
    WebTest::CloudServer m_cloud;
};

void KeyboardWalk::initTestCase()
{
    m_view = Arvolin::getInstance();
    m_root = m_view->rootObject();
    QVERIFY(m_root);
    QCOMPARE(m_root->objectName(), QStringLiteral("mainRoot"));
    // The smallest window the application allows: nothing may be cut off.
    m_view->resize(800, 600);
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");

    QVERIFY2(Audio::inputDeviceList().contains(QStringLiteral("loopback")),
             qPrintable(Audio::inputDeviceList().join(QStringLiteral(", "))));
    m_tonePath = m_dataDir + QStringLiteral("/tone.ogg");
}

void KeyboardWalk::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Other tests' windows on the same display may take the activation.
    if (!m_view->isActive()) {
        m_view->requestActivate();
        if (!QTest::qWaitForWindowActive(m_view))
            qWarning("the window did not become active again");
    }
    QTest::keyClick(m_view, key, modifiers);
}

void KeyboardWalk::type(const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, m_view, code, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_view, code, QString(c), Qt::NoModifier);
    }
}

QQuickItem* KeyboardWalk::tabTo(const QString& name)
{
    for (int press = 0; press < 80; ++press) {
        QQuickItem* focused = m_view->activeFocusItem();
        if (focused && focused->objectName() == name)
            return focused;
        key(Qt::Key_Tab);
    }
    return nullptr;
}

// Empty when the item shows that it has the focus, has a name for assistive
// technology and lies inside the window.
QString KeyboardWalk::focusFault(QQuickItem* item) const
{
    const QString what = item->objectName();
    if (!item->hasActiveFocus())
        return what + QStringLiteral(" has no active focus");
    // Controls draw a focus frame for keyboard focus; a text field its cursor.
    const QVariant visual = item->property("visualFocus");
    if (visual.isValid() ? !visual.toBool() : !item->property("cursorVisible").toBool())
        return what + QStringLiteral(" does not show its focus");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible || accessible->text(QAccessible::Name).isEmpty())
        return what + QStringLiteral(" has no accessible name");
    const QRectF bounds = item->mapRectToScene(item->boundingRect());
    if (!QRectF(0, 0, m_view->width(), m_view->height()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds))
        return what + QStringLiteral(" lies outside the window");
    return QString();
}

QObject* KeyboardWalk::facade(const QString& key) const
{
    auto* runtime = qobject_cast<QQmlPropertyMap*>(
        m_view->rootContext()->contextProperty(QStringLiteral("runtime")).value<QObject*>());
    return runtime ? runtime->value(key).value<QObject*>() : nullptr;
}

bool KeyboardWalk::openByToolBar(const QString& screen)
{
    QQuickItem* button = tabTo(screen + QStringLiteral("Button"));
    if (!button || !focusFault(button).isEmpty())
        return false;
    key(Qt::Key_Space);
    return QTest::qWaitFor([&] { return currentScreen() == screen; }, 5000);
}

// A sine at half of full scale on the output device, the loopback's.
bool KeyboardWalk::playTone(double seconds, int frequency)
{
    QFile::remove(m_tonePath);
    const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                QStringLiteral("-c"), QStringLiteral("2"), m_tonePath,
                                QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                                QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.5")};
    if (QProcess::execute(QStringLiteral("sox"), arguments) != 0)
        return false;
    AudioPlayer* player = AudioPlayer::getInstance();
    return player->prepare(m_tonePath, 0, 0) == 0 && player->playFile(m_tonePath, 0, 0) == 0;
}

double KeyboardWalk::meterLevel() const
{
    QQuickItem* bar = find(QStringLiteral("inputLevelBar"));
    return bar ? bar->property("value").toDouble() : -1;
}

void KeyboardWalk::signIn()
{
    if (!isClassroom())
        QSKIP("the home edition has no sign-in");
    QVERIFY2(m_cloud.start(), qPrintable(m_cloud.failure()));
    // A wrong password first, then the right one; what follows the sign-in is accepted.
    QVERIFY(m_cloud.script(QStringLiteral("/login"), {WebTest::reply(401), WebTest::loginReply()},
                           WebTest::reply(200, "{}")));
    m_view->web.setBaseUrl(m_cloud.url().toString());
    m_view->web.setClassId(WebTest::classId());
    QObject* system = facade(QStringLiteral("system"));
    QVERIFY(system);

    // Nothing but the sign-in (and Help and About) before the student is known.
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    QVERIFY(!openByToolBar(QStringLiteral("statistics")));
    QCOMPARE(currentScreen(), QStringLiteral("login"));

    TAB_TO(email, QStringLiteral("emailField"));
    type(WebTest::email());
    key(Qt::Key_Return);
    QQuickItem* password = m_view->activeFocusItem();
    QVERIFY(password);
    QCOMPARE(password->objectName(), QStringLiteral("passwordField"));
    QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password
    type(QStringLiteral("wrong"));
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!system->property("loginErrorMessage").toString().isEmpty(), 25000);
    QVERIFY(!system->property("isLoggedIn").toBool());
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    QCOMPARE(find(QStringLiteral("loginErrorLabel"))->property("text"), system->property("loginErrorMessage"));

    TAB_TO(passwordAgain, QStringLiteral("passwordField"));
    passwordAgain->setProperty("text", QString());
    type(WebTest::password());
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(system->property("isLoggedIn").toBool(), 25000);
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen(), QStringLiteral("home"), 5000);
    const QStringList paths = m_cloud.paths();
    QVERIFY2(paths.count(QStringLiteral("POST /login")) == 2, qPrintable(paths.join(QStringLiteral(", "))));
}

void KeyboardWalk::home()
{
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen(), QStringLiteral("home"), 5000);
    QObject* course = facade(QStringLiteral("course"));
    QVERIFY(course);
    QVERIFY(course->property("rootItem").value<QObject*>());
    QVERIFY(course->property("currentActivity").value<QObject*>());
}

void KeyboardWalk::settings()
{
    QVERIFY(openByToolBar(QStringLiteral("settings")));
    Settings* settings = Settings::instance();
    QObject* system = facade(QStringLiteral("system"));

    // The devices: Down in a closed list takes the next entry, as a student
    // goes through it.
    for (const QString& box : {QStringLiteral("inputDeviceBox"), QStringLiteral("outputDeviceBox")}) {
        TAB_TO(list, box);
        for (int press = 0; press < 10 && list->property("currentText").toString() != QLatin1String("loopback");
             ++press)
            key(Qt::Key_Down);
        QCOMPARE(list->property("currentText").toString(), QStringLiteral("loopback"));
    }
    QCOMPARE(settings->input_device(), QStringLiteral("loopback"));
    QCOMPARE(settings->output_device(), QStringLiteral("loopback"));
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("loopback"));

    QSignalSpy inputs(system, SIGNAL(inputDeviceListChanged()));
    QSignalSpy outputs(system, SIGNAL(outputDeviceListChanged()));
    TAB_TO(refresh, QStringLiteral("refreshDevicesButton"));
    key(Qt::Key_Space);
    QCOMPARE(inputs.count(), 1);
    QCOMPARE(outputs.count(), 1);
    QCOMPARE(find(QStringLiteral("inputDeviceBox"))->property("currentText").toString(), QStringLiteral("loopback"));

    // Volume and sensitivity move a step per arrow key and are stored.
    TAB_TO(volumeSlider, QStringLiteral("volumeSlider"));
    const double volume = settings->output_volume();
    key(Qt::Key_Left);
    QVERIFY(qAbs(settings->output_volume() - qMax(0.0, volume - 0.05)) < 1e-6);
    for (int press = 0; press < 25; ++press)
        key(Qt::Key_Right);
    QCOMPARE(settings->output_volume(), 1.0);
    TAB_TO(sensitivitySlider, QStringLiteral("sensitivitySlider"));
    const double sensitivity = settings->input_sensitivity();
    key(sensitivity > 0.5 ? Qt::Key_Left : Qt::Key_Right);
    QVERIFY(qAbs(settings->input_sensitivity() - sensitivity) > 0.01);

    // Clapping heard by the microphone, and back to the keyboard for the exercises.
    TAB_TO(clapping, QStringLiteral("clappingSourceBox"));
    // Each list shows the stored source from the start.
    QCOMPARE(clapping->property("currentValue").toString(), settings->input_default_clapping());
    key(Qt::Key_Down);
    QCOMPARE(settings->input_default_clapping(), QStringLiteral("mic"));
    key(Qt::Key_Up);
    QCOMPARE(settings->input_default_clapping(), QStringLiteral("keyboard"));
    TAB_TO(singing, QStringLiteral("singingSourceBox"));
    QCOMPARE(singing->property("currentValue").toString(), settings->input_default_singing());
    TAB_TO(playing, QStringLiteral("playingSourceBox"));
    QCOMPARE(playing->property("currentValue").toString(), settings->input_default_playing());
}

void KeyboardWalk::calibrationMeterFollowsATone()
{
    QVERIFY(openByToolBar(QStringLiteral("calibration")));
    InputLevelMeter* meter = InputCalibrator::getInstance()->inputLevelMeter();
    QTRY_VERIFY_WITH_TIMEOUT(meter->sequencer().isPlaying(), 5000);
    QSignalSpy levels(meter, &InputLevelMeter::newInputLevel);
    QVERIFY(levels.wait(5000));
    // Silence on the loopback before the tone.
    QTRY_VERIFY_WITH_TIMEOUT(meterLevel() < 0.01, 5000);

    QVERIFY(playTone(2.0));
    // A sine of amplitude 0.5 has a mean absolute value of about 0.32.
    QTRY_VERIFY_WITH_TIMEOUT(meterLevel() > 0.15, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!AudioPlayer::getInstance()->isPlaying(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(meterLevel() < 0.01, 10000);
}

void KeyboardWalk::calibrationCaptureAndTest()
{
    QCOMPARE(currentScreen(), QStringLiteral("calibration"));
    InputCalibrator* calibration = InputCalibrator::getInstance();
    PitchCalibrator* calibrator = calibration->calibrator();
    QQuickItem* status = find(QStringLiteral("calibrationStatus"));
    QVERIFY(status);

    // A tone while measuring calibrates the microphone.
    TAB_TO(measure, QStringLiteral("startCaptureButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    // One stream at a time: the meter rests while the capture listens.
    QTRY_VERIFY_WITH_TIMEOUT(!calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);
    QVERIFY(playTone(1.5));
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->peakAmplitude() > 0.3, 10000);
    key(Qt::Key_Space);
    QVERIFY(calibrator->calibrated());
    QVERIFY(Settings::instance()->input_mic_calibrated());
    QVERIFY2(status->property("text").toString().startsWith(QStringLiteral("The microphone is calibrated")),
             qPrintable(status->property("text").toString()));
    QTRY_VERIFY_WITH_TIMEOUT(!AudioPlayer::getInstance()->isPlaying(), 10000);

    // Measuring silence fails and says so.
    QCOMPARE(m_view->activeFocusItem(), measure);
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    QTest::qWait(500);
    key(Qt::Key_Space);
    QCOMPARE(status->property("text").toString(),
             QStringLiteral("Could not detect your input.  Is the microphone working?"));
    QVERIFY(!Settings::instance()->input_mic_calibrated());
    QTRY_VERIFY_WITH_TIMEOUT(calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);

    // The test names the note it hears.
    TAB_TO(test, QStringLiteral("testButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->tester()->sequencer().isPlaying(), 5000);
    QVERIFY(!calibration->inputLevelMeter()->sequencer().isPlaying());
    QVERIFY(playTone(2.0));
    QQuickItem* heard = find(QStringLiteral("heardNoteLabel"));
    QVERIFY(heard);
    QTRY_VERIFY_WITH_TIMEOUT(heard->property("text").toString().startsWith(QStringLiteral("Heard: A")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!AudioPlayer::getInstance()->isPlaying(), 10000);
}

// Leaving the screen mid-test stops every stream of the calibration.
void KeyboardWalk::calibrationStopsItsStreams()
{
    InputCalibrator* calibration = InputCalibrator::getInstance();
    PitchCalibrator* calibrator = calibration->calibrator();
    QVERIFY(calibrator->tester()->sequencer().isPlaying());
    key(Qt::Key_Escape);
    QTRY_VERIFY(currentScreen() != QLatin1String("calibration"));
    QTRY_VERIFY_WITH_TIMEOUT(!calibrator->tester()->sequencer().isPlaying(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);
    QVERIFY(!calibrator->calibrationListener()->sequencer().isPlaying());

    // And mid-measuring, by the tool bar.
    QVERIFY(openByToolBar(QStringLiteral("calibration")));
    TAB_TO(measure, QStringLiteral("startCaptureButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    QVERIFY(openByToolBar(QStringLiteral("home")));
    QTRY_VERIFY_WITH_TIMEOUT(!calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);
}

void KeyboardWalk::statistics()
{
    QVERIFY(openByToolBar(QStringLiteral("statistics")));
    QVERIFY(find(QStringLiteral("statisticsScreen")));
}

void KeyboardWalk::help()
{
    QVERIFY(openByToolBar(QStringLiteral("help")));
    TAB_TO(open, QStringLiteral("openHelpPagesButton"));
    key(Qt::Key_Return);
    QCOMPARE(m_openedUrls.size(), 1);
    QVERIFY(m_openedUrls.first().isLocalFile());
    QCOMPARE(QFileInfo(m_openedUrls.first().toLocalFile()).fileName(), QStringLiteral("index.html"));
    QVERIFY(QFileInfo::exists(m_openedUrls.first().toLocalFile()));
}

void KeyboardWalk::about()
{
    QVERIFY(openByToolBar(QStringLiteral("about")));
    QVERIFY(m_view->splash);
    m_view->splash->hide();
    TAB_TO(show, QStringLiteral("aboutWindowButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY(m_view->splash->isVisible());
    m_view->splash->hide();
    m_view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
}

void KeyboardWalk::escapeEndsAtHome()
{
    for (int press = 0; press < 20 && currentScreen() != QLatin1String("home"); ++press)
        key(Qt::Key_Escape);
    QCOMPARE(currentScreen(), QStringLiteral("home"));
    key(Qt::Key_Escape);
    QCOMPARE(currentScreen(), QStringLiteral("home"));
}

void KeyboardWalk::noQmlFaults()
{
    const QStringList faults = qmlFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    QTemporaryDir temp;
    if (!temp.isValid())
        qFatal("no temporary directory");
    for (const char* folder : {"data", "home", "tmp"})
        QDir().mkpath(temp.filePath(QLatin1String(folder)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(temp.filePath(QStringLiteral("home"))));
    qputenv("TMPDIR", QFile::encodeName(temp.filePath(QStringLiteral("tmp"))));

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qWarning("SKIP: needs a display (run through scripts/headless.sh)");
        return 0;
    }
    g_previousHandler = qInstallMessageHandler(recordMessage);
    TestSupport::AssertRecorder asserts;
    if (isClassroom())
        Arvolin::setEditionCode("CLS");

    JackDummyServer server;
    QString reason;
    if (!server.start(true, &reason))
        qFatal("no JACK dummy server with loopback ports: %s", qPrintable(reason));
    // A server that has only just come up may not list its ports to the first scan.
    Audio::initialize();
    for (int scan = 0; scan < 10 && !Audio::inputDeviceList().contains(QStringLiteral("loopback")); ++scan) {
        Audio::terminate();
        QThread::msleep(500);
        Audio::initialize();
    }

    int status = 1;
    KeyboardWalk walk(temp.path());
    // The walk runs once the window shows main.qml, then closes the window,
    // which ends the application's event loop.
    QTimer ready;
    ready.setInterval(100);
    QObject::connect(&ready, &QTimer::timeout, &app, [&]() {
        Arvolin* view = Arvolin::getInstance();
        if (!view->isVisible() || !view->rootObject())
            return;
        ready.stop();
        status = QTest::qExec(&walk, argc, argv);
        if (!asserts.expressions().isEmpty()) {
            qWarning("FAIL: assertions fired: %s", qPrintable(asserts.expressionsWithMessages().join(QStringLiteral("; "))));
            status = 1;
        }
        Arvolin::getInstance()->close();
        QCoreApplication::quit();
    });
    ready.start();
    if (!Arvolin::getInstance()->init(nullptr, argc, argv))
        qFatal("the application did not start");
    server.stop();
    qInstallMessageHandler(g_previousHandler);
    return status;
}

#include "tst_keyboardwalk.moc"
