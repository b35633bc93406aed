#ifndef USERINFO_H
#define USERINFO_H

#include <QMap>
#include <QString>

namespace didevevu {

// A users row with its properties; a plain copyable value. The id is 0 for a
// record built in memory and not read back.
struct UserInfo
{
    UserInfo() = default;
    UserInfo(int id, const QString& name, const QString& password, bool admin,
             const QMap<QString, QString>& properties = QMap<QString, QString>())
        : m_id(id), name(name), password(password), admin(admin), properties(properties)
    {
    }

    int id() const { return m_id; }

    int m_id = 0;
    QString name;
    QString password; // stored and compared as plain text
    bool admin = false;
    QMap<QString, QString> properties;
};

} // namespace didevevu

#endif // USERINFO_H
