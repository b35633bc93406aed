// The deletion of sent journal entries on the remover's own thread and
// connection: what it deletes, what it must leave, and how it fails.

#include "frameworktesthelpers.h"
#include "journalremover.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using didevevu::Database;
using didevevu::JournalRemover;

// Checks JournalRemover, which is opened on the path of the fixture's database file and deletes
// journal entries queued with remove(user, id, json) away from the calling thread. Each test fills
// user 1's journal through saveMark, queues removals, waits until isIdle and reads the survivors
// back through the fixture's own Database connection. init gives every test a new temporary
// database with journaling on. cleanup closes the database first, so assertions raised while
// closing are also checked.
class TestJournalRemover : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deletesTheQueuedEntriesOnly();
    void reusedIdKeepsTheNewEntry();
    void failureIsReportedAndKeepsTheEntries();
    void destructionDeletesWhatIsQueued();

private:
    QList<Database::JournalEntry> journal() const
    {
        QList<Database::JournalEntry> entries;
        m_db->getJournalEntries(1, entries);
        return entries;
    }
    static QStringList ids(const QList<Database::JournalEntry>& entries)
    {
        QStringList list;
        for (const Database::JournalEntry& entry : entries)
            list << QString::number(entry.id);
        return list;
    }
    void writeMarks(const QString& prefix, int count)
    {
        // Each save writes one journal entry. The index goes into both the path and the rating
        // delta, so no two entries share their json text.
        for (int i = 0; i < count; ++i)
            QCOMPARE(m_db->saveMark(1, prefix + QString::number(i), 0.5, i), int(RC_OK));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestJournalRemover::init()
{
    m_asserts.reset(new AssertRecorder);
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_db.reset(new Database);
    QCOMPARE(m_db->initialize(m_dir->filePath("records.db")), int(RC_OK));
    // Without journaling the saves write no journal rows, and every test would start from an empty
    // journal.
    m_db->m_journaling = true;
}

void TestJournalRemover::cleanup()
{
    m_db.reset();
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestJournalRemover::deletesTheQueuedEntriesOnly()
{
    writeMarks("g/m", 5);
    const QList<Database::JournalEntry> entries = journal();
    QCOMPARE(entries.size(), 5);
    JournalRemover remover(m_db->path());
    // Entries 0, 1 and 3 are queued for user 1. Entry 2 is never queued and must survive.
    for (int i : {0, 1, 3})
        remover.remove(1, entries.at(i).id, entries.at(i).json);
    // Another user's entry of the same id and text is not the user's.
    remover.remove(2, entries.at(4).id, entries.at(4).json);
    // isIdle turns true once the queue has been worked off. The timeout bounds the wait on the
    // remover's thread.
    QTRY_VERIFY_WITH_TIMEOUT(remover.isIdle(), 30000);
    QVERIFY(!remover.takeFailure());
    QCOMPARE(ids(journal()), (QStringList{QString::number(entries.at(2).id), QString::number(entries.at(4).id)}));
}

// The journal emptied (a reset of the student's progress) gives the ids of
// the erased entries to the next ones.
void TestJournalRemover::reusedIdKeepsTheNewEntry()
{
    writeMarks("g/old", 3);
    const QList<Database::JournalEntry> erased = journal();
    // Emptying the table lets the next three saves take the same ids again, as the comparison
    // below confirms.
    QCOMPARE(execRaw(m_db->getDb(), "DELETE FROM journal"), SQLITE_OK);
    writeMarks("g/new", 3);
    const QList<Database::JournalEntry> written = journal();
    QCOMPARE(ids(written), ids(erased));

    JournalRemover remover(m_db->path());
    // Every id queued now names a new entry, but with the old json text, so nothing may be
    // deleted.
    for (const Database::JournalEntry& entry : erased)
        remover.remove(1, entry.id, entry.json);
    QTRY_VERIFY_WITH_TIMEOUT(remover.isIdle(), 30000);
    QVERIFY(!remover.takeFailure());
    QCOMPARE(journal().size(), 3);
    QVERIFY(journal().first().json.contains("g/new0"));
}

void TestJournalRemover::failureIsReportedAndKeepsTheEntries()
{
    writeMarks("g/m", 2);
    const QList<Database::JournalEntry> entries = journal();
    // The trigger aborts every delete, so each queued removal fails.
    QCOMPARE(execRaw(m_db->getDb(), "CREATE TRIGGER keep_journal BEFORE DELETE ON journal "
                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END"),
             SQLITE_OK);
    JournalRemover remover(m_db->path());
    for (const Database::JournalEntry& entry : entries)
        remover.remove(1, entry.id, entry.json);
    QTRY_VERIFY_WITH_TIMEOUT(remover.isIdle(), 30000);
    // hasFailed only reports. takeFailure reports once and clears, hence true then false.
    QVERIFY(remover.hasFailed());
    QVERIFY(remover.takeFailure());
    QVERIFY(!remover.takeFailure());
    QCOMPARE(ids(journal()), ids(entries));

    QCOMPARE(execRaw(m_db->getDb(), "DROP TRIGGER keep_journal"), SQLITE_OK);
    // The same remover works again once deletes succeed, so a failure does not stop it.
    for (const Database::JournalEntry& entry : entries)
        remover.remove(1, entry.id, entry.json);
    QTRY_VERIFY_WITH_TIMEOUT(remover.isIdle(), 30000);
    QVERIFY(!remover.takeFailure());
    QVERIFY(journal().isEmpty());
}

void TestJournalRemover::destructionDeletesWhatIsQueued()
{
    writeMarks("g/m", 200);
    const QList<Database::JournalEntry> entries = journal();
    {
        JournalRemover remover(m_db->path());
        // All 200 removals are queued and the remover leaves scope without a wait for isIdle. Its
        // destructor must finish every queued deletion before the check below.
        for (const Database::JournalEntry& entry : entries)
            remover.remove(1, entry.id, entry.json);
    }
    QVERIFY(journal().isEmpty());
}

QTEST_GUILESS_MAIN(TestJournalRemover)
#include "tst_journalremover.moc"
