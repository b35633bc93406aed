/*
 * Sends the program's log calls and Qt's own messages to QsLog after filtering by level, by a
 * module-and-level key, and by substrings. It also handles failed assertions. doLog() and
 * customQtMessageOutput() format one line into a stack buffer with the module name padded to ten
 * columns, and writeRecord() trims that line and emits it. The exclusion lists and the assert
 * handler live on the heap behind function-local statics and are filled by the add and set calls.
 * doAssert() logs at fatal level, then hands off to a handler if one is set; without one it exits
 * or shows a dialog, depending on whether a GUI application exists and which thread failed.
 */
#include "debugging.h"

#include "modalbox.h"
#include "qslog.h"
#include "qslogdest.h"

#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStringList>
#include <QThread>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Set during start-up only and read without a lock. Never destroyed, so
// threads that log while the process exits still find them.
QStringList& exclusionModules()
{
    static QStringList* list = new QStringList;
    return *list;
}

QStringList& exclusionSubstrings()
{
    static QStringList* list = new QStringList;
    return *list;
}

Debugging::AssertHandler& assertHandler()
{
    static Debugging::AssertHandler* handler = new Debugging::AssertHandler;
    return *handler;
}

QString exclusionKey(const char* module, int level)
{
    // The key is the module, a colon and the level as a single character code, so "audio-in" at
    // level 2 becomes "audio-in:" followed by QChar(2). A null module counts as an empty name.
    // Exclusions match exactly, so excluding one level leaves the other levels of that module
    // logged.
    return QString::fromLatin1(module ? module : "") + QLatin1Char(':') + QChar(level);
}

bool filtered(QsLogging::Level level, const char* module, const char* text)
{
    // The logger's own threshold is checked first, since it is the cheapest test.
    if (level < QsLogging::Logger::instance().loggingLevel())
        return true;
    const QStringList& modules = exclusionModules();
    if (!modules.isEmpty() && modules.contains(exclusionKey(module, level)))
        return true;
    const QStringList& substrings = exclusionSubstrings();
    // In doLog() the substrings are tested against the format string, not the expanded text, so
    // argument values never cause a line to be excluded.
    if (!substrings.isEmpty()) {
        const QString haystack = QString::fromLatin1(text ? text : "");
        for (const QString& needle : substrings) {
            if (haystack.contains(needle))
                return true;
        }
    }
    return false;
}

void writeRecord(QsLogging::Level level, const char* buffer)
{
    // Trimming drops leading and trailing whitespace, including a newline carried in the format.
    const QString text = QString::fromLatin1(buffer).trimmed();
    QsLogging::Logger::Helper(level).stream() << text;
}

// snprintf cuts longer lines at 8191 characters plus the terminator.
const int kLineBufferSize = 8192;
const int kAssertBufferSize = 1024;

void showAssertDialog(const char* message, const QString& detail)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Fatal error..."));
    QString text = QStringLiteral("Fatal error");
    if (message)
        text += QStringLiteral(": ") + QString::fromUtf8(message);
    box.setText(text);
    box.setInformativeText(QStringLiteral(
        "The application encountered a fatal error and must be closed.  Please try reopening it again."));
    box.setDetailedText(detail);
    box.setIcon(QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Close | QMessageBox::Ignore);
    box.setDefaultButton(QMessageBox::Close);
    // The spacer makes the box at least 400 pixels wide when its layout is a grid. Any other
    // layout is left unchanged.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        auto* spacer = new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // Close ends the process with status 1. Ignore returns, and execution continues after the
    // failed assertion.
    if (ModalBox::exec(box) == QMessageBox::Close)
        exit(1);
}

} // namespace

void Debugging::initialize()
{
    qInstallMessageHandler(customQtMessageOutput);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::InfoLevel);
}

void Debugging::setLoggingLevel(QsLogging::Level level)
{
    QsLogging::Logger::instance().setLoggingLevel(level);
}

void Debugging::setLoggingLevelByName(const QString& name)
{
    // Names are matched in level order, without regard to case, so "WARN" selects warn. An unknown
    // name leaves the level as it was.
    static const char* const names[] = {"trace", "debug", "info", "warn", "error", "fatal"};
    const QString lower = name.toLower();
    for (int level = QsLogging::TraceLevel; level <= QsLogging::FatalLevel; ++level) {
        if (lower == QLatin1String(names[level])) {
            setLoggingLevel(static_cast<QsLogging::Level>(level));
            return;
        }
    }
}

void Debugging::enableConsoleLogging()
{
    QsLogging::Logger::instance().addDestination(QsLogging::DestinationFactory::MakeDebugOutputDestination());
}

void Debugging::enableFileLogging(const QString& path)
{
    QsLogging::Logger::instance().addDestination(QsLogging::DestinationFactory::MakeFileDestination(path));
}

void Debugging::addExclusionModule(const char* module, QsLogging::Level level)
{
    exclusionModules().append(exclusionKey(module, level));
}

void Debugging::addExclusionSubstring(const char* text)
{
    exclusionSubstrings().append(QString::fromLatin1(text));
}

void Debugging::doLog(QsLogging::Level level, const char* module, const char* function, const char*, int,
                      const char* format, ...)
{
    if (filtered(level, module, format))
        return;

    char buffer[kLineBufferSize];
    // A null format produces the function-entered line instead of a formatted message.
    if (!format) {
        snprintf(buffer, sizeof buffer, "%-10s %s entered...", module ? module : "", function ? function : "");
    } else {
        // The module is left-aligned in ten columns with a space after it, so "audio-in" takes 11
        // characters. A negative result counts as 0. The message is added only if the prefix has
        // left room for it.
        int prefix = snprintf(buffer, sizeof buffer, "%-10s ", module ? module : "");
        if (prefix < 0)
            prefix = 0;
        if (prefix < kLineBufferSize - 1) {
            va_list args;
            va_start(args, format);
            vsnprintf(buffer + prefix, sizeof buffer - static_cast<size_t>(prefix), format, args);
            va_end(args);
        }
    }
    writeRecord(level, buffer);
}

void customQtMessageOutput(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    QsLogging::Level level;
    switch (type) {
    case QtDebugMsg: level = QsLogging::DebugLevel; break;
    case QtWarningMsg: level = QsLogging::WarnLevel; break;
    case QtCriticalMsg: level = QsLogging::ErrorLevel; break;
    case QtFatalMsg: level = QsLogging::FatalLevel; break;
    // Info messages and any other types are dropped.
    default: return;
    }
    // The text is converted to the local 8-bit encoding here, and writeRecord() reads it back as
    // Latin-1.
    const QByteArray text = message.toLocal8Bit();
    if (filtered(level, "qtlog", text.constData()))
        return;
    char buffer[kLineBufferSize];
    // The message is data, never a format: a "%" in it is written unchanged.
    snprintf(buffer, sizeof buffer, "%-10s %s", "qtlog", text.constData());
    writeRecord(level, buffer);
}

void Debugging::doAssert(const char* expression, const char* file, int line, const char* message)
{
    char buffer[kAssertBufferSize];
    // For example: "Assertion 'x > 0' failed in foo.cpp(12)".
    snprintf(buffer, sizeof buffer, "Assertion '%s' failed in %s(%d)", expression ? expression : "",
             file ? file : "", line);
    // No module column, no level or exclusion filter, not trimmed.
    QsLogging::Logger::Helper(QsLogging::FatalLevel).stream() << QString::fromUtf8(buffer);

    const AssertHandler handler = assertHandler();
    // A handler takes over completely: no dialog, no exit, and doAssert() returns once the handler
    // does.
    if (handler) {
        handler(expression, file, line, message);
        return;
    }

    const QString detail = QString::fromLatin1(buffer);
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) {
        // No GUI to ask: the default answer of the dialog, Close.
        fprintf(stderr, "Fatal error%s%s\n%s\n", message ? ": " : "", message ? message : "", buffer);
        exit(1);
    }
    if (QThread::currentThread() != app->thread()) {
        // Widgets live on the main thread, which may be waiting for this very
        // thread (a stream stop, a detector hand-over): ask there, return now.
        const QByteArray text = message ? QByteArray(message) : QByteArray();
        const bool hasMessage = message != nullptr;
        QMetaObject::invokeMethod(
            app, [text, hasMessage, detail]() { showAssertDialog(hasMessage ? text.constData() : nullptr, detail); },
            Qt::QueuedConnection);
        return;
    }
    showAssertDialog(message, detail);
}

Debugging::AssertHandler Debugging::setAssertHandler(AssertHandler handler)
{
    // The previous handler is returned so a caller can put it back later.
    AssertHandler previous = assertHandler();
    assertHandler() = std::move(handler);
    return previous;
}
