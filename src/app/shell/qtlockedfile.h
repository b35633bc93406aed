#ifndef QTLOCKEDFILE_H
#define QTLOCKEDFILE_H

#include <QFile>

// A file with an advisory whole-file record lock (fcntl). The lock belongs
// to the process: a second lock attempt in the same process succeeds.
class QtLockedFile : public QFile
{
public:
    enum LockMode {
        NoLock = 0,
        ReadLock = 1,
        WriteLock = 2
    };

    QtLockedFile();
    explicit QtLockedFile(const QString& name);
    ~QtLockedFile() override;

    // Refuses truncation. Never follows a symbolic link, and opens only a
    // regular file owned by this user: a file another user placed in a
    // shared directory must not decide whether we run.
    bool open(OpenMode mode) override;

    bool lock(LockMode mode, bool block = true);
    bool unlock();
    bool isLocked() const { return m_lockMode != NoLock; }
    LockMode lockMode() const { return m_lockMode; }

private:
    LockMode m_lockMode = NoLock;
};

#endif // QTLOCKEDFILE_H
