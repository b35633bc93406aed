// What a learner-records file may hold that the program did not write, and
// what another process may do to it at the same time.
#include "frameworktesthelpers.h"

#include "logrecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

using didevevu::Database;
// Closed as a program that ends without the checkpoint of a last close.
using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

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
    void damageMetWhileReading_data();
    void damageMetWhileReading();
    void truncatedFileLeftAsItWas();
    void walFileWithPagesInTheWalOpens_data();
    void walFileWithPagesInTheWalOpens();
    void walFileCutShortLeftAsItWas_data();
    void walFileCutShortLeftAsItWas();
    void walFileLeftMidCheckpoint_data();
    void walFileLeftMidCheckpoint();
    void refusedFileLeftAsItWas_data();
    void refusedFileLeftAsItWas();
    void hotJournalUndoneOnAGoodFile();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The records file switched to WAL mode by another program, whose last
    // marks are still in the -wal file; other is that program's connection.
    void walFixture(Connection& other);
    // A records file made by us, then changed by another program with the
    // statements changes, kept in that mode and copied into the empty
    // directory dir together with what that program leaves beside it.
    QString otherProgramsFile(const QString& dir, const QByteArray& changes, const QString& mode,
                              const QString& beside);
    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file of the directory with its bytes.
    static QMap<QString, QByteArray> listing(const QString& dir)
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            files.insert(name, bytes(dir + "/" + name));
        return files;
    }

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
    QCOMPARE(m_db->getAnswers(1, answers, 20), int(RC_DB_ROWS_SKIPPED));
    QCOMPARE(answers.keys(), QList<Database::QuestionVariant>({Database::QuestionVariant("grade1/clap", "steady")}));

    QMap<Database::QuestionVariant, Database::AnswerTotal> totals;
    QCOMPARE(m_db->getAnswerTotals(1, totals), int(RC_DB_ROWS_SKIPPED));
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

// A record of the answers' index made unreadable: the quick check at open
// does not read index records, the answer readers do.
void TestStoredData::damageMetWhileReading_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("allRecords"); // else the one in the middle of the page
    // SQLite's seeks read past some damage as if the rows were not there:
    // each reader is given a damage it reads through.
    QTest::newRow("getAnswers") << "getAnswers" << false;
    QTest::newRow("getAnswerOutcomes") << "getAnswerOutcomes" << false;
    QTest::newRow("getAnswerTotals") << "getAnswerTotals" << true;
    QTest::newRow("removeUserState") << "removeUserState" << true;
}

void TestStoredData::damageMetWhileReading()
{
    QFETCH(QString, operation);
    QFETCH(bool, allRecords);
    for (int i = 0; i < 12; ++i) {
        const Database::QuestionVariant variant(QString("grade1/a%1").arg(i % 3), "t");
        QCOMPARE(m_db->saveAnswer(1, variant, 0.5), int(RC_OK));
    }
    const QStringList layout =
        rows(m_db->getDb(), "SELECT (SELECT rootpage FROM sqlite_master WHERE name = 'answers_by_variant_outcome'), "
                            "(SELECT page_size FROM pragma_page_size)");
    QCOMPARE(layout.size(), 1);
    const int root = layout.first().section('|', 0, 0).toInt();
    const int pageSize = layout.first().section('|', 1, 1).toInt();
    m_db.reset();
    const QString file = path("records.db");
    QByteArray data = bytes(file);
    const int page = (root - 1) * pageSize;
    QCOMPARE(int(quint8(data.at(page))), 10); // the index fits its root, a leaf page
    const int cells = (quint8(data.at(page + 3)) << 8) | quint8(data.at(page + 4));
    QVERIFY(cells >= 12);
    for (int i = allRecords ? 0 : cells / 2; i < (allRecords ? cells : cells / 2 + 1); ++i) {
        const int cell = (quint8(data.at(page + 8 + 2 * i)) << 8) | quint8(data.at(page + 9 + 2 * i));
        // Each record's header size (after the one-byte payload size) runs past the record.
        data[page + cell + 1] = char(0x7f);
    }
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(data), qint64(data.size()));
    }

    AssertRecorder asserts;
    m_db.reset(new Database);
    QCOMPARE(m_db->initialize(file), int(RC_OK));
    QCOMPARE(asserts.expressions(), QStringList());
    const QByteArray opened = bytes(file);

    QMap<Database::QuestionVariant, QList<Database::Answer>> answers;
    QMap<Database::QuestionVariant, QVector<double>> outcomes;
    QMap<Database::QuestionVariant, Database::AnswerTotal> totals;
    const didevevu::UserInfo user(1, "user", "tolvexin", false);
    int rc = RC_OK;
    if (operation == "getAnswers")
        rc = m_db->getAnswers(1, answers, 20);
    else if (operation == "getAnswerOutcomes")
        rc = m_db->getAnswerOutcomes(1, outcomes, 5);
    else if (operation == "getAnswerTotals")
        rc = m_db->getAnswerTotals(1, totals);
    else
        rc = m_db->removeUserState(&user);
    QCOMPARE(rc, int(RC_DB_ERROR));
    const QString message = "The learner records file \"" + QDir::toNativeSeparators(file)
                            + "\" could not be used; it was left as it was.";
    QCOMPARE(asserts.expressionsWithMessages(), QStringList{"the learner records file is intact|" + message});
    QVERIFY(!TestSupport::LogRecorder::instance().linesContaining("ERROR").filter("is damaged").isEmpty());

    // Nothing more is written, and the user is told once.
    QCOMPARE(m_db->saveMark(1, "grade1/a0", 0.5, 1), int(RC_DB_ERROR));
    QCOMPARE(m_db->saveSetting("volume", "7"), int(RC_DB_ERROR));
    QCOMPARE(m_db->saveAnswer(1, Database::QuestionVariant("grade1/a0", "t"), 1), int(RC_DB_ERROR));
    QCOMPARE(m_db->getAnswerTotals(1, totals), int(RC_DB_ERROR));
    QCOMPARE(asserts.expressions().size(), 1);
    m_db.reset();
    QCOMPARE(bytes(file), opened);
    QVERIFY(!QFile::exists(file + "-journal"));
}

// A file cut short of a whole page is refused before anything writes to it.
void TestStoredData::truncatedFileLeftAsItWas()
{
    for (int i = 0; i < 50; ++i)
        QCOMPARE(m_db->saveMark(1, QString("grade1/m%1").arg(i), 0.5, i), int(RC_OK));
    m_db.reset();
    const QString file = path("records.db");
    const QByteArray whole = bytes(file);
    QVERIFY(whole.size() > 3 * 4096);
    QVERIFY(QFile::resize(file, whole.size() - 1000));
    const QByteArray cut = bytes(file);

    AssertRecorder asserts;
    Database db;
    QCOMPARE(db.initialize(file), int(RC_DB_OPEN_FAILED));
    QCOMPARE(bytes(file), cut);
    QVERIFY(!TestSupport::LogRecorder::instance().linesContaining("no whole number of its").isEmpty());
    QCOMPARE(asserts.expressions(), QStringList());
}

void TestStoredData::walFixture(Connection& other)
{
    for (int i = 0; i < 50; ++i)
        QCOMPARE(m_db->saveMark(1, QString("grade1/m%1").arg(i), 0.5, i), int(RC_OK));
    m_db.reset();
    const QString file = path("records.db");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(file).constData(), &raw);
    other.reset(raw);
    QCOMPARE(rc, SQLITE_OK);
    QCOMPARE(rows(raw, "PRAGMA journal_mode = WAL"), QStringList{"wal"});
    QCOMPARE(sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    for (int i = 50; i < 150; ++i) {
        const QByteArray insert = "INSERT INTO marks (user_id, path, mark, ratingDelta, timestamp) VALUES (1, 'grade1/m"
                                  + QByteArray::number(i) + "', 0.5, 1, '2026-01-01 10:00:00')";
        QCOMPARE(execRaw(raw, insert.constData()), SQLITE_OK);
    }
    QVERIFY(QFileInfo(file + "-wal").size() > 10 * 4096);
}

void TestStoredData::walFileWithPagesInTheWalOpens_data()
{
    QTest::addColumn<bool>("keepOpen");
    QTest::newRow("left by a program that ended") << false;
    QTest::newRow("another program holds it open") << true;
}

// The newest pages of a file in WAL mode are in the -wal file, not yet in the
// file itself: that is no damage.
void TestStoredData::walFileWithPagesInTheWalOpens()
{
    QFETCH(bool, keepOpen);
    Connection other(nullptr, &sqlite3_close);
    walFixture(other);
    if (QTest::currentTestFailed())
        return;
    if (!keepOpen)
        other.reset();
    const QString file = path("records.db");

    AssertRecorder asserts;
    {
        Database db;
        QCOMPARE(db.initialize(file), int(RC_OK));
        // Counted through the WAL, the file holds more pages than its size shows.
        const QStringList pages =
            rows(db.getDb(), "SELECT page_count, page_size FROM pragma_page_count, pragma_page_size");
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().section('|', 0, 0).toLongLong() * pages.first().section('|', 1, 1).toLongLong()
                > QFileInfo(file).size());
        QCOMPARE(count(db.getDb(), "marks"), 150);
        QCOMPARE(db.saveMark(1, "grade1/after", 1.0, 2), int(RC_OK));
    }
    other.reset();
    Database again;
    QCOMPARE(again.initialize(file), int(RC_OK));
    QCOMPARE(count(again.getDb(), "marks"), 151);
    QCOMPARE(asserts.expressions(), QStringList());
    QVERIFY(TestSupport::LogRecorder::instance().linesContaining("is damaged").isEmpty());
}

void TestStoredData::walFileCutShortLeftAsItWas_data()
{
    QTest::addColumn<int>("cut"); // bytes
    QTest::addColumn<QString>("logged");
    QTest::newRow("within a page") << 1000 << "no whole number of its";
    QTest::newRow("two whole pages") << 2 * 4096 << "is damaged or is not a database";
}

// A WAL-mode file cut short is refused, and neither it nor its -wal file is
// written: the WAL is not folded into a damaged file.
void TestStoredData::walFileCutShortLeftAsItWas()
{
    QFETCH(int, cut);
    QFETCH(QString, logged);
    Connection other(nullptr, &sqlite3_close);
    walFixture(other);
    if (QTest::currentTestFailed())
        return;
    other.reset();
    const QString file = path("records.db");
    const QByteArray wal = bytes(file + "-wal");
    QVERIFY(wal.size() > 10 * 4096);
    QVERIFY(QFile::resize(file, QFileInfo(file).size() - cut));
    const QByteArray shortened = bytes(file);

    AssertRecorder asserts;
    {
        Database db;
        QCOMPARE(db.initialize(file), int(RC_DB_OPEN_FAILED));
    }
    QCOMPARE(bytes(file), shortened);
    QCOMPARE(bytes(file + "-wal"), wal);
    QVERIFY(!TestSupport::LogRecorder::instance().linesContaining(logged).isEmpty());
    QCOMPARE(asserts.expressions(), QStringList());
}

void TestStoredData::walFileLeftMidCheckpoint_data()
{
    QTest::addColumn<bool>("walKept");
    QTest::newRow("its -wal file beside it") << true;
    QTest::newRow("its -wal file lost") << false;
}

// A checkpoint writes page 1, which counts the pages, before the pages after
// it. Stopped in between, it leaves a file whose header counts pages that are
// still only in the -wal file: whole as long as that file is there.
void TestStoredData::walFileLeftMidCheckpoint()
{
    QFETCH(bool, walKept);
    Connection other(nullptr, &sqlite3_close);
    walFixture(other);
    if (QTest::currentTestFailed())
        return;
    other.reset();
    const QString file = path("records.db");

    // The newest committed page 1 of the -wal file, written over the file's
    // own as the checkpoint writes it first.
    const QByteArray wal = bytes(file + "-wal");
    QVERIFY(wal.size() > 32);
    const auto word = [](const QByteArray& data, int offset) {
        return qFromBigEndian<quint32>(data.constData() + offset);
    };
    const int pageSize = int(word(wal, 8));
    QCOMPARE(pageSize, 4096);
    QByteArray pageOne;
    QByteArray committedPageOne;
    for (int frame = 32; frame + 24 + pageSize <= wal.size(); frame += 24 + pageSize) {
        // A frame of an earlier generation of the -wal file ends the log.
        if (wal.mid(frame + 8, 8) != wal.mid(16, 8))
            break;
        if (word(wal, frame) == 1)
            pageOne = wal.mid(frame + 24, pageSize);
        if (word(wal, frame + 4) != 0)
            committedPageOne = pageOne;
    }
    QCOMPARE(committedPageOne.size(), pageSize);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadWrite));
        QCOMPARE(out.write(committedPageOne), qint64(pageSize));
    }
    const QByteArray midCheckpoint = bytes(file);
    // The state the crash leaves: the header counts more pages than the file
    // holds, and vouches for the count.
    QVERIFY(qint64(word(midCheckpoint, 28)) * pageSize > midCheckpoint.size());
    QCOMPARE(word(midCheckpoint, 24), word(midCheckpoint, 92));
    QCOMPARE(midCheckpoint.size() % pageSize, 0);
    if (!walKept)
        QVERIFY(QFile::remove(file + "-wal"));

    AssertRecorder asserts;
    Database db;
    if (!walKept) {
        QCOMPARE(db.initialize(file), int(RC_DB_OPEN_FAILED));
        QCOMPARE(bytes(file), midCheckpoint);
        QVERIFY(!TestSupport::LogRecorder::instance().linesContaining("is damaged or is not a database").isEmpty());
        QCOMPARE(asserts.expressions(), QStringList());
        return;
    }
    QCOMPARE(db.initialize(file), int(RC_OK));
    QStringList marks;
    for (int i = 0; i < 150; ++i)
        marks << QString("grade1/m%1").arg(i);
    QCOMPARE(rows(db.getDb(), "SELECT path FROM marks ORDER BY id"), marks);
    QCOMPARE(rows(db.getDb(), "PRAGMA integrity_check"), QStringList{"ok"});
    QCOMPARE(db.saveMark(1, "grade1/after", 1.0, 2), int(RC_OK));
    QCOMPARE(asserts.expressions(), QStringList());
    QVERIFY(TestSupport::LogRecorder::instance().linesContaining("is damaged").isEmpty());
}

QString TestStoredData::otherProgramsFile(const QString& dir, const QByteArray& changes, const QString& mode,
                                          const QString& beside)
{
    const QString made = path("made/records.db");
    QDir(path("made")).removeRecursively();
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(path("made")) || !QDir().mkpath(dir))
        return QString();
    {
        Database ours;
        if (ours.initialize(made) != RC_OK)
            return QString();
    }
    Connection other(nullptr, &sqlite3_close);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(made).constData(), &raw);
    other.reset(raw);
    if (rc != SQLITE_OK || (!changes.isEmpty() && execRaw(raw, changes.constData()) != SQLITE_OK))
        return QString();
    if (mode == "wal" && rows(raw, "PRAGMA journal_mode = WAL") != QStringList{"wal"})
        return QString();
    if (beside == "-wal and -shm")
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Rows enough for many pages, in the -wal file while it is there.
    if (execRaw(raw, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                     "INSERT INTO marks (user_id, path, mark, timestamp) "
                     "SELECT 1, printf('grade1/m%03d', i), 0.5, '2026-01-01 10:00:00' FROM n")
        != SQLITE_OK)
        return QString();
    QStringList suffixes{""};
    if (beside == "live -wal") {
        suffixes << "-wal";
    } else if (beside == "hot journal") {
        // Pages of the change written into the file before its end: the
        // program stopped there.
        if (execRaw(raw, "PRAGMA cache_size = 2") != SQLITE_OK || execRaw(raw, "BEGIN") != SQLITE_OK
            || execRaw(raw, "UPDATE marks SET path = path || '/changed'") != SQLITE_OK)
            return QString();
        suffixes << "-journal";
    } else {
        other.reset();
        if (beside == "-wal and -shm")
            suffixes << "-wal" << "-shm";
    }
    for (const QString& suffix : suffixes) {
        if (!QFile::copy(made + suffix, dir + "/records.db" + suffix))
            return QString();
    }
    return dir + "/records.db";
}

void TestStoredData::refusedFileLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("changes"); // by another program
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("beside"); // what that program leaves beside the file
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("logged");
    const QByteArray foreign("DROP TABLE marks; CREATE TABLE marks (id INTEGER PRIMARY KEY, user_id INTEGER, "
                             "path TEXT, mark DOUBLE, timestamp DATETIME)");
    // Its columns are ours, but a view cannot be indexed.
    const QByteArray view("DROP TABLE answers; CREATE TABLE old_answers (id INTEGER PRIMARY KEY, user_id, "
                          "variant, timestamp, correctness); CREATE VIEW answers AS SELECT * FROM old_answers");
    const int refused = RC_DB_OPEN_FAILED;
    const int schemaFailed = RC_DB_ERROR;
    QTest::newRow("text encoding forged") << QByteArray() << "rollback"
                                          << "" << "text encoding" << refused << "names no text encoding";
    QTest::newRow("a view for a table") << view << "rollback"
                                        << "" << "" << schemaFailed << "views may not be indexed";
    QTest::newRow("foreign table, hot journal") << foreign << "rollback"
                                                << "hot journal" << "" << refused << "is not ours";
    QTest::newRow("forged into WAL mode, cut") << QByteArray() << "rollback"
                                               << "" << "wal mode, cut within a page" << refused
                                               << "is damaged or is not a database";
    QTest::newRow("WAL, cut within a page") << QByteArray() << "wal"
                                            << "" << "cut within a page" << refused
                                            << "is damaged or is not a database";
    QTest::newRow("WAL, page size forged") << QByteArray() << "wal"
                                           << "" << "page size" << refused << "is damaged or is not a database";
    QTest::newRow("WAL, text encoding forged") << QByteArray() << "wal"
                                               << "" << "text encoding" << refused << "names no text encoding";
    QTest::newRow("WAL, foreign table") << foreign << "wal"
                                        << "" << "" << refused << "is not ours";
    QTest::newRow("WAL, a view for a table") << view << "wal"
                                             << "" << "" << schemaFailed << "views may not be indexed";
    QTest::newRow("WAL, cut, live -wal copied with it") << QByteArray() << "wal"
                                                        << "live -wal" << "cut by two pages" << refused
                                                        << "is damaged or is not a database";
    QTest::newRow("WAL, cut, -wal and -shm left") << QByteArray() << "wal"
                                                  << "-wal and -shm" << "cut by two pages" << refused
                                                  << "is damaged or is not a database";
}

// A refused file keeps every byte, its directory gains no file, and the
// files that were beside it keep theirs.
void TestStoredData::refusedFileLeftAsItWas()
{
    QFETCH(QByteArray, changes);
    QFETCH(QString, mode);
    QFETCH(QString, beside);
    QFETCH(QString, damage);
    QFETCH(int, rc);
    QFETCH(QString, logged);
    m_db.reset();
    const QString dir = path("refused");
    const QString file = otherProgramsFile(dir, changes, mode, beside);
    QVERIFY(!file.isEmpty());
    QByteArray data = bytes(file);
    QCOMPARE(data.left(16), QByteArray("SQLite format 3", 16));
    QCOMPARE(int(data.at(19)), mode == "wal" ? 2 : 1);
    if (damage.startsWith("wal mode"))
        data[18] = data[19] = 2;
    if (damage.endsWith("cut within a page"))
        data.chop(1000);
    if (damage == "cut by two pages")
        data.chop(2 * 4096);
    if (damage == "page size")
        qToBigEndian<quint16>(1024, data.data() + 16);
    // SQLite reads it as UTF-8 until it reads the schema a second time.
    if (damage == "text encoding")
        qToBigEndian<quint32>(4, data.data() + 56);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(data), qint64(data.size()));
    }
    const QMap<QString, QByteArray> before = listing(dir);

    AssertRecorder asserts;
    int answered = RC_OK;
    bool closed = false;
    {
        Database db;
        answered = db.initialize(file);
        closed = !db.getDb();
    }
    const QMap<QString, QByteArray> after = listing(dir);
    QCOMPARE(after.keys(), before.keys());
    // The change counter, which a commit of nothing still counts up.
    QCOMPARE(qFromBigEndian<quint32>(after.value("records.db").constData() + 24),
             qFromBigEndian<quint32>(data.constData() + 24));
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(answered, rc);
    QVERIFY(closed);
    const QStringList errors = TestSupport::LogRecorder::instance().linesContaining("ERROR");
    QVERIFY2(!errors.filter(logged).isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(asserts.expressions(), QStringList());
}

// The journal of a program stopped halfway through a change is undone: the
// file opens as it was before the change.
void TestStoredData::hotJournalUndoneOnAGoodFile()
{
    m_db.reset();
    const QString file = otherProgramsFile(path("good"), QByteArray(), "rollback", "hot journal");
    QVERIFY(!file.isEmpty());
    QVERIFY(QFileInfo(file + "-journal").size() > 4096);

    AssertRecorder asserts;
    Database db;
    QCOMPARE(db.initialize(file), int(RC_OK));
    QCOMPARE(rows(db.getDb(), "SELECT count(*), min(path), max(path) FROM marks"),
             QStringList{"400|grade1/m001|grade1/m400"});
    QCOMPARE(rows(db.getDb(), "PRAGMA integrity_check"), QStringList{"ok"});
    QVERIFY(!QFile::exists(file + "-journal"));
    QCOMPARE(db.saveMark(1, "grade1/after", 1.0, 2), int(RC_OK));
    QCOMPARE(asserts.expressions(), QStringList());
}

QTEST_GUILESS_MAIN(TestStoredData)
#include "tst_storeddata.moc"
