#include "qslog.h"

#include "qslogdest.h"

#include <QTime>

#include <exception>

namespace QsLogging {

const char TraceString[] = "TRACE";
const char DebugString[] = "DEBUG";
const char InfoString[] = "INFO";
const char WarnString[] = "WARN";
const char ErrorString[] = "ERROR";
const char FatalString[] = "FATAL";

const char* levelName(int level)
{
    switch (level) {
    case TraceLevel: return TraceString;
    case DebugLevel: return DebugString;
    case InfoLevel: return InfoString;
    case WarnLevel: return WarnString;
    case ErrorLevel: return ErrorString;
    case FatalLevel: return FatalString;
    default: return nullptr;
    }
}

Logger& Logger::instance()
{
    static Logger* logger = new Logger;
    return *logger;
}

Logger::~Logger()
{
    DASSERT(false, nullptr);
}

void Logger::addDestination(Destination* destination)
{
    if (!destination) {
        DASSERT(destination, nullptr);
        return;
    }
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_destinations.append(destination);
}

void Logger::write(const QString& line)
{
    // Null destinations are refused by addDestination, so none can be met
    // here, where an assertion would wait on the mutex we hold.
    for (Destination* destination : qAsConst(m_destinations))
        destination->write(line);
}

Logger::Helper::Helper(Level level)
    : m_level(level)
    , m_stream(&m_buffer)
{
    m_stream.noquote();
}

Logger::Helper::~Helper()
{
    try {
        const char* name = levelName(m_level);
        if (!name) {
            DASSERT(!"bad log level", nullptr);
            name = InfoString;
        }
        const QString line = QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromLatin1(name), 5)
                                 .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), m_buffer);
        Logger& logger = Logger::instance();
        std::lock_guard<std::mutex> lock(logger.m_writeMutex);
        logger.write(line);
    } catch (const std::exception&) {
        // Throwing on from a destructor would end the process; the assertion
        // reports it and the record is lost.
        DASSERT(!"exception in logger helper destructor", nullptr);
    }
}

} // namespace QsLogging
