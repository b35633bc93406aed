#ifndef JOURNALREMOVER_H
#define JOURNALREMOVER_H

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct sqlite3;

namespace didevevu {

// Deletes journal entries that were sent, on a thread and a connection of
// its own: each deletion waits for the disk, and the main thread must not.
// Entries queued while one deletion is written are deleted together.
// An entry is deleted only while it holds the same id and text as when it
// was read, so an id the journal has given again (after it was emptied)
// never takes a new entry with it.
class JournalRemover
{
public:
    // path: the records file, already checked and open on the main connection.
    explicit JournalRemover(const QString& path);
    // Deletes what is queued, then stops.
    ~JournalRemover();
    JournalRemover(const JournalRemover&) = delete;
    JournalRemover& operator=(const JournalRemover&) = delete;

    QString path() const { return m_path; }

    void remove(int user, int id, const QString& json);
    // Forgets what is queued and not yet being written (the file was found
    // damaged: nothing more may be written to it).
    void dropQueued();
    // Nothing queued and nothing being written.
    bool isIdle() const;
    // A deletion failed since the last takeFailure(); the entries it held
    // stay in the journal.
    bool hasFailed() const;
    // The same, and clears the failure.
    bool takeFailure();

private:
    struct Entry
    {
        int user;
        int id;
        QByteArray json;
    };

    void run();
    bool open();
    bool deleteEntries(const std::deque<Entry>& entries);

    const QString m_path;
    sqlite3* mp_db = nullptr; // the thread's own
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    bool m_writing = false;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace didevevu

#endif // JOURNALREMOVER_H
