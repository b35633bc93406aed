#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include "debugging.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// The process's log file, in a temporary folder, read back by tests piece by
// piece.
class LogCapture
{
public:
    explicit LogCapture(QsLogging::Level level = QsLogging::TraceLevel)
    {
        m_path = m_dir.filePath(QStringLiteral("test.log"));
        Debugging::enableFileLogging(m_path);
        Debugging::setLoggingLevel(level);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool isValid() const { return m_dir.isValid(); }

    // What was logged since the previous call.
    QString take()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(m_offset);
        const QByteArray data = file.readAll();
        m_offset += data.size();
        return QString::fromUtf8(data);
    }

    // The same, as its non-empty lines.
    QStringList takeLines()
    {
        QStringList lines = take().split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    qint64 m_offset = 0;
};

} // namespace TestSupport

#endif // LOGCAPTURE_H
