// The whole application as a user starts it, under the headless wrapper's
// display and JACK server, each run with its own data and temporary folders.
#include "testskip.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>

namespace {

// Relative to the run's home, which matches XDG_DATA_HOME set to home/data in AppRun.
const QString kLogName = QStringLiteral("data/Vandrel Vol.1/Vandrel Vol.1.log");
const QString kDbName = QStringLiteral("data/Vandrel Vol.1/Vandrel Vol.1.db");

// One running application with its own home, data and (short) temporary
// folder.
class AppRun
{
public:
    // The temporary folder is kept short under /tmp for the same socket-path reason as the
    // single-instance test. QT_QPA_PLATFORM is removed so the application uses the wrapper's
    // display. detect_leaks=0 is appended to any existing ASAN_OPTIONS with a colon separator.
    AppRun()
        : m_temp(QStringLiteral("/tmp/ar-XXXXXX"))
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", m_home.path());
        m_env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        m_env.insert("XDG_RUNTIME_DIR", m_home.path());
        m_env.insert("TMPDIR", m_temp.path());
        m_env.remove("QT_QPA_PLATFORM");
        m_env.insert("ARVOLIN_NONINTERACTIVE", "1");
        const QString asan = m_env.value("ASAN_OPTIONS");
        m_env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
    }

    QString tempPath(const QString& name) const { return m_temp.path() + '/' + name; }
    QString homePath(const QString& name) const { return m_home.filePath(name); }
    QProcessEnvironment environment() const { return m_env; }

    bool start(const QString& executable, QProcess& process)
    {
        process.setProcessEnvironment(m_env);
        // Trace level, so that every log line the tests look for is written.
        process.start(executable, {QStringLiteral("--log-level=trace")});
        return process.waitForStarted(10000);
    }

    QString log() const
    {
        QFile file(m_home.filePath(kLogName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits for the event loop; false when the process ended first.
    bool waitUntilUp(QProcess& process) const
    {
        // Polls the log for up to 90 s until the event-loop line appears or the process ends. The
        // run counts as up only if the process is still running afterwards; otherwise its stderr
        // is printed.
        const bool up = QTest::qWaitFor([&]() { return log().contains("qz-main    event loop") ||
                                                       process.state() != QProcess::Running; },
                                        90000) &&
                        process.state() == QProcess::Running;
        if (!up)
            qWarning("the application is not up (%s, exit %d): %s", process.state() == QProcess::Running ? "running" : "ended",
                     process.exitCode(), process.readAllStandardError().constData());
        return up;
    }

    // Rows of a one-column query on the learner records.
    int count(const char* sql) const
    {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(QFile::encodeName(m_home.filePath(kDbName)).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                n = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return n;
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_temp;
    QProcessEnvironment m_env;
};

// Creates an empty file, or empties an existing one.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Passes only if SIGTERM ends the process normally, with exit code 0, within 30 s.
bool endWithSignal(QProcess& process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

class TestAppRuns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fullStartAndSignal();
    void secondStartHandsOver();
    void editions_data();
    void editions();
};

void TestAppRuns::init()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");
}

void TestAppRuns::fullStartAndSignal()
{
    AppRun run;
    // Two leftover files and a folder with the application's temporary prefix. Startup must remove
    // the two files ("removing 2 temporary files...") but keep the folder.
    touch(run.tempPath("brisol_qz_score.AbC123.midi"));
    touch(run.tempPath("brisol_qz_question.txt"));
    QVERIFY(QDir().mkpath(run.tempPath("brisol_qz_folder")));

    QProcess app;
    QVERIFY(run.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), app));
    QVERIFY2(run.waitUntilUp(app), qPrintable(run.log() + app.readAllStandardError()));
    const QString log = run.log();

    const QStringList inOrder = {
        "course content type: binary", "loading fonts...", "loaded font: :/fonts/Bravura.otf",
        "removing 2 temporary files...", "initializing facilities...", "loading course...",
        "qz-main    Grade 5 ", "qz-main    Final Review ", "loading settings...", "authenticating default user...",
        "starting user interface...", "loading main screen: :/qml/main.qml", "event loop"};
    // Each line is searched for only after the end of the previous match, so the list checks order
    // as well as presence.
    int from = 0;
    for (const QString& line : inOrder) {
        const int at = log.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable("missing or out of order: " + line));
        from = at + line.size();
    }
    // The first volume's course: grades 6 to 9 are another volume's.
    QVERIFY(!log.contains("qz-main    Grade 6 "));
    QVERIFY(QFile::exists(run.tempPath("brisol_qz_folder")));
    QVERIFY(!QFile::exists(run.tempPath("brisol_qz_question.txt")));
    // The built-in user's first login stored the course's states.
    QVERIFY(run.count("SELECT COUNT(*) FROM element_state") > 0);
    QVERIFY(!log.contains("FATAL"));

    // A file created while the application runs must be removed during the cleanup on SIGTERM.
    touch(run.tempPath("brisol_qz_score.Later1.midi"));
    QVERIFY(endWithSignal(app));
    QVERIFY(run.log().contains("cleaning up"));
    QVERIFY(!QFile::exists(run.tempPath("brisol_qz_score.Later1.midi")));
    const QByteArray err = app.readAllStandardError();
    // Stderr must show no sound-library or JACK connection errors.
    QVERIFY2(!err.contains("ALSA lib") && !err.contains("Cannot connect to server"), err.constData());
}

// The second start must exit 0 quickly and hand its message to the first. The first's log gains
// only that message and shows a single framework initialization.
void TestAppRuns::secondStartHandsOver()
{
    AppRun run;
    QProcess first;
    QVERIFY(run.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), first));
    QVERIFY2(run.waitUntilUp(first), qPrintable(run.log()));
    const QString before = run.log();

    QProcess second;
    QVERIFY(run.start(qEnvironmentVariable("ARVOLIN_EXECUTABLE"), second));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QVERIFY(QTest::qWaitFor([&]() { return run.log().contains("message from a second start: Do I exist?"); },
                            10000));
    // The second start never reached the log: the first's is as it was, plus
    // the message.
    const QString after = run.log();
    QVERIFY(after.startsWith(before));
    QCOMPARE(after.count("initializing framework..."), 1);
    QVERIFY(endWithSignal(first));
}

// Each edition's executable comes from the environment, with lines that must and must not appear
// in its log, and whether a default login stored element states.
void TestAppRuns::editions_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("VDLv2") << qEnvironmentVariable("ARVOLIN_EDITION_VDLV2")
                           << QStringList({"qz-main    Grade 6 ", "qz-main    Final Review "})
                           << QStringList({"qz-main    Grade 5 ", "unlocking course"}) << true;
    QTest::newRow("PV") << qEnvironmentVariable("ARVOLIN_EDITION_PV")
                        << QStringList({"qz-main    Grade 1 ", "qz-main    Grade 9 ", "unlocking course for practice..."})
                        << QStringList() << true;
    QTest::newRow("CLS") << qEnvironmentVariable("ARVOLIN_EDITION_CLS")
                         << QStringList({"qz-main    Grade 1 ", "qz-main    Grade 9 "})
                         << QStringList({"authenticating default user...", "unlocking course"}) << false;
}

void TestAppRuns::editions()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(bool, loggedIn);
    AppRun run;
    QProcess app;
    QVERIFY(run.start(executable, app));
    QVERIFY2(run.waitUntilUp(app), qPrintable(run.log()));
    const QString log = run.log();
    for (const QString& line : present)
        QVERIFY2(log.contains(line), qPrintable(line));
    for (const QString& line : absent)
        QVERIFY2(!log.contains(line), qPrintable(line));
    // True exactly when some element state was stored, that is, when the edition logged its
    // built-in user in.
    QCOMPARE(run.count("SELECT COUNT(*) FROM element_state") > 0, loggedIn);
    QVERIFY(endWithSignal(app));
}

QTEST_GUILESS_MAIN(TestAppRuns)
#include "tst_appruns.moc"
