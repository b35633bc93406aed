/*
 * Starts the learner-records framework in a fixed order, then handles logins, user edits and the
 * saving of answers and marks. initialize picks the user data directory, starts logging into it
 * and copies an older product's database when this edition has none. It then opens the database
 * and the statistics engine, and only after that creates the model, which reads the database from
 * this manager. Most later calls forward to the database or the model and report failure through
 * the RC_ codes. Answers and marks go straight to the database, while login and logout change the
 * session, module and activity held by the model.
 */
#include "frameworkmanager.h"

#include "database.h"
#include "debugging.h"
#include "frameworkmodel.h"
#include "lmsquestion.h"
#include "lmsquestionactivity.h"
#include "statisticsengine.h"
#include "usersession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace didevevu {

namespace {

const char* const kModule = "fmwk";

// The practice edition takes over the database of the product it replaces.
const char* const kUpgradingAppName = "Pivona";
// This path is relative to the data directory and names the older product's folder beside this
// one.
const char* const kOlderDatabase = "../Nolvina/Nolvina.db";

// A non-empty rollback journal or write-ahead log beside the file means the older database may be
// in the middle of a write, and copying the main file alone could give an inconsistent copy. An
// empty or absent journal counts as finished.
bool hasUnfinishedTransaction(const QString& databasePath)
{
    for (const char* suffix : {"-journal", "-wal"}) {
        const QFileInfo file(databasePath + QLatin1String(suffix));
        if (file.exists() && file.size() > 0)
            return true;
    }
    return false;
}

// The user's data directory of the application. The XDG base directory rules
// make a relative XDG_DATA_HOME invalid, to be ignored; Qt would take it as it
// is, relative to whatever directory is current.
QString userDataLocation()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Qt's answer is kept when the data home is absolute, or when the app location isn't under it.
    // Otherwise the relative prefix is replaced by the default: a data home of "rel" and a
    // location of "rel/App" give the home directory plus "/.local/share/App".
    if (QDir::isAbsolutePath(dataHome) || !location.startsWith(dataHome))
        return location;
    return QDir::homePath() + QLatin1String("/.local/share") + location.mid(dataHome.size());
}

} // namespace

FrameworkManager* FrameworkManager::getInstance()
{
    // The instance is created on first use and never deleted, so it lives for the whole process.
    static FrameworkManager* instance = new FrameworkManager;
    return instance;
}

int FrameworkManager::initialize(const QString& appName, const QString& version)
{
    m_appName = appName;
    m_version = version;
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setApplicationVersion(version);

    // The data directory comes first because the log file and the database both live in it.
    m_dataPath = userDataLocation();
    DASSERT(m_dataPath.length(), "could not create data directory path.");
    if (!QDir(m_dataPath).exists()) {
        const bool created = QDir::root().mkpath(m_dataPath);
        DASSERT(created, "could not create data directory.");
    }

    // Logging starts before the database opens, so a failure to open it still reaches the log
    // file.
    startLogging();
    DLOG(InfoLevel, kModule, "initializing framework...");

    m_databasePath = m_dataPath + QDir::separator() + appName + QLatin1String(".db");
    // The takeover runs only for this edition and only when its own database file is absent. Once
    // the file exists, the takeover is skipped.
    if (appName == QLatin1String(kUpgradingAppName) && !QFile::exists(m_databasePath))
        takeOverOlderDatabase();

    // When the open fails, no statistics engine or model is created and getModel stays null.
    // loadCourse, login and logout then take their not-initialized branches.
    mp_database = new Database;
    int rc = mp_database->initialize(m_databasePath);
    if (rc != RC_OK) {
        DLOG(ErrorLevel, kModule, "could not open the learner records at %s",
             QDir::toNativeSeparators(m_databasePath).toUtf8().constData());
        return rc;
    }

    mp_statistics = new StatisticsEngine;
    rc = mp_statistics->initialize(mp_database);
    if (rc != RC_OK)
        return rc;

    m_appPath = QCoreApplication::applicationDirPath();
    m_tempPath = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    DASSERT(QDir(m_appPath).exists(), nullptr);
    DASSERT(QDir(m_tempPath).exists(), nullptr);
    // The working directory is set to the executable's directory, so later relative paths resolve
    // there instead of wherever the process was started.
    QDir::setCurrent(m_appPath);

    DLOG(InfoLevel, kModule, "framework initialized");
    DLOG(InfoLevel, kModule, "application name: %s", m_appName.toUtf8().constData());
    DLOG(InfoLevel, kModule, "application path: %s", m_appPath.toUtf8().constData());
    DLOG(InfoLevel, kModule, "data location: %s", m_dataPath.toUtf8().constData());
    DLOG(InfoLevel, kModule, "temp location: %s", m_tempPath.toUtf8().constData());

    // This must come after mp_database is set, because the model's first getInstance reads
    // getDatabase from this manager.
    mp_model = FrameworkModel::getInstance();
    return RC_OK;
}

void FrameworkManager::startLogging()
{
    Debugging::initialize();
    Debugging::enableFileLogging(m_dataPath + QDir::separator() + m_appName + QLatin1String(".log"));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QLatin1String("--log-console")))
        Debugging::enableConsoleLogging();

    // The pattern is anchored, so only an argument that begins with the option matches. It is
    // static, so it is compiled once.
    static const QRegularExpression levelOption(QRegularExpression::anchoredPattern("--log-level=.*"),
                                                QRegularExpression::DotMatchesEverythingOption);
    // The program's own path at index 0 never counts.
    for (int i = 1; i < arguments.size(); ++i) {
        if (!levelOption.match(arguments.at(i)).hasMatch())
            continue;
        // Only the first matching argument is used. A value holding another '=' splits into more
        // than two parts and is ignored, so "--log-level=a=b" leaves the level unchanged.
        const QStringList parts = arguments.at(i).split(QLatin1Char('='));
        if (parts.size() == 2)
            Debugging::setLoggingLevelByName(parts.at(1));
        break;
    }
}

// Copies the older product's database once. The copy is checked before it is
// used; when it fails, only the copy is removed and the start goes on with a
// new database. The older file is never touched.
void FrameworkManager::takeOverOlderDatabase()
{
    // The copy uses the path with its relative part; cleanPath only tidies the name shown in
    // messages.
    const QString older = m_dataPath + QDir::separator() + QLatin1String(kOlderDatabase);
    if (!QFile::exists(older))
        return;
    DLOG(InfoLevel, kModule, "upgrading database...");
    const QByteArray olderName = QDir::toNativeSeparators(QDir::cleanPath(older)).toUtf8();
    if (hasUnfinishedTransaction(older)) {
        DLOG(ErrorLevel, kModule, "%s holds an unfinished transaction; it is not copied", olderName.constData());
        return;
    }
    // QFile::copy does not overwrite an existing target, and the caller already checked that none
    // exists. A failed copy may leave a partial file, so that file is removed.
    if (!QFile::copy(older, m_databasePath)) {
        DLOG(ErrorLevel, kModule, "could not copy %s", olderName.constData());
        QFile::remove(m_databasePath);
        return;
    }
    bool usable;
    {
        // The checking Database lives in its own scope, so it is destroyed before the files can be
        // removed.
        Database copy;
        usable = copy.openDb(m_databasePath) == RC_OK;
    }
    if (!usable) {
        DLOG(ErrorLevel, kModule, "the copy of %s failed its check; starting with a new database",
             olderName.constData());
        QFile::remove(m_databasePath);
        // Any rollback journal beside the rejected copy is removed with it.
        QFile::remove(m_databasePath + QLatin1String("-journal"));
    }
}

int FrameworkManager::loadCourse(LmsCourse* course, int)
{
    DASSERT(mp_model, "the framework is not initialized");
    if (!mp_model)
        return RC_DB_ERROR;
    mp_model->setCourse(course, 0);
    return RC_OK;
}

int FrameworkManager::login(const QString& name, const QString& password, UserSession** out)
{
    DLOG_ENTERED(kModule);
    // Surrounding whitespace is ignored in both name and password, and an empty result is refused
    // before the database is touched.
    const QString userName = name.trimmed();
    const QString userPassword = password.trimmed();
    if (userName.isEmpty() || userPassword.isEmpty())
        return RC_EMPTY_CREDENTIALS;
    DASSERT(mp_model, "the framework is not initialized");
    if (!mp_model)
        return RC_LOGIN_FAILED;
    // A second login while a session exists is refused, so logout must come first.
    if (mp_model->getUserSession()) {
        DLOG(ErrorLevel, kModule, "User session exists???");
        return RC_LOGIN_FAILED;
    }

    DASSERT(mp_database, nullptr);
    UserInfo* info = nullptr;
    // On success the caller owns the returned UserInfo, which is deleted here when the password
    // doesn't match.
    const int rc = mp_database->getUser(userName, &info);
    if (rc != RC_OK) {
        DLOG(ErrorLevel, kModule, "No such user.");
        return rc;
    }
    if (info->password != userPassword) {
        DLOG(ErrorLevel, kModule, "Password mismatch.");
        delete info;
        return RC_LOGIN_FAILED;
    }

    UserSession* session = new UserSession(info);
    // The model owns the session, and deletes it when the login fails.
    if (mp_model->setUserSession(session) != RC_OK)
        return RC_LOGIN_FAILED;
    // out may be null when the caller only needs the model to hold the session.
    if (out)
        *out = session;
    return RC_OK;
}

int FrameworkManager::updateUser(const UserInfo* info)
{
    DASSERT(mp_database, nullptr);
    if (!mp_database)
        return RC_DB_ERROR;
    return mp_database->updateUser(info);
}

int FrameworkManager::removeUser(const UserInfo* info)
{
    DASSERT(mp_database, nullptr);
    if (!mp_database)
        return RC_DB_ERROR;
    return mp_database->removeUser(info);
}

int FrameworkManager::logout()
{
    DASSERT(mp_model, "the framework is not initialized");
    if (!mp_model)
        return RC_OK;
    // A null session makes the model delete the current one. Module and activity are then cleared
    // so nothing points at the ended user's place, and each change is posted to observers.
    mp_model->setUserSession(nullptr);
    mp_model->setCurrentModule(nullptr);
    mp_model->setCurrentActivity(nullptr);
    return RC_OK;
}

void FrameworkManager::terminate()
{
    Debugging::doAssert("0", __FILE__, __LINE__, "deprecated");
}

void FrameworkManager::setLinks(const QString& web, const QString& support, const QString& notices)
{
    m_webLink = web;
    m_supportLink = support;
    m_noticesLink = notices;
}

int FrameworkManager::createUser(const UserInfo* info)
{
    DASSERT(mp_database, nullptr);
    if (!mp_database)
        return RC_DB_ERROR;
    return mp_database->createUser(info);
}

int FrameworkManager::questionAnswered(UserSession* session, const LmsQuestion* lmsQuestion, double correctness)
{
    DASSERT(lmsQuestion, nullptr);
    DASSERT(session, nullptr);
    const LmsQuestionActivity* activity = lmsQuestion ? lmsQuestion->getActivity() : nullptr;
    DASSERT(activity, "question without activity");
    if (!session || !activity)
        return RC_DB_ERROR;

    const QString path = activity->getNormalizedElementPath();
    QStringList tags = lmsQuestion->getTagList(false);
    // A question without tags is saved once under an empty tag, so every answer leaves a row.
    if (tags.isEmpty())
        tags.append(QString());

    // One answer per tag, all or none.
    Database::Unit unit(mp_database);
    // If the unit fails to open, nothing is recorded and a database error is returned.
    int rc = unit.isOpen() ? RC_OK : RC_DB_ERROR;
    // Saving stops at the first failed tag, and the rollback then drops the answers already
    // written for earlier tags.
    for (int i = 0; rc == RC_OK && i < tags.size(); ++i)
        rc = mp_database->saveAnswer(session->getUserInfo()->id(), Database::QuestionVariant(path, tags.at(i)),
                                     correctness);
    if (rc == RC_OK)
        rc = unit.commit();
    else
        unit.rollback();
    // A damaged file was reported when it was met; no second box.
    if (!mp_database->isDamaged())
        DASSERT(rc == RC_OK, nullptr);
    return rc;
}

int FrameworkManager::activityCompleted(UserSession* session, const LmsQuestionActivity* activity, double mark,
                                        int ratingDelta, bool flagged)
{
    DASSERT(session, nullptr);
    DASSERT(activity, nullptr);
    if (!session || !activity)
        return RC_DB_ERROR;
    // A flagged activity is stored with the mark -1.0, whatever mark was passed.
    const int rc = mp_database->saveMark(session->getUserInfo()->id(), activity->getNormalizedElementPath(),
                                         flagged ? -1.0 : mark, ratingDelta);
    // A damaged file was reported when it was met; no second box.
    if (!mp_database->isDamaged())
        DASSERT(rc == RC_OK, nullptr);
    return rc;
}

} // namespace didevevu
