// What a learner-records file may hold that the program did not write, and
// what another process may do to it at the same time.
#include "frameworktesthelpers.h"

#include "logrecorder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using didevevu::Database;

class TestStoredData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void passwordsNeverLogged();
    void malformedVariantsAreSkipped();
    void foreignTablesAreRefusedAndKept_data();
    void foreignTablesAreRefusedAndKept();
    void twoProcessesWriteInTurn();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

void TestStoredData::initTestCase()
{
    TestSupport::LogRecorder::instance();
    Debugging::setLoggingLevel(QsLogging::TraceLevel);
}

void TestStoredData::init()
{
    m_db.reset();
    QFile::remove(path("records.db"));
    m_db.reset(new Database);
    QCOMPARE(m_db->initialize(path("records.db")), int(RC_OK));
    TestSupport::LogRecorder::instance().clear();
}

void TestStoredData::passwordsNeverLogged()
{
    const QString secret = QStringLiteral("it's s\u00e9cret");
    const didevevu::UserInfo info(0, QStringLiteral("ann"), secret, false);
    QCOMPARE(m_db->createUser(&info), int(RC_OK));
    didevevu::UserInfo* stored = nullptr;
    QCOMPARE(m_db->getUser(QStringLiteral("ann"), &stored), int(RC_OK));
    stored->password = secret + "2";
    QCOMPARE(m_db->updateUser(stored), int(RC_OK));
    // A failing change logs its statement at warn.
    QCOMPARE(execRaw(m_db->getDb(), "CREATE TRIGGER no_change BEFORE UPDATE ON users BEGIN "
                                    "SELECT RAISE(ABORT, 'refused'); END"),
             SQLITE_OK);
    stored->password = secret + "3";
    QVERIFY(m_db->updateUser(stored) != RC_OK);
    delete stored;

    const QStringList all = TestSupport::LogRecorder::instance().lines();
    QVERIFY(all.filter("INSERT INTO users").size() == 1 && all.filter("UPDATE users").size() >= 2);
    QVERIFY(!all.filter(" WARN").filter("UPDATE users").isEmpty());
    for (const QString& line : all)
        QVERIFY2(!line.contains(QStringLiteral("s\u00e9cret")) && !line.contains("it''s"), qPrintable(line));
}

void TestStoredData::malformedVariantsAreSkipped()
{
    QCOMPARE(execRaw(m_db->getDb(),
                     "INSERT INTO answers (user_id, variant, timestamp, correctness) VALUES "
                     "(1, 'grade1/clap@steady', '2026-01-01 10:00:00', 0.5), "
                     "(1, 'no separator', '2026-01-01 10:00:01', 1.0), "
                     "(1, 'two@many@separators', '2026-01-01 10:00:02', 1.0)"),
             SQLITE_OK);
    AssertRecorder asserts;

    QMap<Database::QuestionVariant, QList<Database::Answer>> answers;
    QCOMPARE(m_db->getAnswers(1, answers, 20), int(RC_DB_ERROR));
    QCOMPARE(answers.keys(), QList<Database::QuestionVariant>({Database::QuestionVariant("grade1/clap", "steady")}));

    QMap<Database::QuestionVariant, Database::AnswerTotal> totals;
    QCOMPARE(m_db->getAnswerTotals(1, totals), int(RC_DB_ERROR));
    QCOMPARE(totals.size(), 1);
    QCOMPARE(totals.first().count, 1);

    QCOMPARE(asserts.expressions(), QStringList());
    QCOMPARE(TestSupport::LogRecorder::instance().linesContaining("ERROR").filter("malformed variant").size(), 4);
}

void TestStoredData::foreignTablesAreRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::newRow("marks without ratingDelta")
        << QByteArray("CREATE TABLE marks (id INTEGER PRIMARY KEY, user_id INTEGER, path TEXT, mark DOUBLE, "
                      "timestamp DATETIME)");
    QTest::newRow("answers without correctness")
        << QByteArray("CREATE TABLE answers (id INTEGER PRIMARY KEY, user_id INTEGER, variant TEXT, timestamp TEXT)");
}

void TestStoredData::foreignTablesAreRefusedAndKept()
{
    QFETCH(QByteArray, schema);
    m_db.reset();
    const QString file = path("foreign.db");
    QFile::remove(file);
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
    QCOMPARE(execRaw(raw, schema.constData()), SQLITE_OK);
    const QStringList before = rows(raw, "SELECT type, name, sql FROM sqlite_master ORDER BY name");

    AssertRecorder asserts;
    Database db;
    QCOMPARE(db.initialize(file), int(RC_DB_OPEN_FAILED));
    QCOMPARE(asserts.expressions(), QStringList());
    QVERIFY(!TestSupport::LogRecorder::instance().linesContaining("is not ours: its table").isEmpty());
    // Refused before any table or built-in user is written.
    QCOMPARE(rows(raw, "SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
    sqlite3_close(raw);
}

void TestStoredData::twoProcessesWriteInTurn()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is missing");
    // Another process takes the write lock, says so, holds it a second and
    // writes a row of its own.
    QProcess other;
    other.start(python, {"-c",
                         "import sqlite3, sys, time\n"
                         "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                         "c.execute('BEGIN IMMEDIATE')\n"
                         "c.execute(\"INSERT INTO settings (name, value) VALUES ('other', 'first')\")\n"
                         "print('locked', flush=True)\n"
                         "time.sleep(1)\n"
                         "c.execute('COMMIT')\n",
                         path("records.db")});
    QVERIFY(other.waitForReadyRead(20000));
    QCOMPARE(other.readAll().trimmed(), QByteArray("locked"));

    AssertRecorder asserts;
    QCOMPARE(m_db->saveSetting("ours", "second"), int(RC_OK));
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(rows(m_db->getDb(), "SELECT name, value FROM settings WHERE name IN ('other', 'ours') ORDER BY rowid"),
             QStringList({"other|first", "ours|second"}));
    QCOMPARE(asserts.expressions(), QStringList());
}

QTEST_GUILESS_MAIN(TestStoredData)
#include "tst_storeddata.moc"
