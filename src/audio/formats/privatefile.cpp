#include "privatefile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* openPrivateFile(const QString& path)
{
    // Non-blocking, so that a planted FIFO fails instead of waiting for a
    // reader; truncated only once it is known to be a plain file of its own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    struct stat info;
    FILE* file = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && ::ftruncate(fd, 0) == 0
        && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::fcntl(fd, F_SETFL, 0) == 0)
        file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
}
