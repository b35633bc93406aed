// The Unix side of QtLockedFile: fcntl record locks and a safe open.
#include "qtlockedfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool QtLockedFile::open(OpenMode mode)
{
    // Truncation is refused before anything touches the file system.
    if (mode & QIODevice::Truncate) {
        qWarning("QtLockedFile::open(): Truncate mode not allowed.");
        return false;
    }
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_CLOEXEC
    // keeps the descriptor out of child processes.
    int flags = O_NOFOLLOW | O_CLOEXEC;
    // Only the writable modes add O_CREAT, so a read-only open of a missing file fails.
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags |= O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly)
        flags |= O_WRONLY | O_CREAT;
    else
        flags |= O_RDONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;

    const QByteArray path = QFile::encodeName(fileName());
    // A file created here gets mode 0600, readable and writable by its owner alone.
    const int fd = ::open(path.constData(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        qWarning("QtLockedFile::open(): %s: %s", path.constData(), strerror(errno));
        return false;
    }
    struct stat info;
    // Checked on the open descriptor rather than on the path, so the checks apply to the very file
    // that was opened; any failure closes it and returns false.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        qWarning("QtLockedFile::open(): %s is not a regular file owned by this user", path.constData());
        ::close(fd);
        return false;
    }
    // With AutoCloseHandle the QFile takes over the descriptor and closes it later; only a failed
    // hand-over closes it here.
    if (!QFile::open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool QtLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        qWarning("QtLockedFile::lock(): file is not opened");
        return false;
    }
    if (mode == NoLock)
        return unlock();
    // Asking for the mode already held returns true without calling fcntl.
    if (mode == m_lockMode)
        return true;
    // A change of mode drops the current lock first, so for that moment no lock is held.
    if (m_lockMode != NoLock)
        unlock();

    struct flock fl;
    std::memset(&fl, 0, sizeof(fl));
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Start 0 with length 0 from SEEK_SET covers the whole file, however far it grows.
    fl.l_len = 0;
    fl.l_type = (mode == ReadLock) ? F_RDLCK : F_WRLCK;
    const int command = block ? F_SETLKW : F_SETLK;
    if (::fcntl(handle(), command, &fl) == -1) {
        // EAGAIN and EACCES are the busy answers of a non-blocking attempt and EINTR an
        // interrupted wait; these fail quietly, and other errors are logged. m_lockMode changes
        // only on success.
        if (errno != EINTR && errno != EAGAIN && errno != EACCES)
            qWarning("QtLockedFile::lock(): fcntl: %s", strerror(errno));
        return false;
    }
    m_lockMode = mode;
    return true;
}

bool QtLockedFile::unlock()
{
    if (!isOpen()) {
        qWarning("QtLockedFile::unlock(): file is not opened");
        return false;
    }
    // Nothing is held, so there is nothing to release.
    if (!isLocked())
        return true;

    struct flock fl;
    std::memset(&fl, 0, sizeof(fl));
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_type = F_UNLCK;
    if (::fcntl(handle(), F_SETLKW, &fl) == -1) {
        qWarning("QtLockedFile::lock(): fcntl: %s", strerror(errno));
        return false;
    }
    m_lockMode = NoLock;
    return true;
}
