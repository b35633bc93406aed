/*
 * Constructs QtLockedFile; destruction drops a lock still held while the file is open.
 */
#include "qtlockedfile.h"

QtLockedFile::QtLockedFile() = default;

QtLockedFile::QtLockedFile(const QString& name)
    : QFile(name)
{
}

QtLockedFile::~QtLockedFile()
{
    if (isOpen())
        unlock();
}
