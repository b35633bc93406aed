// Database operations that nothing in the running application calls: the
// removal of users, the journal kind lookup, the module statistics and the
// statement runner's row-id and change counts.

#include "database.h"

#include "debugging.h"

#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace didevevu {

namespace {

const char* const kModule = "fmwk-db";

// Logs the statement's error under the operation's name and answers RC_DB_ERROR, so every failing
// branch can return its result directly.
int logFailure(const char* operation, const Database::Query& q)
{
    DLOG(ErrorLevel, kModule, "%s: db error - %s", operation, q.getError().toUtf8().constData());
    return RC_DB_ERROR;
}

} // namespace

// sqlite3_free accepts null, so the previous error text is freed safely and a Query reused for
// several statements does not carry an earlier error into a later one.
void Database::Query::init()
{
    m_rc = 0;
    sqlite3_free(mp_error);
    mp_error = nullptr;
    m_results.clear();
}

// This reads the connection, not this statement: it is the rowid of the last successful INSERT
// made on the connection by any Query, and 0 when no connection is open.
long long Database::Query::getInsertedRowId() const
{
    return mp_db && mp_db->mp_db ? sqlite3_last_insert_rowid(mp_db->mp_db) : 0;
}

// Like the row id, the count belongs to the connection's most recent INSERT, UPDATE or DELETE,
// whichever Query ran it; it is 0 without a connection.
int Database::Query::getAffectedRows() const
{
    return mp_db && mp_db->mp_db ? sqlite3_changes(mp_db->mp_db) : 0;
}

void Database::cleanup()
{
    closeDb();
}

// Runs inside one unit: if the records or the user row fail to go, the unit's destructor rolls
// back, so the user is not left half removed.
int Database::removeUser(const UserInfo* info)
{
    DASSERT(mp_db, nullptr);
    DASSERT(info, nullptr);
    if (!info)
        return RC_DB_ERROR;
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    int rc = removeUserState(info);
    if (rc != RC_OK)
        return rc;
    Query q(this);
    if (q.exec("DELETE FROM users WHERE name = '%q'", info->name.toUtf8().constData()) != SQLITE_OK)
        return logFailure("removeUser", q);
    return unit.commit();
}

int Database::removeAllUsers(bool all)
{
    DASSERT(mp_db, nullptr);
    // The same condition text is pasted into both statements with %s, so the SELECT and the DELETE
    // cover the same users; administrators are the rows whose admin column holds the text 'true'.
    const char* const condition = all ? "" : " WHERE admin <> 'true'";
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    // The users' marks and journal rows would otherwise refuse the delete.
    Query users(this);
    if (users.exec("SELECT id FROM users%s", condition) != SQLITE_OK)
        return logFailure("removeAllUsers", users);
    for (int row = 0; row < users.numRows(); ++row) {
        QString id;
        users.getValue(row, "id", id);
        // Only the id is read by removeUserState; the other fields are left empty.
        const UserInfo user(id.toInt(), QString(), QString(), false);
        const int rc = removeUserState(&user);
        if (rc != RC_OK)
            return rc;
    }
    Query q(this);
    if (q.exec("DELETE FROM users%s", condition) != SQLITE_OK)
        return logFailure("removeAllUsers", q);
    return unit.commit();
}

Database::JournalType Database::journalTypeNameToType(const char* name)
{
    // A name's index in the null-terminated g_journalTypeNames equals its enum value; a null name
    // skips the loop and reads as unknown.
    for (int i = 0; name && g_journalTypeNames[i]; ++i) {
        if (std::strcmp(name, g_journalTypeNames[i]) == 0)
            return static_cast<JournalType>(i);
    }
    return JournalTypeUnknown;
}

int Database::getModuleCompletionStats(int user, QList<ModuleInfo>& list)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    if (q.exec("SELECT path, state, selected, completed_ts FROM element_state WHERE user_id = %d ORDER BY id", user)
        != SQLITE_OK)
        return logFailure("getModuleCompletionStats", q);
    // Each row becomes one ModuleInfo in id order; an empty or differently formatted completed_ts
    // yields an invalid completionTime.
    for (int row = 0; row < q.numRows(); ++row) {
        QString state;
        QString selected;
        QString completed;
        ModuleInfo info;
        q.getValue(row, "path", info.path);
        q.getValue(row, "state", state);
        q.getValue(row, "selected", selected);
        q.getValue(row, "completed_ts", completed);
        info.state = ElementState::strToState(state);
        info.selected = selected == QLatin1String("true");
        info.completionTime = QDateTime::fromString(completed, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        list.append(info);
    }
    return RC_OK;
}

int Database::getModuleStats(int user, ModuleStats& stats)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    // count(CASE ...) counts only non-null values, so completed counts just the COMPLETED rows; an
    // aggregate with no GROUP BY gives one row even for a user with no rows, which reads as 0 and
    // 0.
    if (q.exec("SELECT count(*) AS elements, count(CASE WHEN state = 'COMPLETED' THEN 1 END) AS completed "
               "FROM element_state WHERE user_id = %d",
               user)
        != SQLITE_OK)
        return logFailure("getModuleStats", q);
    QString elements;
    QString completed;
    if (q.numRows() != 1 || !q.getValue(0, "elements", elements) || !q.getValue(0, "completed", completed))
        return RC_DB_ERROR;
    stats.elements = elements.toInt();
    stats.completed = completed.toInt();
    return RC_OK;
}

} // namespace didevevu
