/*
 * Keeps the logged-in user's record and deletes that record when the session is destroyed.
 */
#include "usersession.h"

#include "debugging.h"

namespace didevevu {

UserSession::UserSession(UserInfo* userInfo)
    : mp_userInfo(userInfo)
{
    DASSERT(userInfo, nullptr);
}

UserSession::~UserSession()
{
    delete mp_userInfo;
}

} // namespace didevevu
