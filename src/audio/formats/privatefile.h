#ifndef PRIVATEFILE_H
#define PRIVATEFILE_H

#include <QString>

#include <cstdio>

// Opens a file of a fixed name in a shared directory (such as /tmp) for
// writing from its start: created with mode 0600 (an existing one is set to
// it), never through a symbolic link, and only when it is a regular file with
// no other name. Null when it cannot be opened so.
FILE* openPrivateFile(const QString& path);

#endif // PRIVATEFILE_H
