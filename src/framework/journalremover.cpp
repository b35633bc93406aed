/*
 * Queues sent journal entries from the caller's thread and deletes them on a worker thread that
 * opens its own SQLite connection when first needed. remove() appends under the mutex and wakes
 * the worker. run() swaps the whole queue out, marks a batch as being written and deletes it in
 * one immediate transaction with the lock released, so callers never wait on the disk. A failed
 * batch raises a flag read by hasFailed() and takeFailure(), and isIdle() reports an empty queue
 * with no batch in flight.
 */
#include "journalremover.h"

#include "debugging.h"

#include <QFile>

#include <sqlite3.h>

namespace didevevu {

namespace {

const char* const kModule = "fmwk-db";
const int kBusyTimeoutMs = 5000;

} // namespace

JournalRemover::JournalRemover(const QString& path)
    : m_path(path)
    , m_thread(&JournalRemover::run, this)
{
}

JournalRemover::~JournalRemover()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_close(mp_db);
}

void JournalRemover::remove(int user, int id, const QString& json)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Entry{user, id, json.toUtf8()});
    }
    m_wake.notify_one();
}

void JournalRemover::dropQueued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

bool JournalRemover::isIdle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.empty() && !m_writing;
}

bool JournalRemover::hasFailed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

bool JournalRemover::takeFailure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool failed = m_failed;
    m_failed = false;
    return failed;
}

void JournalRemover::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::deque<Entry> entries;
        entries.swap(m_queue);
        // Set before unlocking, so isIdle() never sees an empty queue while the swapped-out batch
        // is still being written.
        m_writing = true;
        lock.unlock();
        const bool deleted = deleteEntries(entries);
        lock.lock();
        m_writing = false;
        // The failed batch is not requeued; its entries simply stay in the journal until sent and
        // removed again.
        if (!deleted)
            m_failed = true;
    }
}

bool JournalRemover::open()
{
    if (mp_db)
        return true;
    // The file was checked when the main connection opened it; this one
    // never creates it.
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &mp_db, SQLITE_OPEN_READWRITE, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed and
    // cleared, and the next batch tries to open again.
    if (rc != SQLITE_OK) {
        DLOG(ErrorLevel, kModule, "cannot open the database %s to remove sent journal entries: %s",
             QFile::encodeName(m_path).constData(), mp_db ? sqlite3_errmsg(mp_db) : sqlite3_errstr(rc));
        sqlite3_close(mp_db);
        mp_db = nullptr;
        return false;
    }
    // Waits up to five seconds for a lock held by the main connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(mp_db, kBusyTimeoutMs);
    return true;
}

bool JournalRemover::deleteEntries(const std::deque<Entry>& entries)
{
    if (!open())
        return false;
    const char* const sql = "DELETE FROM journal WHERE user_id=?1 AND id=?2 AND json=?3";
    sqlite3_stmt* statement = nullptr;
    // BEGIN IMMEDIATE takes the write lock up front, so the batch deletes either every entry or
    // none of them.
    int rc = sqlite3_exec(mp_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(mp_db, sql, -1, &statement, nullptr);
    for (auto it = entries.cbegin(); rc == SQLITE_OK && it != entries.cend(); ++it) {
        sqlite3_bind_int(statement, 1, it->user);
        sqlite3_bind_int(statement, 2, it->id);
        // The bytes stay alive in the deque until the statement is stepped and reset, so
        // SQLITE_STATIC lets SQLite use them without copying.
        sqlite3_bind_text(statement, 3, it->json.constData(), it->json.size(), SQLITE_STATIC);
        rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            rc = sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(mp_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        DLOG(DebugLevel, kModule, "removed %d sent journal entries", int(entries.size()));
        return true;
    }
    DLOG(ErrorLevel, kModule, "could not remove %d sent journal entries: %s", int(entries.size()),
         sqlite3_errmsg(mp_db));
    // A failed step or commit can leave the transaction open, shown by autocommit being off; the
    // rollback ends it and releases the write lock.
    if (!sqlite3_get_autocommit(mp_db))
        sqlite3_exec(mp_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

} // namespace didevevu
