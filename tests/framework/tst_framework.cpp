// Starts every scenario of the manager, the model and the statistics engine
// in a process of its own, with a fresh XDG_DATA_HOME and HOME.

#include "scenarios.h"

#include "database.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmscourse.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace scenario {

using namespace didevevu;

// All helpers reach the framework through this singleton; initFramework treats a null model or
// database as failure.
FrameworkManager* manager()
{
    return FrameworkManager::getInstance();
}

FrameworkModel* model()
{
    return manager()->getModel();
}

Database* db()
{
    return manager()->getDatabase();
}

// A function-local static, made once per process; main calls it before running a scenario so it
// exists when the framework starts.
AssertRecorder& asserts()
{
    static AssertRecorder recorder;
    return recorder;
}

// Carries the row's expect column into the child process; empty when the variable is unset.
QString expectation()
{
    return QString::fromUtf8(qgetenv("SCENARIO_EXPECT"));
}

bool initFramework(const QString& appName)
{
    // Succeeds only when initialize returns RC_OK and both model and database exist.
    return manager()->initialize(appName, QStringLiteral("1.5.543-2")) == RC_OK && model() && db();
}

LmsCourse* loadFixtureCourse()
{
    LmsCourse* course = new LmsCourse(QStringLiteral("Course"));
    // Returns nullptr when loading fails, before the course reaches the manager.
    if (course->load(fixturePath(QStringLiteral("course")), false) != LmsCourse::LoadSuccess)
        return nullptr;
    attachStates(course);
    manager()->loadCourse(course, 0);
    return course;
}

bool loginUser()
{
    // Logs in the built-in user with its seeded password.
    return manager()->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr) == RC_OK;
}

// An empty path means the course itself; null when no course is loaded.
LmsElement* element(const QString& normalizedPath)
{
    LmsCourse* course = model()->getCourse();
    if (normalizedPath.isEmpty())
        return course;
    return course ? course->findElementByNormalizedPath(normalizedPath) : nullptr;
}

QStringList statesInPreOrder()
{
    LmsCourse* course = model()->getCourse();
    // The course comes first, followed by the elements findElementsByType adds; each entry reads
    // "path=STATE".
    QList<LmsElement*> elements{course};
    course->findElementsByType(elements);
    QStringList result;
    for (LmsElement* element : elements)
        result.append(element->getNormalizedElementPath() + QLatin1Char('=')
                      + QLatin1String(ElementState::stateToStr(model()->getElementState(element))));
    return result;
}

QStringList storedStates()
{
    QStringList result;
    // Rows arrive as "path|state" and become "path=state", the same form statesInPreOrder gives,
    // in insertion order.
    for (const QString& row : rows(db()->getDb(), "SELECT path, state FROM element_state ORDER BY id"))
        result.append(QString(row).replace(QLatin1Char('|'), QLatin1Char('=')));
    return result;
}

QString logText()
{
    // Open is unchecked: a missing log reads as empty text.
    QFile log(manager()->getDataPath() + QStringLiteral("/Vandrel Vol.1.log"));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

} // namespace scenario

class FrameworkScenarios : public QObject
{
    Q_OBJECT

private slots:
    void scenario_data();
    void scenario();
};

void FrameworkScenarios::scenario_data()
{
    QTest::addColumn<QStringList>("runs"); // each a scenario name and its extra arguments
    QTest::addColumn<QString>("expect");

    // Each row lists runs made in order with one shared data and home directory, so later runs see
    // files left by earlier ones, as restartFirst followed by restartAddsNoRows.
    QTest::newRow("initialize") << QStringList{"initializeCreatesDataAndLog"} << "";
    QTest::newRow("relative XDG_DATA_HOME") << QStringList{"relativeDataHomeIgnored"} << "";
    // The expectation names the log level and output expected; invalid values such as an empty
    // level or "a=b" fall back to info.
    QTest::newRow("log level debug") << QStringList{"logOptions --log-level=debug"} << "debug:quiet";
    QTest::newRow("log level in capitals") << QStringList{"logOptions --log-level=TRACE"} << "trace:quiet";
    QTest::newRow("log level empty") << QStringList{"logOptions --log-level="} << "info:quiet";
    QTest::newRow("log level with two =") << QStringList{"logOptions --log-level=a=b"} << "info:quiet";
    QTest::newRow("log level, first wins") << QStringList{"logOptions --log-level=warn --log-level=debug"}
                                           << "warn:quiet";
    QTest::newRow("log console") << QStringList{"logOptions x --log-console"} << "info:console";
    QTest::newRow("unusable database") << QStringList{"unusableDatabaseFile"} << "";
    QTest::newRow("older database") << QStringList{"olderDatabase"} << "valid";
    QTest::newRow("older database damaged") << QStringList{"olderDatabase"} << "garbage";
    QTest::newRow("older database hot journal") << QStringList{"olderDatabase"} << "hot journal";
    QTest::newRow("older database other name") << QStringList{"olderDatabase"} << "other name";
    QTest::newRow("older database once") << QStringList{"olderDatabase", "olderDatabaseIsCopiedOnce"} << "valid";
    QTest::newRow("login codes") << QStringList{"loginCodes"} << "";
    QTest::newRow("recording results") << QStringList{"recordingResults"} << "";
    QTest::newRow("recording is atomic") << QStringList{"recordingIsAtomic"} << "";
    QTest::newRow("users and retired calls") << QStringList{"usersAndRetiredCalls"} << "";

    QTest::newRow("first login") << QStringList{"firstLogin"} << "";
    QTest::newRow("restart") << QStringList{"restartFirst", "restartAddsNoRows"} << "";
    QTest::newRow("vanished selected path") << QStringList{"restartFirst", "vanishedSelectedPath"} << "";
    QTest::newRow("completion cascade") << QStringList{"completionCascade"} << "";
    QTest::newRow("cascade is atomic") << QStringList{"cascadeIsAtomic"} << "";
    QTest::newRow("read error at login") << QStringList{"restartFirst", "readErrorAtLoginKeepsProgress"} << "";
    QTest::newRow("next activity") << QStringList{"nextActivity"} << "";
    QTest::newRow("observers") << QStringList{"observers"} << "";

    QTest::newRow("averages") << QStringList{"averages"} << "";
    QTest::newRow("recommendations") << QStringList{"recommendations"} << "";
    QTest::newRow("skill rating") << QStringList{"skillRating"} << "";
    QTest::newRow("subject ratings") << QStringList{"subjectRatings"} << "";
    QTest::newRow("no question activities") << QStringList{"noQuestionActivities"} << "";
    QTest::newRow("unreadable answers left out") << QStringList{"unreadableAnswersLeftOut"} << "";
    QTest::newRow("user id by name") << QStringList{"userIdByName"} << "";
    QTest::newRow("module completion by name") << QStringList{"moduleCompletionByName"} << "";
    QTest::newRow("usage statistics failure") << QStringList{"usageStatisticsFailureReported"} << "";
    QTest::newRow("course progress failure") << QStringList{"courseProgressFailureReported"} << "";
}

void FrameworkScenarios::scenario()
{
    QFETCH(QStringList, runs);
    QFETCH(QString, expect);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("data")) && QDir().mkpath(dir.filePath("home")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    environment.insert("HOME", dir.filePath("home"));
    environment.insert("SCENARIO_EXPECT", expect);

    for (const QString& run : runs) {
        // "logOptions --log-level=warn --log-level=debug" becomes "--scenario=logOptions",
        // "--log-level=warn", "--log-level=debug".
        QStringList arguments = run.split(' ');
        arguments.first().prepend("--scenario=");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        // Each run gets up to 120 seconds; output is read only after the child exits.
        QVERIFY(process.waitForFinished(120000));
        const QString output = QString::fromUtf8(process.readAll());
        // A crash or nonzero exit fails the row and shows the child's merged output.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            QFAIL(qPrintable(QStringLiteral("scenario %1 failed:\n%2").arg(run, output)));
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString scenario;
    // If --scenario appears more than once, the last one wins.
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith("--scenario="))
            scenario = argument.mid(int(qstrlen("--scenario=")));
    }
    // Without --scenario the process is the parent and runs every row above.
    if (scenario.isEmpty()) {
        FrameworkScenarios scenarios;
        return QTest::qExec(&scenarios, argc, argv);
    }

    scenario::asserts();
    const QByteArray slot = scenario.toUtf8() + "()";
    ManagerScenarios manager;
    ModelScenarios model;
    StatisticsScenarios statistics;
    // The scenario runs in the first of the three objects that declares a slot of that name; the
    // argument list restricts qExec to that single function.
    for (QObject* object : std::initializer_list<QObject*>{&manager, &model, &statistics}) {
        if (object->metaObject()->indexOfSlot(slot.constData()) >= 0)
            return QTest::qExec(object, QStringList{QCoreApplication::applicationFilePath(), scenario});
    }
    fprintf(stderr, "no scenario %s\n", slot.constData());
    // Exit code 2 when no object has the scenario.
    return 2;
}

#include "tst_framework.moc"
