#ifndef FRAMEWORKMANAGER_H
#define FRAMEWORKMANAGER_H

#include "returncodes.h"

#include <QString>

class LmsCourse;
class LmsQuestion;
class LmsQuestionActivity;

namespace didevevu {

class Database;
class FrameworkModel;
class StatisticsEngine;
class UserSession;
struct UserInfo;

// Entry point of the learner-records framework: data directory, log start-up,
// database, logins and the recording of results. A process-wide singleton,
// initialised once at start-up; main thread only.
class FrameworkManager
{
public:
    static FrameworkManager* getInstance();

    // Sets the application name and version, creates the data directory,
    // starts logging (log file, "--log-console", "--log-level=NAME"), opens
    // or creates the database and creates the statistics engine and the model.
    int initialize(const QString& appName, const QString& version);
    int loadCourse(LmsCourse* course, int unused = 0);
    int login(const QString& name, const QString& password, UserSession** out);
    int createUser(const UserInfo* info);
    int updateUser(const UserInfo* info);
    int removeUser(const UserInfo* info);
    // Ends the user session: the model holds no user, module or activity
    // until the next login.
    int logout();
    int startGUI() { return RC_OK; }
    void setSplashPageText(const QString&) {}
    void displaySplashPage() {}
    // No longer part of the framework; calling it is a programming error.
    void terminate();
    int questionAnswered(UserSession* session, const LmsQuestion* lmsQuestion, double correctness);
    int activityCompleted(UserSession* session, const LmsQuestionActivity* activity, double mark, int ratingDelta,
                          bool flagged);

    FrameworkModel* getModel() const { return mp_model; }
    Database* getDatabase() const { return mp_database; }
    StatisticsEngine* getStatisticsEngine() const { return mp_statistics; }
    QString getDatabasePath() const { return m_databasePath; }
    QString getAppPath() const { return m_appPath; }
    QString getDataPath() const { return m_dataPath; }
    QString getTempPath() const { return m_tempPath; }

    // The product's web, support and open-source notices addresses.
    void setLinks(const QString& web, const QString& support, const QString& notices);
    QString getWebLink() const { return m_webLink; }
    QString getSupportLink() const { return m_supportLink; }
    QString getNoticesLink() const { return m_noticesLink; }

private:
    FrameworkManager() = default;

    void startLogging();
    void takeOverOlderDatabase();

    FrameworkModel* mp_model = nullptr;
    QString m_databasePath;
    Database* mp_database = nullptr;
    StatisticsEngine* mp_statistics = nullptr;
    QString m_appName;
    QString m_version;
    QString m_appPath;
    QString m_dataPath;
    QString m_tempPath;
    QString m_webLink;
    QString m_supportLink;
    QString m_noticesLink;
};

} // namespace didevevu

#endif // FRAMEWORKMANAGER_H
