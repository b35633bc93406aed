#ifndef USERSESSION_H
#define USERSESSION_H

#include "userinfo.h"

namespace didevevu {

// The logged-in user; owns its record.
class UserSession
{
public:
    explicit UserSession(UserInfo* userInfo);
    ~UserSession();
    UserSession(const UserSession&) = delete;
    UserSession& operator=(const UserSession&) = delete;

    UserInfo* getUserInfo() const { return mp_userInfo; }

private:
    UserInfo* mp_userInfo;
};

} // namespace didevevu

#endif // USERSESSION_H
