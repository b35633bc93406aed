// The database file: schema, built-in users, users and settings, quoting, and
// the checks at open.

#include "frameworktesthelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using didevevu::Database;
using didevevu::UserInfo;

// Test class whose slots each run against a newly opened Database; Qt Test calls init before and
// cleanup after every test function, and once per row for data-driven ones, so rows never share a
// file.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Builds a fresh AssertRecorder, a new temporary directory and a Database on records.db inside
    // it; a failed initialize stops the test here.
    void init();
    // The database is destroyed before the recorder is read, so assertions raised while closing
    // are caught as well; any recorded message fails the test.
    void cleanup();

    void schemaIsTheTenStatements();
    void builtInUsersAreCreatedOnce();
    void users();
    void updateUserProperties();
    void settings();
    void quotedTextsRoundTrip_data();
    void quotedTextsRoundTrip();
    void failuresAreReported();
    void openRefusesUnusableFiles_data();
    void openRefusesUnusableFiles();
    void openTwiceKeepsTheConnection();
    void removeUserTakesItsRecords();
    void removeAllUsers_data();
    void removeAllUsers();
    void queryCountsAndReset();

private:
    // Only valid after init has created m_dir.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The temporary directory deletes itself and the database file when reset by the next init or
    // at destruction.
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<Database> m_db;
    // cleanup requires it to hold no messages after each test.
    QScopedPointer<AssertRecorder> m_asserts;
};

void TestDatabase::init()
{
    m_asserts.reset(new AssertRecorder);
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_db.reset(new Database);
    QCOMPARE(m_db->initialize(path("records.db")), int(RC_OK));
}

void TestDatabase::cleanup()
{
    m_db.reset();
    QCOMPARE(m_asserts->take(), QStringList());
    m_asserts.reset();
}

// Compares the stored CREATE text table by table in creation order, so any change in spelling,
// spacing or table order fails; the second check requires foreign key enforcement on this
// connection, which the ON DELETE CASCADE clauses rely on.
void TestDatabase::schemaIsTheTenStatements()
{
    const QStringList expected = {
        "users|CREATE TABLE users (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL, password VARCHAR(32) "
        "NOT NULL DEFAULT 'tolvexin', admin BOOLEAN DEFAULT 'false')",
        "user_properties|CREATE TABLE user_properties (id INTEGER PRIMARY KEY, name VARCHAR(32) NOT NULL, value "
        "VARCHAR(32) DEFAULT NULL, user_id INTEGER NOT NULL REFERENCES users (id)   ON DELETE CASCADE,CONSTRAINT "
        "userValue UNIQUE (name, user_id))",
        "user_sessions|CREATE TABLE user_sessions (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users "
        "(id)   ON DELETE CASCADE, start_time INTEGER DEFAULT 0, end_time INTEGER DEFAULT 0)",
        "element_state|CREATE TABLE element_state (id INTEGER PRIMARY KEY, path VARCHAR(32) NOT NULL, user_id "
        "INTEGER NOT NULL REFERENCES users (id)   ON DELETE CASCADE, completed_ts DATETIME, state VARCHAR(32), "
        "selected BOOLEAN DEFAULT 'false', CONSTRAINT userModule UNIQUE (path, user_id))",
        "answers|CREATE TABLE answers (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users (id)   ON "
        "DELETE CASCADE, variant VARCHAR(32) NOT NULL, timestamp DATETIME NOT NULL, correctness DOUBLE NOT NULL)",
        "marks|CREATE TABLE marks (id INTEGER PRIMARY KEY,user_id INTEGER NOT NULL REFERENCES users (id), path "
        "VARCHAR(32) NOT NULL, mark DOUBLE NOT NULL, ratingDelta INTEGER DEFAULT 0, timestamp DATETIME NOT NULL)",
        "ratings|CREATE TABLE ratings (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users (id)   ON "
        "DELETE CASCADE, timestamp DATETIME NOT NULL, rating INTEGER DEFAULT 0, practice BOOLEAN DEFAULT 'false')",
        "settings|CREATE TABLE settings (name VARCHAR(128) PRIMARY KEY, value VARCHAR(128) NOT NULL)",
        "journal|CREATE TABLE journal (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users (id), "
        "timestamp DATETIME NOT NULL, type VARCHAR(32) NOT NULL, json  VARCHAR(32) NOT NULL)",
    };
    // Each expected entry is the table name and its sql joined by '|', the form rows returns.
    QCOMPARE(rows(m_db->getDb(), "SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid"), expected);
    QCOMPARE(rows(m_db->getDb(), "PRAGMA foreign_keys"), QStringList{"1"});
}

// The two built-in users hold ids 1 and 2; after a password change and a reopen of the same file
// they keep the change and no second pair appears, so reopening neither reseeds nor resets them.
void TestDatabase::builtInUsersAreCreatedOnce()
{
    const QStringList expected = {"1|user|tolvexin|false", "2|admin|brovt|true"};
    QCOMPARE(rows(m_db->getDb(), "SELECT id, name, password, admin FROM users ORDER BY id"), expected);

    UserInfo* user = nullptr;
    QCOMPARE(m_db->getUser("user", &user), int(RC_OK));
    user->password = "changed";
    QCOMPARE(m_db->updateUser(user), int(RC_OK));
    delete user;

    // Replacing m_db closes the first connection before the new one opens the same file.
    m_db.reset(new Database);
    QCOMPARE(m_db->initialize(path("records.db")), int(RC_OK));
    const QStringList after = {"1|user|changed|false", "2|admin|brovt|true"};
    QCOMPARE(rows(m_db->getDb(), "SELECT id, name, password, admin FROM users ORDER BY id"), after);
}

void TestDatabase::users()
{
    const UserInfo student(0, "Student", "pw", false);
    QCOMPARE(m_db->createUser(&student), int(RC_OK));
    // The same name again is refused; a name differing only in case is a separate user, as the
    // UNIQUE column compares case-sensitively, giving 2 built-in + 2 = 4 rows.
    QCOMPARE(m_db->createUser(&student), int(RC_USER_EXISTS));
    const UserInfo otherCase(0, "student", "other", false);
    QCOMPARE(m_db->createUser(&otherCase), int(RC_OK));
    QCOMPARE(count(m_db->getDb(), "users"), 4);

    // A sentinel that is never dereferenced: it shows that a failed lookup leaves the out
    // parameter untouched.
    UserInfo* info = reinterpret_cast<UserInfo*>(0x1);
    QCOMPARE(m_db->getUser("nobody", &info), int(RC_NO_SUCH_USER));
    QCOMPARE(info, reinterpret_cast<UserInfo*>(0x1));

    QCOMPARE(m_db->getUser("Student", &info), int(RC_OK));
    // Id 3 because the built-in users took 1 and 2.
    QCOMPARE(info->id(), 3);
    QCOMPARE(info->password, QString("pw"));
    QVERIFY(!info->admin);
    delete info;

    // Only the exact text "true" makes an administrator.
    execRaw(m_db->getDb(), "UPDATE users SET admin = 'TRUE' WHERE name = 'student'");
    QCOMPARE(m_db->getUser("student", &info), int(RC_OK));
    QVERIFY(!info->admin);
    delete info;

    // The list starts with "kept" and ends with it plus all four rows, so getUsers appends to the
    // list instead of clearing it.
    QList<UserInfo> list{UserInfo(0, "kept", "", false)};
    QCOMPARE(m_db->getUsers(list), int(RC_OK));
    QStringList names;
    for (const UserInfo& user : list)
        names.append(user.name);
    // Sorted because the order getUsers returns is not part of the check.
    names.sort();
    QCOMPARE(names, (QStringList{"Student", "admin", "kept", "student", "user"}));
}

void TestDatabase::updateUserProperties()
{
    UserInfo* info = nullptr;
    QCOMPARE(m_db->getUser("user", &info), int(RC_OK));
    info->properties = {{"email", "a@b.c"}, {"old", "1"}};
    QCOMPARE(m_db->updateUser(info), int(RC_OK));
    // The second record omits "old" and changes email and admin; reading back shows email
    // replaced, admin stored and "old" still there.
    info->properties = {{"email", "x@y.z"}};
    info->admin = true;
    QCOMPARE(m_db->updateUser(info), int(RC_OK));
    delete info;

    QCOMPARE(m_db->getUser("user", &info), int(RC_OK));
    QVERIFY(info->admin);
    // Properties missing from the record stay in the table.
    QCOMPARE(info->properties, (QMap<QString, QString>{{"email", "x@y.z"}, {"old", "1"}}));
    delete info;
}

void TestDatabase::settings()
{
    QString value = "untouched";
    // A missing setting reports RC_DB_ERROR rather than a separate code and leaves the caller's
    // value as it was.
    QCOMPARE(m_db->getSetting("volume", value), int(RC_DB_ERROR));
    QCOMPARE(value, QString("untouched"));
    QCOMPARE(m_db->saveSetting("volume", "7"), int(RC_OK));
    // Saving an existing name replaces its value; the single row counted below follows from name
    // being the settings primary key.
    QCOMPARE(m_db->saveSetting("volume", "8"), int(RC_OK));
    QCOMPARE(m_db->getSetting("volume", value), int(RC_OK));
    QCOMPARE(value, QString("8"));
    QCOMPARE(count(m_db->getDb(), "settings"), 1);
}

// Texts with quotes, percent signs and printf conversions are stored as they are.
void TestDatabase::quotedTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("single quote") << "O'Brien";
    QTest::newRow("doubled quotes") << "it''s '' done";
    QTest::newRow("percent and conversions") << "100% %s %d %q %n %%";
    // Text shaped like statement fragments must come back verbatim and leave the users table
    // standing, which the final count checks.
    QTest::newRow("statement text") << "x'); DROP TABLE users; --";
    // Non-ASCII characters given as UTF-8 bytes must survive unchanged.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße \xe2\x99\xa9");
}

// The same text serves as user name, password, property name and value, and setting name and
// value, so each write path sees every row.
void TestDatabase::quotedTextsRoundTrip()
{
    QFETCH(QString, text);
    const UserInfo created(0, text, text, false);
    QCOMPARE(m_db->createUser(&created), int(RC_OK));
    QCOMPARE(m_db->createUser(&created), int(RC_USER_EXISTS));

    UserInfo* info = nullptr;
    QCOMPARE(m_db->getUser(text, &info), int(RC_OK));
    QCOMPARE(info->name, text);
    QCOMPARE(info->password, text);
    info->password = text + text;
    info->properties = {{text, text}};
    QCOMPARE(m_db->updateUser(info), int(RC_OK));
    // A second identical update must also succeed, so rewriting an existing property of the same
    // name and user does not break UNIQUE (name, user_id).
    QCOMPARE(m_db->updateUser(info), int(RC_OK));
    delete info;
    QCOMPARE(m_db->getUser(text, &info), int(RC_OK));
    QCOMPARE(info->password, text + text);
    QCOMPARE(info->properties, (QMap<QString, QString>{{text, text}}));
    delete info;

    QString value;
    QCOMPARE(m_db->saveSetting(text, text), int(RC_OK));
    QCOMPARE(m_db->saveSetting(text, text + "2"), int(RC_OK));
    QCOMPARE(m_db->getSetting(text, value), int(RC_OK));
    QCOMPARE(value, text + "2");
    // Three users: the two built-in ones plus the one created here; a lost or extra row changes
    // the count.
    QCOMPARE(count(m_db->getDb(), "users"), 3);
}

void TestDatabase::failuresAreReported()
{
    sqlite3* db = m_db->getDb();
    // The trigger aborts every insert into settings, which saveSetting must report as RC_DB_ERROR.
    QCOMPARE(execRaw(db, "CREATE TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, "
                         "'injected'); END"),
             SQLITE_OK);
    QCOMPARE(m_db->saveSetting("volume", "7"), int(RC_DB_ERROR));

    // A property that cannot be written fails the whole update: the password stays.
    QCOMPARE(execRaw(db, "CREATE TRIGGER no_property BEFORE INSERT ON user_properties WHEN NEW.name = 'b' BEGIN "
                         "SELECT RAISE(ABORT, 'injected'); END"),
             SQLITE_OK);
    UserInfo* info = nullptr;
    QCOMPARE(m_db->getUser("user", &info), int(RC_OK));
    info->password = "new";
    // QMap iterates keys in order, so "a" is written before the insert of "b" aborts; a count of 0
    // afterwards shows that row is rolled back too.
    info->properties = {{"a", "1"}, {"b", "2"}};
    QCOMPARE(m_db->updateUser(info), int(RC_DB_ERROR));
    delete info;
    QCOMPARE(rows(db, "SELECT password FROM users WHERE name = 'user'"), QStringList{"tolvexin"});
    QCOMPARE(count(db, "user_properties"), 0);

    // A users table that cannot be read.
    sqlite3_set_authorizer(
        db,
        [](void*, int action, const char* table, const char*, const char*, const char*) {
            return action == SQLITE_READ && table && qstrcmp(table, "users") == 0 ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
    QList<UserInfo> list;
    QCOMPARE(m_db->getUsers(list), int(RC_DB_ERROR));
    QVERIFY(list.isEmpty());
    // With the table unreadable, getUser reports RC_LOGIN_FAILED, not RC_NO_SUCH_USER.
    QCOMPARE(m_db->getUser("user", &info), int(RC_LOGIN_FAILED));
    // Removed so the connection is unrestricted again before cleanup.
    sqlite3_set_authorizer(db, nullptr, nullptr);
}

void TestDatabase::openRefusesUnusableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("read-only") << "readonly";
    QTest::newRow("directory") << "directory";
}

void TestDatabase::openRefusesUnusableFiles()
{
    QFETCH(QString, kind);
    const QString file = path("user.db");
    QString openPath = file;
    if (kind == "garbage") {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 8192 'x' bytes behind a line of text, so the file does not start with an SQLite header.
        out.write(QByteArray(8192, 'x').prepend("this is a student's essay, not a database\n"));
    } else if (kind == "truncated") {
        {
            // The scope closes this connection before the file is resized or opened again.
            Database full;
            QCOMPARE(full.initialize(file), int(RC_OK));
            // 400 answers grow the file past 16384 bytes, checked next; halving the size then cuts
            // away part of a database that was whole.
            for (int i = 0; i < 400; ++i)
                full.saveAnswer(1, Database::QuestionVariant(QString("grade/subject/activity%1").arg(i), "tag"), 0.5);
        }
        QFile out(file);
        QVERIFY(out.size() > 16384);
        QVERIFY(out.resize(out.size() / 2));
    } else if (kind == "readonly") {
        {
            Database full;
            QCOMPARE(full.initialize(file), int(RC_OK));
        }
        // A URI with mode=ro opens the file read-only; initialize must still refuse it.
        openPath = QStringLiteral("file:%1?mode=ro").arg(file);
    } else {
        QVERIFY(QDir().mkpath(file));
    }
    // Snapshot of the bytes before opening; for the directory kind the open fails, contents stay
    // empty and the later comparison is skipped.
    QFile before(file);
    QByteArray contents;
    if (before.open(QIODevice::ReadOnly))
        contents = before.readAll();
    before.close();

    Database db;
    QCOMPARE(db.initialize(openPath), int(RC_DB_OPEN_FAILED));
    // On failure no connection is kept: getDb returns null.
    QVERIFY(!db.getDb());

    // The user's file is never replaced.
    QFile after(file);
    if (after.open(QIODevice::ReadOnly))
        QCOMPARE(after.readAll(), contents);
}

// A second openDb on an open Database returns RC_OK yet keeps the first connection and never
// creates other.db.
void TestDatabase::openTwiceKeepsTheConnection()
{
    sqlite3* first = m_db->getDb();
    QCOMPARE(m_db->openDb(path("other.db")), int(RC_OK));
    QCOMPARE(m_db->getDb(), first);
    QVERIFY(!QFile::exists(path("other.db")));
}


namespace {

// A user with a row in every table that names users.
int addStudentWithRecords(Database& db, const QString& name)
{
    const UserInfo student(0, name, "pw", false);
    // 0 signals failure to callers, which check for a value above 0; row ids start at 1, so 0
    // never names a user.
    if (db.createUser(&student) != RC_OK)
        return 0;
    UserInfo* info = nullptr;
    if (db.getUser(name, &info) != RC_OK)
        return 0;
    const int id = info->id();
    info->properties = {{"email", name + "@school.example"}};
    db.updateUser(info);
    delete info;
    // Set around these saves so they also write journal rows, which the removal tests expect;
    // reset so later calls do not.
    db.m_journaling = true;
    db.saveElementState(id, "grade1", ElementState::UNLOCKED);
    db.saveAnswer(id, Database::QuestionVariant("grade1/rhythm/clap", ""), 0.5);
    db.saveMark(id, "grade1/rhythm/clap", 0.5, 3);
    db.saveRating(id, 40, false);
    db.m_journaling = false;
    return id;
}

// One "table:user_id" entry per distinct user in each of the six listed tables, for example
// "marks:3" for the user with id 3; the names come from a fixed list, so placing them in the SQL
// text is fixed too.
QStringList userIdsOfTables(sqlite3* db)
{
    QStringList result;
    for (const char* table : {"user_properties", "element_state", "answers", "marks", "ratings", "journal"})
        result += rows(db, QStringLiteral("SELECT DISTINCT '%1:' || user_id FROM %1 ORDER BY user_id")
                               .arg(QLatin1String(table))
                               .toUtf8()
                               .constData());
    return result;
}

} // namespace

void TestDatabase::removeUserTakesItsRecords()
{
    const int kept = addStudentWithRecords(*m_db, "kept");
    const int removed = addStudentWithRecords(*m_db, "leaving");
    QVERIFY(kept > 0 && removed > 0);
    sqlite3* db = m_db->getDb();
    const QStringList before = userIdsOfTables(db);

    // A users row that cannot be deleted: nothing of the user goes.
    QCOMPARE(execRaw(db, "CREATE TRIGGER keep_users BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, "
                         "'injected'); END"),
             SQLITE_OK);
    const UserInfo leaving(removed, "leaving", "pw", false);
    QCOMPARE(m_db->removeUser(&leaving), int(RC_DB_ERROR));
    // An unchanged list shows removal is one unit: no rows in other tables go when the users row
    // cannot be deleted.
    QCOMPARE(userIdsOfTables(db), before);

    QCOMPARE(execRaw(db, "DROP TRIGGER keep_users"), SQLITE_OK);
    // marks and journal have no ON DELETE CASCADE in the schema, yet their rows for the removed id
    // are expected gone as well.
    QCOMPARE(m_db->removeUser(&leaving), int(RC_OK));
    QCOMPARE(rows(db, "SELECT name FROM users ORDER BY id"), (QStringList{"user", "admin", "kept"}));
    QStringList expected;
    for (const char* table : {"user_properties", "element_state", "answers", "marks", "ratings", "journal"})
        expected.append(QStringLiteral("%1:%2").arg(QLatin1String(table)).arg(kept));
    QCOMPARE(userIdsOfTables(db), expected);
}

void TestDatabase::removeAllUsers_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("all") << true << QStringList();
    // False keeps only administrators, so the non-admin built-in user goes too; true leaves no
    // users at all.
    QTest::newRow("all but administrators") << false << QStringList{"admin"};
}

void TestDatabase::removeAllUsers()
{
    QFETCH(bool, all);
    QFETCH(QStringList, remaining);
    QVERIFY(addStudentWithRecords(*m_db, "student") > 0);
    QCOMPARE(m_db->removeAllUsers(all), int(RC_OK));
    QCOMPARE(rows(m_db->getDb(), "SELECT name FROM users ORDER BY id"), remaining);
    // No table keeps a record of any user, since only the student had records and it is removed in
    // both rows.
    QCOMPARE(userIdsOfTables(m_db->getDb()), QStringList());

    // After cleanup the connection is closed; the test's own cleanup then destroys the already
    // closed Database.
    m_db->cleanup();
    QVERIFY(!m_db->getDb());
}

void TestDatabase::queryCountsAndReset()
{
    Database::Query q(m_db.data());
    QCOMPARE(q.exec("INSERT INTO settings (name, value) VALUES ('a', '1')"), SQLITE_OK);
    QCOMPARE(q.exec("INSERT INTO settings (name, value) VALUES ('b', '1')"), SQLITE_OK);
    // getInsertedRowId reports the rowid of the last insert, the row named b.
    QCOMPARE(q.getInsertedRowId(), rows(m_db->getDb(), "SELECT rowid FROM settings WHERE name = 'b'").value(0).toLongLong());
    QCOMPARE(q.exec("UPDATE settings SET value = '2'"), SQLITE_OK);
    // The UPDATE has no WHERE, so both rows a and b count: 2.
    QCOMPARE(q.getAffectedRows(), 2);

    // The table does not exist, so the statement fails and the error text is no longer "OK".
    QVERIFY(q.exec("SELECT nothing FROM nowhere") != SQLITE_OK);
    QVERIFY(q.getError() != "OK");
    // init resets the error state and row count, so the same Query can run again.
    q.init();
    QVERIFY(q.isOK());
    QCOMPARE(q.getError(), QString("OK"));
    QCOMPARE(q.numRows(), 0);
}

// Generates main with a QCoreApplication, as these tests need no GUI.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
