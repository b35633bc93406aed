#ifndef SCORETESTSUPPORT_H
#define SCORETESTSUPPORT_H

// Fixtures shared by the score tests: the engine started once, failed
// assertions and log lines recorded instead of shown.

#include "debugging.h"
#include "qguidopainter.h"
#include "qslog.h"
#include "qslogdest.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace ScoreTest {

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

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    QStringList linesContaining(const QString& text) const
    {
        return lines().filter(text);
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

// Records failed assertions for the lifetime of the object.
class AssertRecorder
{
public:
    AssertRecorder()
    {
        m_previous = Debugging::setAssertHandler(
            [this](const char* expression, const char*, int, const char*) { m_expressions << expression; });
    }
    ~AssertRecorder() { Debugging::setAssertHandler(m_previous); }

    QStringList expressions() const { return m_expressions; }

private:
    QStringList m_expressions;
    Debugging::AssertHandler m_previous;
};

inline void startEngine(QsLogging::Level level = QsLogging::WarnLevel)
{
    Debugging::setLoggingLevel(level);
    LogRecorder::instance();
    QGuidoPainter::startGuidoEngine();
}

} // namespace ScoreTest

#endif // SCORETESTSUPPORT_H
