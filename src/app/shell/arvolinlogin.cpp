// Logins: the built-in user at start-up, a classroom student through the cloud.
#include "arvolin.h"

#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "qmlfacadecourse.h"
#include "userinfo.h"

namespace {

const char kModule[] = "qz-main";

// A start-up assertion (framework, course) the user ignored leaves nobody to
// log in.
bool hasCourse()
{
    didevevu::FrameworkManager* mgr = didevevu::FrameworkManager::getInstance();
    // All three links are checked, since the model or its course may be missing.
    return mgr->getDatabase() && mgr->getModel() && mgr->getModel()->getCourse();
}

} // namespace

// Returns true on every path; only isLoggedIn tells whether the built-in user got in.
bool Arvolin::loginDefault()
{
    DLOG_ENTERED(kModule);
    didevevu::FrameworkManager* mgr = didevevu::FrameworkManager::getInstance();
    DLOG(InfoLevel, kModule, "authenticating default user...");
    setSplashText(QStringLiteral("Logging in..."));
    // Start-up goes on without a user rather than stopping.
    if (!hasCourse()) {
        DLOG(ErrorLevel, kModule, "no framework or course; the built-in user is not logged in");
        return true;
    }
    const int rc = mgr->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr);
    if (rc != RC_OK) {
        // The failure is only reported; the facade is left uninitialized and isLoggedIn stays
        // false.
        Debugging::doAssert("mgr->login(\"user\", \"tolvexin\", NULL) == RC_OK", __FILE__, __LINE__,
                            "failed to login.");
        return true;
    }
    // The course facade is initialized only after the framework accepted the login.
    QmlFacadeCourse::instance()->initialize();
    isLoggedIn = true;
    return true;
}

// Tries the cloud first. Only Web::StatusFailed falls back to a local account matched by e-mail
// and password; any other non-OK status returns false. errorMessage is filled either here or by
// web.login.
bool Arvolin::loginCloud(const QString& email, const QString& password, QString& errorMessage)
{
    DLOG_ENTERED(kModule);
    // The requests below wait in nested event loops, where a second click
    // can call in again.
    if (isLoggedIn) {
        DLOG(WarnLevel, kModule, "already logged in; nothing to do");
        return true;
    }
    if (m_loginWaiting) {
        DLOG(WarnLevel, kModule, "a login is already under way; this one is refused");
        errorMessage = QStringLiteral("A login is already under way.");
        return false;
    }
    didevevu::FrameworkManager* mgr = didevevu::FrameworkManager::getInstance();
    didevevu::Database* db = mgr->getDatabase();
    // The assertion only reports, so the next line still guards against a null database.
    DASSERT(db, nullptr);
    if (!db || !hasCourse()) {
        DLOG(ErrorLevel, kModule, "no learner records or course; nobody can log in");
        errorMessage = QStringLiteral("Could not login; the learner records are not available.");
        return false;
    }

    // Both values are trimmed before use and storage, so stored passwords and addresses compare
    // equal to later trimmed input.
    const QString emailTrimmed = email.trimmed();
    const QString passwordTrimmed = password.trimmed();
    // The flag covers only the wait inside web.login and is cleared whatever the status.
    m_loginWaiting = true;
    const Web::Status status = web.login(emailTrimmed, passwordTrimmed, errorMessage);
    m_loginWaiting = false;

    QString userName;
    bool signedOn = false;
    if (status == Web::StatusOk) {
        DLOG(DebugLevel, kModule, "logging in... (%s/%s)", qUtf8Printable(emailTrimmed), "********");
        setSplashText(QStringLiteral("Logging in..."));
        // The cloud's student id becomes the local user name.
        userName = web.m_studentId;
        if (userName.isEmpty()) {
            DLOG(ErrorLevel, kModule, "the cloud service named no student; login refused");
            errorMessage = QStringLiteral("Could not login; the service did not name the student.");
            return false;
        }
        // getUser fills info, and this method deletes it at the end.
        didevevu::UserInfo* info = nullptr;
        if (db->getUser(userName, &info) != RC_OK) {
            // A missing local user is created with id 0 and the trimmed password, then read back
            // to get the stored record.
            const didevevu::UserInfo created(0, userName, passwordTrimmed, false);
            if (mgr->createUser(&created) != RC_OK) {
                Debugging::doAssert("mgr->createUser(&ui) == RC_OK", __FILE__, __LINE__, nullptr);
                errorMessage = QStringLiteral("Could not login; the local user could not be created.");
                return false;
            }
            DLOG(InfoLevel, kModule, "created local user for %s", qUtf8Printable(userName));
            if (db->getUser(userName, &info) != RC_OK) {
                Debugging::doAssert("db->getUser(userName, &info) == RC_OK", __FILE__, __LINE__, nullptr);
                errorMessage = QStringLiteral("Could not login; the local user could not be read.");
                return false;
            }
        } else if (info->password != passwordTrimmed) {
            info->password = passwordTrimmed;
            if (db->updateUser(info) == RC_OK)
                DLOG(InfoLevel, kModule, "updated password for %s", qUtf8Printable(userName));
            else
                DLOG(ErrorLevel, kModule, "could not store the new password for %s", qUtf8Printable(userName));
        }
        // The stored address is kept current because the local fallback matches on it.
        if (info->properties.value(QStringLiteral("email")) != emailTrimmed) {
            info->properties.insert(QStringLiteral("email"), emailTrimmed);
            if (db->updateUser(info) == RC_OK)
                DLOG(InfoLevel, kModule, "updated email for %s to %s", qUtf8Printable(userName),
                     qUtf8Printable(emailTrimmed));
            else
                DLOG(ErrorLevel, kModule, "could not store the e-mail address of %s", qUtf8Printable(userName));
        }
        delete info;
        signedOn = true;
    } else if (status == Web::StatusFailed) {
        DLOG(InfoLevel, kModule, "online login failed; attempting local sign-on");
        QList<didevevu::UserInfo> users;
        db->getUsers(users);
        // Without an address every account without one would match, the
        // built-in ones (whose passwords are public) among them.
        if (!emailTrimmed.isEmpty()) {
            // The first account whose address and password both match is used.
            for (const didevevu::UserInfo& user : qAsConst(users)) {
                if (user.properties.value(QStringLiteral("email")) == emailTrimmed &&
                    user.password == passwordTrimmed) {
                    DLOG(InfoLevel, kModule, "local sign-on succeeded");
                    userName = user.name;
                    signedOn = true;
                    break;
                }
            }
        }
        if (!signedOn)
            DLOG(InfoLevel, kModule, "local sign-on failed");
    }
    if (!signedOn)
        return false;

    // Cloud and local paths both end in the same framework login with the chosen name.
    if (mgr->login(userName, passwordTrimmed, nullptr) != RC_OK) {
        Debugging::doAssert("mgr->login(userName, passwordTrimmed, NULL) == RC_OK", __FILE__, __LINE__, nullptr);
        errorMessage = QStringLiteral("Could not login; the learner records refused the user.");
        return false;
    }
    isLoggedIn = true;
    // Journaling is off during the sync and the facade setup. Data is pulled from the cloud only
    // after the upload succeeds.
    db->m_journaling = false;
    if (web.syncToCloud() == Web::StatusOk)
        web.syncFromCloud();
    QmlFacadeCourse::instance()->initialize();
    db->m_journaling = true;
    // Periodic syncing starts only once the user is logged in.
    web.startPeriodicSync();
    return isLoggedIn;
}
