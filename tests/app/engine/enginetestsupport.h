#ifndef ENGINETESTSUPPORT_H
#define ENGINETESTSUPPORT_H

// Fixtures of the question engine's tests: log lines and failed assertions
// recorded instead of shown.

#include "debugging.h"
#include "qslog.h"
#include "qslogdest.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace EngineTest {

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
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    }

    QStringList linesContaining(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.filter(text);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

class AssertRecorder
{
public:
    AssertRecorder()
    {
        m_previous = Debugging::setAssertHandler([this](const char* expression, const char*, int, const char*) {
            QMutexLocker lock(&m_mutex);
            m_expressions << QString::fromUtf8(expression);
        });
    }
    ~AssertRecorder() { Debugging::setAssertHandler(m_previous); }

    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        const QStringList taken = m_expressions;
        m_expressions.clear();
        return taken;
    }

private:
    QMutex m_mutex;
    QStringList m_expressions;
    Debugging::AssertHandler m_previous;
};

inline void startLogging(QsLogging::Level level = QsLogging::DebugLevel)
{
    Debugging::setLoggingLevel(level);
    LogRecorder::instance();
}

} // namespace EngineTest

#endif // ENGINETESTSUPPORT_H
