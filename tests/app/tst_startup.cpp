#include "testskip.h"
#include "jackdummyserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The environment the test was started with (the wrapper's display and JACK
// server), before any case starts a server of its own.
QProcessEnvironment& startEnvironment()
{
    static QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return env;
}

// The application with its own data directory, answering its boxes itself.
QProcessEnvironment applicationEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment env = startEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // The single-instance lock lives in the temporary directory: an application another test runs
    // at the same time must not take this one's start as a second start.
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("ARVOLIN_NONINTERACTIVE"), QStringLiteral("1"));
    // The whole process keeps its singletons and the graphics stack's caches to
    // the end; leaks are the unit tests' business.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return env;
}

QString logOf(const QTemporaryDir& home)
{
    QFile file(home.filePath(QStringLiteral("data/Vandrel Vol.1/Vandrel Vol.1.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Whether the process has its own handler for the signal (/proc's SigCgt mask).
bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

bool hasSoundCard()
{
    QFile cards(QStringLiteral("/proc/asound/cards"));
    return cards.open(QIODevice::ReadOnly) && !cards.readAll().contains("no soundcards");
}

// Neither a sound card nor a JACK server to find: the audio check fails.
void withoutAudioDevice(QProcessEnvironment& env)
{
    env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"),
               QStringLiteral("arvolin-no-such-server-%1").arg(QCoreApplication::applicationPid()));
}

QByteArray windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return QByteArray();
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

// One connection for the whole run: the display resets whenever its last
// client leaves, and a program that connects meanwhile is refused.
xcb_connection_t*& displayConnection()
{
    static xcb_connection_t* connection = nullptr;
    return connection;
}

void openDisplay()
{
    xcb_connection_t*& connection = displayConnection();
    if (connection || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
}

void closeDisplay()
{
    if (displayConnection())
        xcb_disconnect(displayConnection());
    displayConnection() = nullptr;
}

// Whether a top-level window whose title holds the text is on the display:
// the only sign a box that waits for a person gives.
bool windowShown(const QByteArray& title)
{
    xcb_connection_t* connection = displayConnection();
    if (!connection)
        return false;
    bool found = false;
    xcb_intern_atom_reply_t* netWmName = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, 12, "_NET_WM_NAME"), nullptr);
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
         screens.rem > 0 && !found; xcb_screen_next(&screens)) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screens.data->root), nullptr);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count && !found; ++i) {
            found = windowProperty(connection, children[i], XCB_ATOM_WM_NAME).contains(title)
                    || (netWmName && windowProperty(connection, children[i], netWmName->atom).contains(title));
        }
        free(tree);
    }
    free(netWmName);
    return found;
}

} // namespace

// Runs the whole application under the headless wrapper's display and audio
// device, with its own data directory.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startEnvironment();
        openDisplay();
    }
    void cleanupTestCase() { closeDisplay(); }
    void startsLogsAndExitsOnSignal_data();
    void startsLogsAndExitsOnSignal();
    void missingAudioDeviceShowsItsBox_data();
    void missingAudioDeviceShowsItsBox();
    void damagedDatabaseStopsAndIsKept();
    void signalDuringStartUp_data();
    void signalDuringStartUp();
    void pluginsOnlyBesideTheExecutable_data();
    void pluginsOnlyBesideTheExecutable();
    void settingsStoredThenApplied();
};

void TestStartup::startsLogsAndExitsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestStartup::startsLogsAndExitsOnSignal()
{
    QFETCH(int, signal);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment env = applicationEnvironment(home);

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), {QStringLiteral("--log-level=debug")});
    QVERIFY(app.waitForStarted(10000));

    const QString logPath = home.filePath(QStringLiteral("data/Vandrel Vol.1/Vandrel Vol.1.log"));
    auto logText = [&logPath]() {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    // Stop waiting as soon as the process ends: a start-up failure must not
    // look like a slow start.
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("qz-main    event loop")) ||
                                 app.state() != QProcess::Running,
                             60000);
    QVERIFY2(app.state() == QProcess::Running, qPrintable(logText()));

    ::kill(static_cast<pid_t>(app.processId()), signal);
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    const QString log = logText();
    const QStringList inOrder = {
        QStringLiteral("initializing framework..."), QStringLiteral("loading fonts..."),
        QStringLiteral("initializing facilities..."), QStringLiteral("loading plugins..."),
        QStringLiteral("loading course..."), QStringLiteral("loading settings..."),
        QStringLiteral("starting user interface..."), QStringLiteral("loading main screen: :/qml/main.qml"),
        QStringLiteral("activating window"), QStringLiteral("event loop"), QStringLiteral("cleaning up"),
    };
    int from = 0;
    for (const QString& line : inOrder) {
        const int at = log.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: ") + line));
        from = at + line.size();
    }
    QVERIFY2(!log.contains(QStringLiteral("FATAL")), qPrintable(log));
    // The QML pages load without a fault of their own.
    const QStringList qmlFaults = log.split('\n').filter(QStringLiteral("qrc:/qml/")).filter(
        QRegularExpression(QStringLiteral("Error|TypeError|ReferenceError|Binding loop")));
    QVERIFY2(qmlFaults.isEmpty(), qPrintable(qmlFaults.join('\n')));
}

void TestStartup::missingAudioDeviceShowsItsBox_data()
{
    QTest::addColumn<bool>("inputOnlyServer");
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QByteArray>("absentBox");
    QTest::newRow("no device at all") << false
        << QByteArray("modal box \"No input devices found.\": This application requires an input device such as a microphone.")
        << QByteArray("No output devices found.");
    QTest::newRow("input only") << true
        << QByteArray("modal box \"No output devices found.\": Can't detect any sound output devices.")
        << QByteArray("No input devices found.");
}

void TestStartup::missingAudioDeviceShowsItsBox()
{
    QFETCH(bool, inputOnlyServer);
    QFETCH(QByteArray, box);
    QFETCH(QByteArray, absentBox);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");
    if (hasSoundCard())
        QSKIP("this machine has a sound card");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = applicationEnvironment(home);
    withoutAudioDevice(env);
    // Without a server and without a sound card there is no device at all; a
    // dummy server with capture ports only gives an input and no output.
    JackDummyServer jack;
    if (inputOnlyServer) {
        QString reason;
        if (!jack.start(false, &reason, 0))
            MISSING_DEVICE(qPrintable(reason));
        env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), jack.name());
    }

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), QStringList());
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(err.contains(box), err.constData());
    QVERIFY(!err.contains(absentBox));
}

void TestStartup::damagedDatabaseStopsAndIsKept()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString dataDir = home.filePath(QStringLiteral("data/Vandrel Vol.1"));
    QVERIFY(QDir().mkpath(dataDir));
    const QString dbPath = dataDir + QStringLiteral("/Vandrel Vol.1.db");
    const QByteArray garbage = QByteArray("not a database, but the student's file all the same\n").repeated(100);
    {
        QFile db(dbPath);
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write(garbage);
    }

    QProcess app;
    app.setProcessEnvironment(applicationEnvironment(home));
    app.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), QStringList());
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    // The fatal-error box answered with its default button, Close.
    QCOMPARE(app.exitCode(), 1);
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(err.contains("modal box \"Fatal error...\": Fatal error: failed to initialize framework."), err.constData());
    QVERIFY2(err.contains(QFile::encodeName(dbPath) + "\" could not be used; it was left as it was."), err.constData());

    QFile db(dbPath);
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), garbage);
}

// A signal at any step of the start-up ends the program as soon as that step is
// done: exit status 0, no box, the clean-up run. A box that waits for a person
// is closed by the signal.
void TestStartup::signalDuringStartUp_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("box"); // the title of a box up when the signal comes
    // An empty line: as soon as the program catches the signal, before its log exists.
    QTest::newRow("first moment") << QString() << int(SIGTERM) << QByteArray();
    QTest::newRow("framework") << QStringLiteral("initializing framework...") << int(SIGTERM) << QByteArray();
    QTest::newRow("fonts") << QStringLiteral("loading fonts...") << int(SIGINT) << QByteArray();
    QTest::newRow("facilities") << QStringLiteral("initializing facilities...") << int(SIGTERM) << QByteArray();
    QTest::newRow("course") << QStringLiteral("loading course...") << int(SIGTERM) << QByteArray();
    QTest::newRow("settings") << QStringLiteral("loading settings...") << int(SIGINT) << QByteArray();
    QTest::newRow("user interface") << QStringLiteral("starting user interface...") << int(SIGTERM) << QByteArray();
    QTest::newRow("main screen") << QStringLiteral("loading main screen") << int(SIGTERM) << QByteArray();
    // Before the log exists: a machine check's box, up until a person answers it.
    const QByteArray noInput("No input devices found.");
    QTest::newRow("box of a machine check, SIGTERM") << QString() << int(SIGTERM) << noInput;
    QTest::newRow("box of a machine check, SIGINT") << QString() << int(SIGINT) << noInput;
}

void TestStartup::signalDuringStartUp()
{
    QFETCH(QString, after);
    QFETCH(int, signal);
    QFETCH(QByteArray, box);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = applicationEnvironment(home);
    if (!box.isEmpty()) {
        if (hasSoundCard())
            QSKIP("this machine has a sound card");
        if (!displayConnection())
            MISSING_DEVICE("cannot read the display's windows");
        withoutAudioDevice(env);
        // The box is shown and waits for its button.
        env.remove(QStringLiteral("ARVOLIN_NONINTERACTIVE"));
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), {QStringLiteral("--log-level=debug")});
    QVERIFY(app.waitForStarted(10000));
    const qint64 pid = app.processId();
    if (!box.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(box) || app.state() != QProcess::Running, 60000);
    else if (after.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(pid, signal) || app.state() != QProcess::Running, 30000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains(after) || app.state() != QProcess::Running, 60000);
    QVERIFY2(app.state() == QProcess::Running, qPrintable(logOf(home)));

    ::kill(static_cast<pid_t>(pid), signal);
    // A box still waiting for its button must not hold the run up.
    const bool ended = app.waitForFinished(box.isEmpty() ? 60000 : 20000);
    if (!ended) {
        app.kill();
        app.waitForFinished(10000);
    }
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(ended, box.isEmpty() ? qPrintable(logOf(home)) : "the box was still up after the signal");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY2(!err.contains("modal box"), err.constData());
    const QString log = logOf(home);
    if (!after.isEmpty()) {
        QVERIFY2(log.contains(QStringLiteral("qz-main    cleaning up")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("FATAL")), qPrintable(log));
    }
}

void TestStartup::pluginsOnlyBesideTheExecutable_data()
{
    QTest::addColumn<bool>("besideExecutable");
    QTest::newRow("beside the executable") << true;
    QTest::newRow("in the working directory") << false;
}

// The program copied into a layout of its own, with an image plug-in either in
// its own plugins/ or in the plugins/ of the directory it is started in.
void TestStartup::pluginsOnlyBesideTheExecutable()
{
    QFETCH(bool, besideExecutable);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");

    QTemporaryDir home;
    QTemporaryDir layout;
    QVERIFY(home.isValid() && layout.isValid());
    QVERIFY(QDir(layout.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(layout.path()).mkpath(QStringLiteral("work")));
    const QString executable = layout.filePath(QStringLiteral("bin/arvolin"));
    QVERIFY(QFile::copy(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), executable));
    QVERIFY(QFile::setPermissions(executable, QFile::permissions(executable) | QFile::ExeOwner));
    QVERIFY(QFile::link(qEnvironmentVariable("ARVOLIN_RESOURCES"), layout.filePath(QStringLiteral("Resources"))));
    const QString pluginDir = layout.filePath(besideExecutable ? QStringLiteral("bin/plugins/imageformats")
                                                               : QStringLiteral("work/plugins/imageformats"));
    QVERIFY(QDir().mkpath(pluginDir));
    const QString plugin = pluginDir + QStringLiteral("/libarvolinprobe.so");
    QVERIFY(QFile::copy(qEnvironmentVariable("ARVOLIN_PROBE_PLUGIN"), plugin));

    QProcess app;
    app.setProcessEnvironment(applicationEnvironment(home));
    app.setWorkingDirectory(layout.filePath(QStringLiteral("work")));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(executable, {QStringLiteral("--log-level=debug")});
    QVERIFY(app.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains(QStringLiteral("qz-main    event loop")) ||
                                 app.state() != QProcess::Running,
                             60000);
    QVERIFY2(app.state() == QProcess::Running, qPrintable(logOf(home)));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const bool loaded = maps.readAll().contains(QFile::encodeName(plugin));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(loaded, besideExecutable);
}

// The first start stores the ten settings; the next one loads and applies them.
void TestStartup::settingsStoredThenApplied()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString logPath = home.filePath(QStringLiteral("data/Vandrel Vol.1/Vandrel Vol.1.log"));
    auto runOnce = [&]() -> QString {
        // The earlier run's log must not pass for this one's.
        QFile::remove(logPath);
        QProcess app;
        app.setProcessEnvironment(applicationEnvironment(home));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), {QStringLiteral("--log-level=debug")});
        if (!app.waitForStarted(10000))
            return QString();
        auto logText = [&logPath]() {
            QFile file(logPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
        };
        (void)QTest::qWaitFor([&]() { return logText().contains(QStringLiteral("qz-main    event loop")) ||
                                       app.state() != QProcess::Running; },
                        60000);
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        app.waitForFinished(30000);
        return logText();
    };

    const QString first = runOnce();
    QVERIFY2(first.contains(QStringLiteral("event loop")), qPrintable(first));
    const QStringList saved = {
        QStringLiteral("saved property output_device = <defaultOutputDevice>"),
        QStringLiteral("saved property output_volume = 0.9"),
        QStringLiteral("saved property input_device = <defaultInputDevice>"),
        QStringLiteral("saved property input_sensitivity = 0.9"),
        QStringLiteral("saved property input_mic_noise_floor = 0"),
        QStringLiteral("saved property input_mic_peak_amplitude = 1"),
        QStringLiteral("saved property input_mic_calibrated = false"),
        QStringLiteral("saved property input_default_clapping = keyboard"),
        QStringLiteral("saved property input_default_playing = mic"),
        QStringLiteral("saved property input_default_singing = mic"),
    };
    int from = first.indexOf(QStringLiteral("loading settings..."));
    QVERIFY(from >= 0);
    for (const QString& line : saved) {
        const int at = first.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: ") + line));
        from = at;
    }
    QCOMPARE(first.count(QStringLiteral("resetting property to default")), saved.size());

    const QString second = runOnce();
    QVERIFY2(second.contains(QStringLiteral("event loop")), qPrintable(second));
    QVERIFY2(!second.contains(QStringLiteral("resetting property")), qPrintable(second));
    QVERIFY(second.contains(QStringLiteral("loaded property output_volume = 0.900000")));
    QVERIFY(second.contains(QStringLiteral("loaded property input_default_clapping = keyboard")));
    // The clapping input, built on the microphone, now listens to the keyboard.
    QVERIFY(second.indexOf(QStringLiteral("setting as active: Keyboard"),
                           second.indexOf(QStringLiteral("loading settings..."))) > 0);
    QVERIFY2(!second.contains(QStringLiteral("FATAL")), qPrintable(second));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
