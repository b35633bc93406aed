#ifndef DEBUGGING_H
#define DEBUGGING_H

#include <QString>
#include <QtGlobal>
#include <functional>

namespace QsLogging {

enum Level {
    TraceLevel = 0,
    DebugLevel,
    InfoLevel,
    WarnLevel,
    ErrorLevel,
    FatalLevel
};

} // namespace QsLogging

// Qt message handler: routes Qt messages into the log under "qtlog".
void customQtMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Static logging and assertion facade; no instance is ever made.
class Debugging
{
public:
    static void initialize();
    static void setLoggingLevel(QsLogging::Level level);
    static void setLoggingLevelByName(const QString& name);
    static void enableConsoleLogging();
    static void enableFileLogging(const QString& path);
    static void addExclusionModule(const char* module, QsLogging::Level level);
    static void addExclusionSubstring(const char* text);

    // format may be null only at trace level: the line is then "<function> entered...".
    static void doLog(QsLogging::Level level, const char* module, const char* function,
                      const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 6, 7)))
#endif
        ;

    // The caller tests the condition and calls this only when it failed.
    static void doAssert(const char* expression, const char* file, int line, const char* message);

    // Replaces what doAssert does after the fatal line is written (tests record
    // the assertion instead of showing the dialog). An empty handler restores
    // the dialog. Returns the previous handler.
    using AssertHandler = std::function<void(const char* expression, const char* file, int line,
                                             const char* message)>;
    static AssertHandler setAssertHandler(AssertHandler handler);

private:
    Debugging() = delete;
};

// Module-tagged logging with the calling function's name.
#define DLOG(level, module, ...) \
    Debugging::doLog(QsLogging::level, module, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define DLOG_ENTERED(module) \
    Debugging::doLog(QsLogging::TraceLevel, module, __func__, __FILE__, __LINE__, nullptr)
#define DASSERT(condition, message)                                          \
    do {                                                                     \
        if (!(condition))                                                    \
            Debugging::doAssert(#condition, __FILE__, __LINE__, message);    \
    } while (0)

#endif // DEBUGGING_H
