#include "database.h"

#include "debugging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <cstdarg>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sqlite3.h>

namespace didevevu {

namespace {

const char* const kModule = "fmwk-db";

// The schema, run in this order. The statements stay exactly as they are:
// the file's tables must read back the same in every installation.
const char* const kSchema[] = {
    "PRAGMA foreign_keys = ON",
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL, password "
    "VARCHAR(32) NOT NULL DEFAULT 'tolvexin', admin BOOLEAN DEFAULT 'false')",
    "CREATE TABLE IF NOT EXISTS user_properties (id INTEGER PRIMARY KEY, name VARCHAR(32) NOT NULL, value "
    "VARCHAR(32) DEFAULT NULL, user_id INTEGER NOT NULL REFERENCES users (id)   ON DELETE CASCADE,CONSTRAINT "
    "userValue UNIQUE (name, user_id))",
    "CREATE TABLE IF NOT EXISTS user_sessions (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES "
    "users (id)   ON DELETE CASCADE, start_time INTEGER DEFAULT 0, end_time INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS element_state (id INTEGER PRIMARY KEY, path VARCHAR(32) NOT NULL, user_id "
    "INTEGER NOT NULL REFERENCES users (id)   ON DELETE CASCADE, completed_ts DATETIME, state VARCHAR(32), "
    "selected BOOLEAN DEFAULT 'false', CONSTRAINT userModule UNIQUE (path, user_id))",
    "CREATE TABLE IF NOT EXISTS answers (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users "
    "(id)   ON DELETE CASCADE, variant VARCHAR(32) NOT NULL, timestamp DATETIME NOT NULL, correctness DOUBLE "
    "NOT NULL)",
    "CREATE TABLE IF NOT EXISTS marks (id INTEGER PRIMARY KEY,user_id INTEGER NOT NULL REFERENCES users (id), "
    "path VARCHAR(32) NOT NULL, mark DOUBLE NOT NULL, ratingDelta INTEGER DEFAULT 0, timestamp DATETIME NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS ratings (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users "
    "(id)   ON DELETE CASCADE, timestamp DATETIME NOT NULL, rating INTEGER DEFAULT 0, practice BOOLEAN "
    "DEFAULT 'false')",
    "CREATE TABLE IF NOT EXISTS settings (name VARCHAR(128) PRIMARY KEY, value VARCHAR(128) NOT NULL)",
    "CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users "
    "(id), timestamp DATETIME NOT NULL, type VARCHAR(32) NOT NULL, json  VARCHAR(32) NOT NULL)",
    // Every statistics read looks the answers up by user and variant, newest
    // first, and most read only the correctness: the index alone answers them.
    "DROP INDEX IF EXISTS answers_by_variant",
    "CREATE INDEX IF NOT EXISTS answers_by_variant_outcome ON answers (user_id, variant, id, correctness)",
};

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

int logFailure(const char* operation, const Database::Query& q)
{
    DLOG(ErrorLevel, kModule, "%s: db error - %s", operation, q.getError().toUtf8().constData());
    return RC_DB_ERROR;
}

int pragmaValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

QByteArray fileHeader(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.read(100) : QByteArray();
}

quint32 headerWord(const QByteArray& header, int offset)
{
    return qFromBigEndian<quint32>(header.constData() + offset);
}

// The read version: 2 opens the file in WAL mode.
bool headerNamesWal(const QByteArray& header)
{
    return header.size() == 100 && header.at(19) == 2;
}

// The pages the file's own header counts, or 0 where the header does not
// vouch for its count (SQLite then goes by the file's size). A file in WAL
// mode is held to no count: a checkpoint writes page 1, with the new count,
// before the pages after it, so a crash in between leaves a header that
// counts pages still only in the -wal file. SQLite reads such a file whole,
// and its own checks find pages that are truly missing.
qint64 headerPageCount(const QString& file)
{
    const QByteArray header = fileHeader(file);
    if (header.size() < 100 || headerNamesWal(header))
        return 0;
    // Valid while the change counter equals the one the count was written with.
    const quint32 pages = headerWord(header, 28);
    return headerWord(header, 24) == headerWord(header, 92) ? qint64(pages) : 0;
}

// SQLite may take a text encoding it does not know for UTF-8 when it first
// reads the file, and fail on it once it reads the schema again, as it does
// after a change to the schema: the open would fail halfway through the tables.
bool hasTextEncoding(sqlite3* db, const QByteArray& name)
{
    const char* file = sqlite3_db_filename(db, "main");
    const QByteArray header = file && *file ? fileHeader(QFile::decodeName(file)) : QByteArray();
    if (header.size() < 100)
        return true;
    // 0 until the first table is made; then UTF-8, UTF-16le or UTF-16be.
    const quint32 encoding = headerWord(header, 56);
    if (encoding <= 3)
        return true;
    DLOG(ErrorLevel, kModule, "the database %s is damaged: its header names no text encoding (%u)",
         name.constData(), encoding);
    return false;
}

// A file cut short (a copy or a download that stopped) can pass the quick
// check, and the first write would rewrite and pad its last page.
bool hasWholePages(sqlite3* db, const QByteArray& name)
{
    // The file SQLite opened, also where the path was a URI.
    const char* file = sqlite3_db_filename(db, "main");
    const QString path = file && *file ? QFile::decodeName(file) : QString();
    const qint64 size = path.isEmpty() ? 0 : QFileInfo(path).size();
    const int pageSize = pragmaValue(db, "PRAGMA page_size");
    const qint64 pageCount = path.isEmpty() ? 0 : headerPageCount(path);
    if (pageSize > 0 && size % pageSize == 0 && size >= pageSize * pageCount)
        return true;
    DLOG(ErrorLevel, kModule,
         "the database %s is damaged: %lld bytes are no whole number of its %lld pages of %d bytes",
         name.constData(), size, pageCount, pageSize);
    return false;
}

} // namespace

const int kBusyTimeoutMs = 5000;

// ---------------------------------------------------------------- Query

Database::Query::Query(Database* db)
    : mp_db(db)
{
    DASSERT(db, "db");
}

Database::Query::~Query()
{
    sqlite3_free(mp_error);
}

int Database::Query::exec(const char* fmt, ...)
{
    DASSERT(mp_db, nullptr);
    DASSERT(fmt, nullptr);
    init();
    if (!mp_db || !fmt || !mp_db->mp_db) {
        m_rc = SQLITE_MISUSE;
        mp_error = sqlite3_mprintf("no open database");
        return m_rc;
    }
    if (mp_db->m_damaged) {
        m_rc = SQLITE_CORRUPT;
        mp_error = sqlite3_mprintf("the database is damaged; it is no longer used");
        return m_rc;
    }

    va_list args;
    va_start(args, fmt);
    char* sql = sqlite3_vmprintf(fmt, args);
    va_end(args);
    DASSERT(sql, nullptr);
    if (!sql) {
        m_rc = SQLITE_NOMEM;
        mp_error = sqlite3_mprintf("out of memory");
        return m_rc;
    }

    m_rc = sqlite3_exec(mp_db->mp_db, sql, &Query::processQueryResult, this, &mp_error);
    mp_db->checkResult(m_rc);
    QByteArray logged(sql);
    if (!m_secret.isEmpty()) {
        // As %q wrote it: quotes doubled, between quotes.
        QByteArray quoted = m_secret;
        quoted.replace('\'', "''");
        logged.replace("'" + quoted + "'", "'********'");
    }
    if (m_rc == SQLITE_OK) {
        DLOG(TraceLevel, kModule, "%s", logged.constData());
    } else {
        // Rows delivered before a failure are not a result.
        m_results.clear();
        DLOG(WarnLevel, kModule, "%s", logged.constData());
        DLOG(ErrorLevel, kModule, "db error: %s", mp_error ? mp_error : sqlite3_errstr(m_rc));
    }
    sqlite3_free(sql);
    return m_rc;
}

bool Database::Query::getValue(int row, const char* column, QString& value) const
{
    DASSERT(row < m_results.size(), nullptr);
    if (row < 0 || row >= m_results.size())
        return false;
    const QMap<QString, QString>& columns = m_results.at(row);
    const auto it = columns.constFind(QString::fromUtf8(column));
    if (it == columns.constEnd())
        return false;
    value = it.value();
    return true;
}

QString Database::Query::getError() const
{
    if (mp_error)
        return QString::fromUtf8(mp_error);
    if (m_rc != 0)
        return QString::fromUtf8(sqlite3_errstr(m_rc));
    return QStringLiteral("OK");
}

int Database::Query::processQueryResult(void* query, int count, char** values, char** names)
{
    Query* self = static_cast<Query*>(query);
    QMap<QString, QString> row;
    for (int i = 0; i < count; ++i)
        row.insert(QString::fromUtf8(names[i]), values[i] ? QString::fromUtf8(values[i]) : QString());
    self->m_results.append(row);
    return 0;
}

// ---------------------------------------------------------------- Unit

Database::Unit::Unit(Database* db)
    : mp_db(db)
{
    if (!db || !db->mp_db)
        return;
    m_name = "unit" + QByteArray::number(db->m_unitDepth + 1);
    Query q(db);
    if (q.exec("SAVEPOINT %s", m_name.constData()) == SQLITE_OK) {
        m_open = true;
        m_outermost = db->m_unitDepth == 0;
        ++db->m_unitDepth;
    }
}

Database::Unit::~Unit()
{
    rollback();
}

int Database::Unit::commit()
{
    if (!m_open)
        return RC_DB_ERROR;
    Query q(mp_db);
    if (q.exec("RELEASE %s", m_name.constData()) != SQLITE_OK) {
        // The outermost release is the commit; when it fails the savepoint
        // is still there and must not stay open.
        rollback();
        return RC_DB_ERROR;
    }
    m_open = false;
    --mp_db->m_unitDepth;
    return RC_OK;
}

void Database::Unit::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    --mp_db->m_unitDepth;
    // Some errors (a full disk, an I/O error) end the whole transaction at
    // once: then there is nothing left to roll back.
    if (sqlite3_get_autocommit(mp_db->mp_db))
        return;
    Query q(mp_db);
    // Releasing the outermost savepoint commits, and a commit writes the
    // file's header anew even when nothing is left to keep.
    if (m_outermost) {
        q.exec("ROLLBACK");
        return;
    }
    q.exec("ROLLBACK TO %s", m_name.constData());
    q.exec("RELEASE %s", m_name.constData());
}

// ---------------------------------------------------------------- QuestionVariant

Database::QuestionVariant::QuestionVariant(const QString& flattened)
{
    unflatten(flattened);
}

void Database::QuestionVariant::unflatten(const QString& flattened)
{
    const QStringList tokens = flattened.split(QLatin1Char('@'));
    DASSERT(tokens.count() == 2, nullptr);
    if (tokens.count() != 2)
        return;
    path = tokens.at(0);
    tag = tokens.at(1);
}

bool Database::QuestionVariant::operator<(const QuestionVariant& other) const
{
    if (path != other.path)
        return path < other.path;
    return tag < other.tag;
}

// ---------------------------------------------------------------- Database

Database::Database() = default;

Database::~Database()
{
    closeDb();
}

void Database::closeDb()
{
    if (!mp_db)
        return;
    // A file refused at open or found damaged is left as it was: the pages
    // of its -wal file, if it has one, are not written into it. A -wal file
    // this connection made holds nothing that was kept, and the close that
    // would write it removes it and its -shm file.
    if (m_damaged || (!m_checked && !m_walFilesOurs))
        sqlite3_db_config(mp_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(mp_db);
    mp_db = nullptr;
    m_unitDepth = 0;
    m_checked = false;
    m_walFilesOurs = false;
    m_damaged = false;
}

QByteArray Database::unusableFileMessage(const QString& path)
{
    return "The learner records file \"" + QDir::toNativeSeparators(path).toUtf8()
           + "\" could not be used; it was left as it was.";
}

void Database::checkResult(int rc)
{
    const int primary = rc & 0xff;
    // At open the checks themselves report a damaged file.
    if (!m_checked || m_damaged || (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB))
        return;
    m_damaged = true;
    DLOG(ErrorLevel, kModule, "the database %s is damaged (%s); it is left as it was and no longer used",
         QFile::encodeName(m_path).constData(), sqlite3_errstr(rc));
    // Nothing of the interrupted work may reach the file.
    if (!sqlite3_get_autocommit(mp_db))
        sqlite3_exec(mp_db, "ROLLBACK", nullptr, nullptr, nullptr);
    Debugging::doAssert("the learner records file is intact", __FILE__, __LINE__,
                        unusableFileMessage(m_path).constData());
}

int Database::initialize(const QString& path)
{
    int rc = openDb(path);
    if (rc != RC_OK)
        return rc;
    rc = initTables();
    if (rc != RC_OK) {
        // Refused after all, and the tables made so far were undone.
        m_checked = false;
        closeDb();
        return rc;
    }
    // In an existing database both answer RC_USER_EXISTS: passwords changed
    // later survive a restart.
    const UserInfo localUser(0, QStringLiteral("user"), QStringLiteral("tolvexin"), false);
    const UserInfo adminUser(0, QStringLiteral("admin"), QStringLiteral("brovt"), true);
    createUser(&localUser);
    createUser(&adminUser);
    return RC_OK;
}

int Database::openDb(const QString& path)
{
    if (mp_db)
        return RC_OK;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        DLOG(ErrorLevel, kModule, "cannot open the database %s: %s", QFile::encodeName(path).constData(),
             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return RC_DB_OPEN_FAILED;
    }
    mp_db = db;
    m_path = path;
    // Another process may hold the file for a moment (a further instance, a
    // backup): writes wait for it instead of failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!checkOpenedFile(path)) {
        closeDb();
        return RC_DB_OPEN_FAILED;
    }
    m_checked = true;
    return RC_OK;
}

// A damaged file or one that is not a database must be reported here, at
// open, rather than fail in the middle of a student's work. A refused file
// keeps every byte, and nothing beside it is made or changed.
bool Database::checkOpenedFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_db_readonly(mp_db, "main") == 1) {
        DLOG(ErrorLevel, kModule, "the database %s is read-only", name.constData());
        return false;
    }
    // The file SQLite opened, also where the path was a URI; this connection
    // has not read it yet.
    const char* opened = sqlite3_db_filename(mp_db, "main");
    const QString file = opened && *opened ? QFile::decodeName(opened) : QString();
    if (file.isEmpty()) {
        // Nothing on disk to keep.
        if (!checkContents(name))
            return false;
    } else {
        m_walFilesOurs =
            !QFile::exists(file + QLatin1String("-wal")) && !QFile::exists(file + QLatin1String("-shm"));
        if (!checkFileUntouched(file, name))
            return false;
    }
    // Only a file that passed every check is written to.
    Query q(this);
    Unit probe(this);
    if (!probe.isOpen() || q.exec("CREATE TABLE main.open_write_probe (x)") != SQLITE_OK) {
        DLOG(ErrorLevel, kModule, "the database %s cannot be written: %s", name.constData(),
             q.getError().toUtf8().constData());
        return false;
    }
    probe.rollback();
    return true;
}

bool Database::checkFileUntouched(const QString& file, const QByteArray& name)
{
    const QByteArray encoded = QFile::encodeName(file);
    // Declared first: a copy outlives the connection that reads it.
    std::unique_ptr<QTemporaryDir> copy;
    Database checker;
    checker.m_path = m_path;
    // Reads the file once, which opens its -wal file or meets a hot journal.
    const auto open = [&checker](const QByteArray& target, int flags, const char* mode, bool wait) {
        checker.closeDb();
        int rc = sqlite3_open_v2(target.constData(), &checker.mp_db, flags, nullptr);
        if (rc == SQLITE_OK && wait)
            sqlite3_busy_timeout(checker.mp_db, kBusyTimeoutMs);
        if (rc == SQLITE_OK && mode)
            rc = sqlite3_exec(checker.mp_db, mode, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK
            && sqlite3_exec(checker.mp_db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)
            rc = sqlite3_extended_errcode(checker.mp_db);
        return rc;
    };
    int rc = SQLITE_OK;
    if (QFile::exists(file + QLatin1String("-wal"))) {
        // Holding the file alone, SQLite keeps the WAL's index in memory: no
        // -shm file is made or written, and reading writes nothing into the
        // -wal file.
        rc = open(encoded, SQLITE_OPEN_READWRITE, "PRAGMA locking_mode = EXCLUSIVE", false);
        // Another program has the file open: the files beside it are its own.
        if ((rc & 0xff) == SQLITE_BUSY)
            rc = open(encoded, SQLITE_OPEN_READONLY, nullptr, true);
    } else if (headerNamesWal(fileHeader(file))) {
        // Without a -wal file the file alone holds every page; read in WAL
        // mode, it would get a -wal and a -shm file.
        rc = open(QUrl::fromLocalFile(file).toEncoded() + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                  nullptr, true);
    } else {
        rc = open(encoded, SQLITE_OPEN_READONLY, nullptr, true);
        if (rc == SQLITE_READONLY_ROLLBACK) {
            // A hot journal, which SQLite writes back into the file before it
            // reads it: the checks read a copy where that was done.
            copy.reset(new QTemporaryDir);
            const QString copied = copy->filePath(QStringLiteral("records.db"));
            if (!copy->isValid() || !QFile::copy(file, copied)
                || !QFile::copy(file + QLatin1String("-journal"), copied + QLatin1String("-journal"))) {
                DLOG(WarnLevel, kModule, "could not copy %s to check it: it is checked after its journal is undone",
                     name.constData());
                checker.closeDb();
                return checkContents(name);
            }
            rc = open(QFile::encodeName(copied), SQLITE_OPEN_READWRITE, nullptr, false);
        }
    }
    if (rc != SQLITE_OK) {
        DLOG(ErrorLevel, kModule, "the database %s is damaged or is not a database: %s", name.constData(),
             sqlite3_errstr(rc));
        return false;
    }
    return checker.checkContents(name);
}

bool Database::checkContents(const QByteArray& name)
{
    Query q(this);
    QString result;
    if (q.exec("PRAGMA quick_check") != SQLITE_OK || q.numRows() != 1 || !q.getValue(0, "quick_check", result)
        || result != QLatin1String("ok")) {
        if (q.isOK() && q.numRows() > 0)
            q.getValue(0, "quick_check", result);
        else
            result = q.getError();
        DLOG(ErrorLevel, kModule, "the database %s is damaged or is not a database: %s", name.constData(),
             result.toUtf8().constData());
        return false;
    }
    return hasWholePages(mp_db, name) && hasTextEncoding(mp_db, name) && checkColumns(name);
}

bool Database::checkColumns(const QByteArray& name)
{
    // A file from elsewhere may hold tables of these names with other
    // columns; CREATE TABLE IF NOT EXISTS leaves them as they are.
    static const struct
    {
        const char* table;
        const char* columns;
    } kRequired[] = {
        {"users", "id name password admin"},
        {"user_properties", "id name value user_id"},
        {"element_state", "id path user_id completed_ts state selected"},
        {"answers", "id user_id variant timestamp correctness"},
        {"marks", "id user_id path mark ratingDelta timestamp"},
        {"ratings", "id user_id timestamp rating practice"},
        {"settings", "name value"},
        {"journal", "id user_id timestamp type json"},
    };
    for (const auto& required : kRequired) {
        Query q(this);
        if (q.exec("PRAGMA table_info(%s)", required.table) != SQLITE_OK)
            return false;
        // A missing table is made afterwards.
        if (q.numRows() == 0)
            continue;
        QStringList present;
        for (int row = 0; row < q.numRows(); ++row) {
            QString column;
            if (q.getValue(row, "name", column))
                present << column;
        }
        for (const QByteArray& column : QByteArray(required.columns).split(' ')) {
            if (!present.contains(QString::fromLatin1(column))) {
                DLOG(ErrorLevel, kModule, "the database %s is not ours: its table %s has no column %s",
                     name.constData(), required.table, column.constData());
                return false;
            }
        }
    }
    return true;
}

int Database::initTables()
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    // The pragma does nothing inside a transaction.
    if (q.exec("%s", kSchema[0]) != SQLITE_OK)
        return RC_DB_ERROR;
    // All or nothing: a file whose tables cannot be made is left as it was.
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    for (std::size_t i = 1; i < std::size(kSchema); ++i) {
        if (q.exec("%s", kSchema[i]) != SQLITE_OK)
            return RC_DB_ERROR;
    }
    return unit.commit();
}

int Database::createUser(const UserInfo* info)
{
    DASSERT(mp_db, nullptr);
    DASSERT(info, nullptr);
    if (!info)
        return RC_DB_ERROR;
    Query q(this);
    q.setSecret(utf8(info->password));
    q.exec("SELECT id, name, password FROM users WHERE name = '%q'", utf8(info->name).constData());
    if (q.isOK() && q.numRows() > 0)
        return RC_USER_EXISTS;
    q.exec("INSERT INTO users (name, password, admin) VALUES ('%q', '%q', '%q')", utf8(info->name).constData(),
           utf8(info->password).constData(), info->admin ? "true" : "false");
    if (!q.isOK())
        return logFailure("createUser", q);
    return RC_OK;
}

int Database::getUser(const QString& name, UserInfo** out)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    if (q.exec("SELECT id, name, password, admin FROM users WHERE name ='%q'", utf8(name).constData()) != SQLITE_OK)
        return RC_LOGIN_FAILED;
    if (q.numRows() == 0)
        return RC_NO_SUCH_USER;
    DASSERT(q.numRows() == 1, nullptr);

    QString id, admin, userName, password;
    const bool complete = q.getValue(0, "id", id) && q.getValue(0, "admin", admin)
                          && q.getValue(0, "name", userName) && q.getValue(0, "password", password);
    DASSERT(complete, nullptr);
    if (!complete)
        return RC_LOGIN_FAILED;

    UserInfo* info = new UserInfo(static_cast<int>(std::strtol(id.toUtf8().constData(), nullptr, 0)), userName,
                                  password, admin == QLatin1String("true"));
    if (q.exec("SELECT name, value FROM user_properties WHERE user_id = %d", info->id()) == SQLITE_OK) {
        for (int row = 0; row < q.numRows(); ++row) {
            QString key, value;
            q.getValue(row, "name", key);
            q.getValue(row, "value", value);
            info->properties.insert(key, value);
        }
    } else {
        logFailure("getUser", q);
    }
    if (out)
        *out = info;
    else
        delete info;
    return RC_OK;
}

int Database::getUsers(QList<UserInfo>& list)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    if (q.exec("SELECT DISTINCT name FROM users") != SQLITE_OK)
        return logFailure("getUsers", q);
    int result = RC_OK;
    for (int row = 0; row < q.numRows(); ++row) {
        QString name;
        q.getValue(row, "name", name);
        UserInfo* info = nullptr;
        const int rc = getUser(name, &info);
        if (rc == RC_OK) {
            list.append(*info);
            delete info;
        } else if (rc != RC_NO_SUCH_USER) {
            result = RC_DB_ERROR;
        }
    }
    return result;
}

int Database::updateUser(const UserInfo* info)
{
    DASSERT(mp_db, nullptr);
    DASSERT(info, nullptr);
    if (!info)
        return RC_DB_ERROR;
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    Query q(this);
    q.setSecret(utf8(info->password));
    if (q.exec("UPDATE users SET admin = '%q', password = '%q' WHERE id = %d", info->admin ? "true" : "false",
               utf8(info->password).constData(), info->id())
        != SQLITE_OK)
        return logFailure("updateUser", q);

    for (auto it = info->properties.constBegin(); it != info->properties.constEnd(); ++it) {
        const QByteArray key = utf8(it.key());
        const QByteArray value = utf8(it.value());
        q.exec("SELECT * FROM user_properties WHERE user_id = %d and name = '%q'", info->id(), key.constData());
        if (!q.isOK())
            return logFailure("updateUser", q);
        if (q.numRows() == 0)
            q.exec("INSERT INTO user_properties (user_id, name, value) VALUES (%d, '%q', '%q')", info->id(),
                   key.constData(), value.constData());
        else
            q.exec("UPDATE user_properties SET value='%q' WHERE user_id = %d and name = '%q'", value.constData(),
                   info->id(), key.constData());
        if (!q.isOK())
            return logFailure("updateUser", q);
    }
    return unit.commit();
}

int Database::getSetting(const QString& name, QString& value)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    if (q.exec("SELECT value FROM settings WHERE name = '%q'", utf8(name).constData()) != SQLITE_OK)
        return logFailure("getSetting", q);
    if (q.numRows() == 0)
        return RC_DB_ERROR;
    q.getValue(0, "value", value);
    return RC_OK;
}

int Database::saveSetting(const QString& name, const QString& value)
{
    DASSERT(mp_db, nullptr);
    const QByteArray key = utf8(name);
    const QByteArray text = utf8(value);
    Query q(this);
    q.exec("SELECT value FROM settings WHERE name = '%q'", key.constData());
    if (q.isOK() && q.numRows() > 0)
        q.exec("UPDATE settings SET value = '%q' WHERE name = '%q'", text.constData(), key.constData());
    else
        q.exec("INSERT INTO settings (name, value) VALUES ('%q', '%q')", key.constData(), text.constData());
    if (!q.isOK())
        return logFailure("saveSetting", q);
    return RC_OK;
}

} // namespace didevevu
