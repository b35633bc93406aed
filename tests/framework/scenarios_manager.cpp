/*
 * Runs the manager scenarios of the framework. Each is started in a fresh process by
 * tst_framework.cpp and is given a data home of its own. The helpers read the data home from the
 * environment, read and write files, and look users up in the framework's database. Scenarios
 * start the framework through initFramework, or through manager()->initialize where a failure is
 * expected. They then check paths, database rows and log text, and some read SCENARIO_EXPECT
 * through expectation() to pick a variant. cleanup makes every scenario fail that leaves a
 * recorded assertion it has not taken. olderDatabaseIsCopiedOnce depends on the files an earlier
 * olderDatabase start left in the same data home.
 */
#include "scenarios.h"

#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmsquestion.h"
#include "lmsquestionactivity.h"
#include "qslog.h"
#include "usersession.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace scenario;
using didevevu::Database;
using didevevu::UserInfo;
using didevevu::UserSession;

namespace {

QString dataHome()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The result of open is not checked; a missing file reads as an empty array.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    // Creates the parent directories first, so a nested path in a fresh data home can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

bool hasUser(const QString& name)
{
    UserInfo* info = nullptr;
    const bool found = db()->getUser(name, &info) == RC_OK;
    // getUser allocates a UserInfo when it finds the user; deleting a null pointer on failure does
    // nothing.
    delete info;
    return found;
}

} // namespace

void ManagerScenarios::cleanup()
{
    // Scenarios that expect assertions take them themselves; anything left over fails here.
    QCOMPARE(asserts().take(), QStringList());
}

void ManagerScenarios::initializeCreatesDataAndLog()
{
    QVERIFY(initFramework());
    // The data directory is the data home joined with the application name, and the database
    // inside it is named after the application too.
    const QString data = dataHome() + "/Vandrel Vol.1";
    QCOMPARE(manager()->getDataPath(), data);
    QCOMPARE(manager()->getDatabasePath(), data + "/Vandrel Vol.1.db");
    QVERIFY(QFile::exists(data + "/Vandrel Vol.1.db"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Vandrel Vol.1"));
    QCOMPARE(QCoreApplication::applicationVersion(), QString("1.5.543-2"));
    // Initialization makes the application directory the working directory.
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(manager()->getAppPath(), QCoreApplication::applicationDirPath());
    QVERIFY(manager()->getStatisticsEngine());
    QCOMPARE(model(), didevevu::FrameworkModel::getInstance());
    // A new database holds the two default users.
    QVERIFY(hasUser("user") && hasUser("admin"));

    const QString log = logText();
    QVERIFY(log.contains("initializing framework..."));
    QVERIFY(log.contains("framework initialized"));
    QVERIFY(log.contains("data location: " + data));
    QCOMPARE(QsLogging::Logger::instance().loggingLevel(), QsLogging::InfoLevel);
}

// The XDG base directory rules make a relative XDG_DATA_HOME invalid: it is
// ignored, and the data directory is the default one in the home directory.
void ManagerScenarios::relativeDataHomeIgnored()
{
    // The process id keeps the name unique among runs that happen at the same time.
    const QString relative = QStringLiteral("arvolin-relative-data-%1").arg(QCoreApplication::applicationPid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(relative));
    const QString startDirectory = QDir::currentPath();
    const bool initialized = initFramework();
    // Whatever the start made of the relative path is removed before the checks.
    const QStringList made = {QDir::root().filePath(relative), QDir(startDirectory).filePath(relative),
                              QDir(QCoreApplication::applicationDirPath()).filePath(relative)};
    QStringList found;
    for (const QString& path : made) {
        if (QFileInfo::exists(path)) {
            found << path;
            QDir(path).removeRecursively();
        }
    }
    // Compared only after removal, so a failing check leaves no directories behind.
    QCOMPARE(found, QStringList());
    QVERIFY(initialized);
    const QString data = QDir::homePath() + "/.local/share/Vandrel Vol.1";
    QVERIFY(data.startsWith(QString::fromLocal8Bit(qgetenv("HOME"))));
    QCOMPARE(manager()->getDataPath(), data);
    QCOMPARE(manager()->getDatabasePath(), data + "/Vandrel Vol.1.db");
    QVERIFY(QFile::exists(data + "/Vandrel Vol.1.db"));
    QVERIFY(logText().contains("data location: " + data));
}

// SCENARIO_EXPECT: "<level>:<console or quiet>".
void ManagerScenarios::logOptions()
{
    const QString stderrFile = QDir(dataHome()).filePath("stderr.txt");
    // Flushed before the redirect so earlier output stays out of the file; descriptor 2 goes to
    // the file during initFramework and is restored afterwards.
    fflush(stderr);
    const int saved = dup(2);
    const int fd = open(QFile::encodeName(stderrFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    const bool initialized = initFramework();
    fflush(stderr);
    dup2(saved, 2);
    close(fd);
    close(saved);
    QVERIFY(initialized);

    const QStringList expected = expectation().split(':');
    static const QStringList levels = {"trace", "debug", "info", "warn", "error", "fatal"};
    // The position in the list must equal the numeric level: "trace" is 0 and "fatal" is 5.
    QCOMPARE(int(QsLogging::Logger::instance().loggingLevel()), levels.indexOf(expected.at(0)));
    // The first info line shows whether the console and the file got their lines.
    const bool infoShown = levels.indexOf(expected.at(0)) <= levels.indexOf("info");
    const bool console = readFile(stderrFile).contains("initializing framework...");
    // The console gets the line only when info is shown and the second field is "console".
    QCOMPARE(console, infoShown && expected.at(1) == "console");
    QCOMPARE(logText().contains("initializing framework..."), infoShown);
}

// A file that is not a database is reported and left as it is.
void ManagerScenarios::unusableDatabaseFile()
{
    const QString file = dataHome() + "/Vandrel Vol.1/Vandrel Vol.1.db";
    const QByteArray contents = "not a database, but somebody's data\n";
    QVERIFY(writeFile(file, contents));
    // It fails with RC_DB_OPEN_FAILED and creates no model.
    QCOMPARE(manager()->initialize("Vandrel Vol.1", "1"), int(RC_DB_OPEN_FAILED));
    QVERIFY(!manager()->getModel());
    QCOMPARE(readFile(file), contents);
    QVERIFY(logText().contains("is damaged or is not a database"));
}

// SCENARIO_EXPECT: valid, garbage, hot journal or other name.
void ManagerScenarios::olderDatabase()
{
    const QString kind = expectation();
    // The older database sits under another application's data directory, and the "Pivona" start
    // is expected to take it over.
    const QString older = dataHome() + "/Nolvina/Nolvina.db";
    if (kind == "garbage") {
        // 4096 copies of one byte make a file that is not a database.
        QVERIFY(writeFile(older, QByteArray(4096, '\x07')));
    } else {
        QVERIFY(QDir().mkpath(dataHome() + "/Nolvina"));
        Database previous;
        QCOMPARE(previous.initialize(older), int(RC_OK));
        const UserInfo student(0, "olduser", "pw", false);
        QCOMPARE(previous.createUser(&student), int(RC_OK));
    }
    // A leftover journal file is placed beside a valid database.
    if (kind == "hot journal")
        QVERIFY(writeFile(older + "-journal", QByteArray(512, '\x01')));
    const QByteArray olderContents = readFile(older);

    // "other name" starts "Vandrel Vol.1", which does not take over the older database.
    QVERIFY(initFramework(kind == "other name" ? "Vandrel Vol.1" : "Pivona"));
    // Only "valid" carries "olduser" over; every kind ends with the default users and an unchanged
    // older file.
    QCOMPARE(hasUser("olduser"), kind == "valid");
    QVERIFY(hasUser("user") && hasUser("admin"));
    QCOMPARE(readFile(older), olderContents);
    const QFileInfo copy(manager()->getDatabasePath());
    QVERIFY(copy.exists() && copy.size() > 0);
    if (kind == "garbage")
        QVERIFY(readFile(dataHome() + "/Pivona/Pivona.log").contains("failed its check"));
    if (kind == "hot journal")
        QVERIFY(readFile(dataHome() + "/Pivona/Pivona.log").contains("unfinished transaction"));
}

// Second start after olderDatabase: the database of the first start is kept.
void ManagerScenarios::olderDatabaseIsCopiedOnce()
{
    {
        Database previous;
        // Adds a user to the older database after the first start has copied it; the second start
        // must not copy it again.
        QCOMPARE(previous.initialize(dataHome() + "/Nolvina/Nolvina.db"), int(RC_OK));
        const UserInfo later(0, "later", "pw", false);
        QCOMPARE(previous.createUser(&later), int(RC_OK));
    }
    QVERIFY(initFramework("Pivona"));
    QVERIFY(hasUser("olduser"));
    QVERIFY(!hasUser("later"));
}

void ManagerScenarios::loginCodes()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    const struct
    {
        const char* name;
        const char* password;
        int rc;
    } refused[] = {
        {"user", "", RC_EMPTY_CREDENTIALS},     {"user", "  \t", RC_EMPTY_CREDENTIALS},
        {" ", "tolvexin", RC_EMPTY_CREDENTIALS}, {"nobody", "x", RC_NO_SUCH_USER},
        {"User", "tolvexin", RC_NO_SUCH_USER},   {"user", "wrong", RC_LOGIN_FAILED},
        {"user", "TOLVEXIN", RC_LOGIN_FAILED},
    };
    for (const auto& attempt : refused) {
        UserSession* session = nullptr;
        QCOMPARE(manager()->login(attempt.name, attempt.password, &session), attempt.rc);
        QVERIFY(!session);
        QVERIFY(!model()->getUserSession());
    }
    // Refused logins store no element states.
    QCOMPARE(count(db()->getDb(), "element_state"), 0);

    UserSession* session = nullptr;
    // Surrounding whitespace is trimmed from the name and the password.
    QCOMPARE(manager()->login("  user ", " tolvexin\t", &session), int(RC_OK));
    QCOMPARE(session, model()->getUserSession());
    QCOMPARE(session->getUserInfo()->name, QString("user"));
    QCOMPARE(manager()->login("admin", "brovt", nullptr), int(RC_LOGIN_FAILED));
    QCOMPARE(model()->getUserSession(), session);

    const QString log = logText();
    QVERIFY(log.contains("No such user."));
    QVERIFY(log.contains("Password mismatch."));
    QVERIFY(log.contains("User session exists???"));

    const UserInfo student(0, "student", "pw", false);
    QCOMPARE(manager()->createUser(&student), int(RC_OK));
    QCOMPARE(manager()->createUser(&student), int(RC_USER_EXISTS));
}

void ManagerScenarios::recordingResults()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    // Turns on journaling so the journal rows can be counted.
    db()->m_journaling = true;
    UserSession* session = model()->getUserSession();
    auto* clap = dynamic_cast<LmsQuestionActivity*>(element("grade1/rhythm/clap"));
    QVERIFY(clap);
    const LmsQuestion* tagged = clap->getQuestionList().getQuestion(0);
    const LmsQuestion* untagged = clap->getQuestionList().getQuestion(1);
    QCOMPARE(tagged->getTagList(false), (QStringList{"quarter", "eighth", "rest"}));

    // A tagged answer stores one row per tag with the variant "path@tag", and an untagged one
    // stores "path@". The stored correctness reads back as 0.63 for 0.625, while each of the three
    // journal rows keeps 0.625.
    QCOMPARE(manager()->questionAnswered(session, tagged, 0.625), int(RC_OK));
    QCOMPARE(manager()->questionAnswered(session, untagged, 1.0), int(RC_OK));
    QCOMPARE(rows(db()->getDb(), "SELECT user_id, variant, correctness FROM answers ORDER BY id"),
             (QStringList{"1|grade1/rhythm/clap@quarter|0.63", "1|grade1/rhythm/clap@eighth|0.63",
                          "1|grade1/rhythm/clap@rest|0.63", "1|grade1/rhythm/clap@|1.0"}));
    QCOMPARE(count(db()->getDb(), "journal WHERE type = 'answer' AND json LIKE '%\"percentage\":0.625%'"), 3);

    QCOMPARE(manager()->activityCompleted(session, clap, 0.85, 12, false), int(RC_OK));
    // With the last argument true, the mark is stored as -1.0 instead of 0.5 and journaled as
    // percentage -100; the rating delta is stored as given.
    QCOMPARE(manager()->activityCompleted(session, clap, 0.5, -2, true), int(RC_OK));
    QCOMPARE(rows(db()->getDb(), "SELECT path, mark, ratingDelta FROM marks ORDER BY id"),
             (QStringList{"grade1/rhythm/clap|0.85|12", "grade1/rhythm/clap|-1.0|-2"}));
    QCOMPARE(count(db()->getDb(), "journal WHERE type = 'mark' AND json LIKE '%\"percentage\":-100,%'"), 1);
}

// The answers of one question are kept all together or not at all.
void ManagerScenarios::recordingIsAtomic()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    db()->m_journaling = true;
    UserSession* session = model()->getUserSession();
    auto* clap = dynamic_cast<LmsQuestionActivity*>(element("grade1/rhythm/clap"));
    const LmsQuestion* tagged = clap->getQuestionList().getQuestion(0);
    // The trigger aborts only the row for the third tag, "rest".
    QCOMPARE(execRaw(db()->getDb(), "CREATE TRIGGER fault BEFORE INSERT ON answers WHEN NEW.variant LIKE '%@rest' "
                                    "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"),
             SQLITE_OK);
    // The two rows already inserted for the same question are rolled back, and the manager's "rc
    // == RC_OK" assertion is recorded.
    QCOMPARE(manager()->questionAnswered(session, tagged, 0.5), int(RC_DB_ERROR));
    QCOMPARE(asserts().take(), QStringList{"rc == RC_OK"});

    // NaN and infinite values are refused as database errors, and nothing is written.
    QCOMPARE(manager()->questionAnswered(session, tagged, std::nan("")), int(RC_DB_ERROR));
    QCOMPARE(asserts().take(), QStringList{"rc == RC_OK"});
    QCOMPARE(manager()->activityCompleted(session, clap, INFINITY, 0, false), int(RC_DB_ERROR));
    QCOMPARE(asserts().take(), QStringList{"rc == RC_OK"});
    QCOMPARE(count(db()->getDb(), "answers") + count(db()->getDb(), "marks") + count(db()->getDb(), "journal"), 0);
}

void ManagerScenarios::usersAndRetiredCalls()
{
    QVERIFY(initFramework());
    const UserInfo student(0, "student", "pw", false);
    QCOMPARE(manager()->createUser(&student), int(RC_OK));
    UserInfo* info = nullptr;
    QCOMPARE(db()->getUser("student", &info), int(RC_OK));
    info->password = "new";
    info->properties = {{"email", "student@school.example"}};
    // updateUser stores the new password and replaces the properties.
    QCOMPARE(manager()->updateUser(info), int(RC_OK));
    QCOMPARE(rows(db()->getDb(), "SELECT u.password, p.value FROM users u JOIN user_properties p ON p.user_id = u.id"),
             QStringList{"new|student@school.example"});

    QCOMPARE(manager()->removeUser(info), int(RC_OK));
    // Only the default users remain, and the removed user's properties are gone.
    QCOMPARE(rows(db()->getDb(), "SELECT name FROM users ORDER BY id"), (QStringList{"user", "admin"}));
    QCOMPARE(count(db()->getDb(), "user_properties"), 0);
    // Gone already: nothing is removed and nothing fails.
    QCOMPARE(manager()->removeUser(info), int(RC_OK));
    delete info;

    QCOMPARE(manager()->startGUI(), int(RC_OK));
    manager()->setSplashPageText("loading");
    manager()->displaySplashPage();
    QCOMPARE(asserts().take(), QStringList());
    manager()->terminate();
    // Of all these calls, only terminate records an assertion: expression "0" with the message
    // "deprecated".
    QCOMPARE(asserts().expressionsWithMessages(), QStringList{"0|deprecated"});
    asserts().clear();
}
