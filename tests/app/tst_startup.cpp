#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs the whole application under the headless wrapper's display and audio
// device, with its own data directory.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void startsLogsAndExitsOnSignal_data();
    void startsLogsAndExitsOnSignal();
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
        QSKIP("needs a display (run through scripts/headless.sh)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("ARVOLIN_NONINTERACTIVE"), QStringLiteral("1"));
    // The whole process keeps its singletons and the graphics stack's caches to
    // the end; leaks are the unit tests' business.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));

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
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
