#ifndef QSLOG_H
#define QSLOG_H

#include "debugging.h"

#include <QDebug>
#include <QList>
#include <mutex>
#include <QString>

namespace QsLogging {

extern const char TraceString[];
extern const char DebugString[];
extern const char InfoString[];
extern const char WarnString[];
extern const char ErrorString[];
extern const char FatalString[];

class Destination;

// Process-wide logger; created on first use and never destroyed, so threads
// that still log while the process exits find it intact.
class Logger
{
public:
    static Logger& instance();

    void addDestination(Destination* destination);
    void setLoggingLevel(Level level) { m_level = level; }
    Level loggingLevel() const { return m_level; }

    // Called with the write mutex held.
    void write(const QString& line);

    // One log record; its destructor writes the line.
    class Helper
    {
    public:
        explicit Helper(Level level);
        ~Helper();
        QDebug& stream() { return m_stream; }

    private:
        Level m_level;
        QString m_buffer;
        QDebug m_stream;
    };

private:
    Logger() = default;
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    friend class Helper;
    // A standard mutex rather than QMutex: the thread sanitizer sees it, so
    // lines written from several threads are checked as they really are.
    std::mutex m_writeMutex;
    Level m_level = InfoLevel;
    QList<Destination*> m_destinations;
};

// The upper-case name of a level; null for a level outside 0 to 5.
const char* levelName(int level);

} // namespace QsLogging

#endif // QSLOG_H
