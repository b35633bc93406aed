/*
 * Destinations each take a finished log line: the file one writes it to a file emptied when the
 * destination was made, the debug-output one to standard error. The factory returns new objects.
 */
#include "qslogdest.h"

#include <cstdio>

namespace QsLogging {

FileDestination::FileDestination(const QString& path)
    : m_file(path)
{
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        m_stream.setDevice(&m_file);
    } else {
        fprintf(stderr, "log: cannot open log file %s (%s); file logging is off\n",
                path.toLocal8Bit().constData(), m_file.errorString().toLocal8Bit().constData());
        fflush(stderr);
    }
}

void FileDestination::write(const QString& line)
{
    if (!m_file.isOpen())
        return;
    m_stream << line << '\n';
    // Both flushes are needed: the text stream's buffer goes into the QFile, then the QFile's
    // buffer into the file, so each line reaches it at once.
    m_stream.flush();
    m_file.flush();
}

void DebugOutputDestination::write(const QString& line)
{
    QsDebugOutput::output(line);
}

Destination* DestinationFactory::MakeFileDestination(const QString& path)
{
    return new FileDestination(path);
}

Destination* DestinationFactory::MakeDebugOutputDestination()
{
    return new DebugOutputDestination;
}

} // namespace QsLogging

void QsDebugOutput::output(const QString& line)
{
    fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    fflush(stderr);
}
