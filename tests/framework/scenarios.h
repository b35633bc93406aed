#ifndef SCENARIOS_H
#define SCENARIOS_H

// Scenarios of the framework manager, the model and the statistics engine.
// The manager is a process-wide singleton initialised once, so every scenario
// runs in a process of its own (tst_framework.cpp starts them) with its own
// XDG_DATA_HOME and HOME.

#include "frameworktesthelpers.h"

#include <QObject>

class LmsCourse;
class LmsElement;

namespace didevevu {
class Database;
class FrameworkManager;
class FrameworkModel;
} // namespace didevevu

namespace scenario {

didevevu::FrameworkManager* manager();
didevevu::FrameworkModel* model();
didevevu::Database* db();
AssertRecorder& asserts();

// SCENARIO_EXPECT of the environment: what the starting test expects.
QString expectation();
bool initFramework(const QString& appName = QStringLiteral("Vandrel Vol.1"));
// The fixture course, read from its directories, with a state per element,
// handed to the manager.
LmsCourse* loadFixtureCourse();
bool loginUser();
LmsElement* element(const QString& normalizedPath);
// "path=STATE" of every element of the course in pre-order, the course first.
QStringList statesInPreOrder();
// element_state rows of the user in id order as "path=STATE".
QStringList storedStates();
QString logText();

} // namespace scenario

class ManagerScenarios : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void initializeCreatesDataAndLog();
    void relativeDataHomeIgnored();
    void logOptions();
    void unusableDatabaseFile();
    void olderDatabase();
    void olderDatabaseIsCopiedOnce();
    void loginCodes();
    void recordingResults();
    void recordingIsAtomic();
    void usersAndRetiredCalls();
};

class ModelScenarios : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void firstLogin();
    void restartFirst();
    void restartAddsNoRows();
    void vanishedSelectedPath();
    void completionCascade();
    void cascadeIsAtomic();
    void readErrorAtLoginKeepsProgress();
    void nextActivity();
    void observers();
};

class StatisticsScenarios : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void averages();
    void recommendations();
    void skillRating();
    void subjectRatings();
    void noQuestionActivities();
    void unreadableAnswersLeftOut();
    void userIdByName();
    void moduleCompletionByName();
    void usageStatisticsFailureReported();
    void courseProgressFailureReported();
};

#endif // SCENARIOS_H
