#ifndef LOGRECORDER_H
#define LOGRECORDER_H

#include "qslog.h"
#include "qslogdest.h"

#include <mutex>

#include <QStringList>

namespace TestSupport {

// Every log line of the process from its first use on, kept in memory. The
// logger owns it and may write from any thread.
class LogRecorder : public QsLogging::Destination
{
public:
    static LogRecorder& instance()
    {
        static LogRecorder* recorder = [] {
            auto* created = new LogRecorder;
            QsLogging::Logger::instance().addDestination(created);
            return created;
        }();
        return *recorder;
    }

    void write(const QString& line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines << line;
    }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    QStringList linesContaining(const QString& text) const { return lines().filter(text); }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace TestSupport

#endif // LOGRECORDER_H
