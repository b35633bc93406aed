#ifndef ASSERTRECORDER_H
#define ASSERTRECORDER_H

#include "debugging.h"

#include <mutex>

#include <QStringList>

namespace TestSupport {

// Records failed assertions while it lives, instead of opening the fatal-error
// dialog; the previous handler is back when it goes. Assertions may fail on
// any thread (audio callback, analysis).
class AssertRecorder
{
public:
    AssertRecorder()
    {
        m_previous = Debugging::setAssertHandler([this](const char* expression, const char*, int, const char* message) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_expressions << QString::fromUtf8(expression);
            m_messages << QString::fromUtf8(message ? message : "");
        });
    }
    ~AssertRecorder() { Debugging::setAssertHandler(m_previous); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    QStringList expressions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_expressions;
    }

    // Each as "expression|message".
    QStringList expressionsWithMessages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList result;
        for (int i = 0; i < m_expressions.size(); ++i)
            result << m_expressions.at(i) + QLatin1Char('|') + m_messages.at(i);
        return result;
    }

    // The expressions so far; the record starts again empty.
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QStringList taken = m_expressions;
        m_expressions.clear();
        m_messages.clear();
        return taken;
    }

    void clear() { take(); }

private:
    mutable std::mutex m_mutex;
    QStringList m_expressions;
    QStringList m_messages;
    Debugging::AssertHandler m_previous;
};

} // namespace TestSupport

#endif // ASSERTRECORDER_H
