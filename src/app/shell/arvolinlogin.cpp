// Logins: the built-in user at start-up, a classroom student through the cloud.
#include "arvolin.h"

#include "debugging.h"
#include "frameworkmanager.h"

namespace {

const char kModule[] = "qz-main";

} // namespace

bool Arvolin::loginDefault()
{
    DLOG_ENTERED(kModule);
    didevevu::FrameworkManager* mgr = didevevu::FrameworkManager::getInstance();
    DLOG(InfoLevel, kModule, "authenticating default user...");
    setSplashText(QStringLiteral("Logging in..."));
    if (!m_frameworkReady || !m_courseReady) {
        DLOG(ErrorLevel, kModule, "no framework or course; the built-in user is not logged in");
        return true;
    }
    const int rc = mgr->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr);
    if (rc != RC_OK) {
        Debugging::doAssert("mgr->login(\"user\", \"tolvexin\", NULL) == RC_OK", __FILE__, __LINE__,
                            "failed to login.");
        return true;
    }
    // QmlFacadeCourse::instance()->initialize() plugs in here.
    isLoggedIn = true;
    return true;
}

bool Arvolin::loginCloud(const QString&, const QString&, QString&)
{
    DLOG_ENTERED(kModule);
    // The cloud login plugs in here once the cloud client exists.
    return isLoggedIn;
}
