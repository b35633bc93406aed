/*
 * Tests the log line format, level filtering, module and substring exclusions, the routing of Qt
 * messages and the assertion line of Debugging. initTestCase points the process-wide logger at one
 * file. newLines returns only the bytes appended since its last call by remembering an offset, and
 * init resets the level to Info and skips leftover lines, so each case sees only what its own
 * calls wrote. kLine splits a line into a five-character level field, a time with milliseconds and
 * the remaining module and text. Exclusions last for the whole process.
 */
#include "debugging.h"

#include <QFile>
#include <QTextCodec>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The logger is process-wide and keeps its destinations, so every case reads
// the lines that its own actions appended to one log file.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void lineFormat_data();
    void lineFormat();
    void traceEntryLine();
    void levelFiltering();
    void levelByName_data();
    void levelByName();
    void moduleExclusion();
    void substringExclusionAndQtMessages();
    void assertionLineIgnoresLevelAndExclusions();
    void fileEmptiedAtStart();
    void unopenableFileDoesNotBlock();

private:
    QStringList newLines();

    QTemporaryDir m_dir;
    QString m_path;
    // Byte offset in the log file up to which lines have already been handed out.
    qint64 m_offset = 0;
};

// Group 1 is the level padded to five characters (" WARN", "ERROR"), group 2 is hh:mm:ss.mmm, and
// group 3 is the module and the text.
static const QRegularExpression kLine(QStringLiteral("^(.{5}) (\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) (.*)$"));

void TestLogging::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("test.log"));
    Debugging::initialize();
    Debugging::enableFileLogging(m_path);
    // Installs a handler that does nothing in place of the default one for the later doAssert
    // call.
    Debugging::setAssertHandler([](const char*, const char*, int, const char*) {});
}

void TestLogging::init()
{
    Debugging::setLoggingLevel(QsLogging::InfoLevel);
    // Skips lines left by the previous case or by initTestCase.
    newLines();
}

QStringList TestLogging::newLines()
{
    QFile file(m_path);
    // A log file that does not exist yet or cannot be opened gives no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Resumes where the last read stopped; m_offset grows by exactly the bytes read.
    file.seek(m_offset);
    const QByteArray data = file.readAll();
    m_offset += data.size();
    // A final newline leaves an empty last element after split, which is dropped below.
    QStringList lines = QTextCodec::codecForLocale()->toUnicode(data).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestLogging::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QString>("levelField");
    QTest::addColumn<QString>("text");

    QTest::newRow("warn with argument") << int(QsLogging::WarnLevel) << QByteArray("audio-seq")
                                        << QByteArray("could not stop stream (%s)") << QByteArray("busy")
                                        << " WARN" << "audio-seq  could not stop stream (busy) ";
    QTest::newRow("short module padded") << int(QsLogging::InfoLevel) << QByteArray("audio")
                                         << QByteArray("x=%s") << QByteArray("1") << " INFO"
                                         << "audio      x=1 ";
    QTest::newRow("module of 10") << int(QsLogging::ErrorLevel) << QByteArray("qml-course") << QByteArray("%s")
                                  << QByteArray("t") << "ERROR" << "qml-course t ";
    // A module longer than ten characters, such as "audio-fmt-ogg" with 13, is printed whole and
    // followed by one space.
    QTest::newRow("module of 13") << int(QsLogging::FatalLevel) << QByteArray("audio-fmt-ogg")
                                  << QByteArray("%s") << QByteArray("t") << "FATAL" << "audio-fmt-ogg t ";
    // "done%s\n" with an empty argument becomes "done\n", and the newline is not written into the
    // line.
    QTest::newRow("trailing newline removed") << int(QsLogging::InfoLevel) << QByteArray("audio")
                                              << QByteArray("done%s\n") << QByteArray("") << " INFO"
                                              << "audio      done ";
    // Two UTF-8 bytes of "é" become two Latin-1 characters.
    QTest::newRow("utf8 as latin1") << int(QsLogging::InfoLevel) << QByteArray("score")
                                    << QByteArray("%s") << QByteArray("\xc3\xa9") << " INFO"
                                    << QStringLiteral("score      \u00c3\u00a9 ");
}

void TestLogging::lineFormat()
{
    QFETCH(int, level);
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, argument);
    QFETCH(QString, levelField);
    QFETCH(QString, text);

    Debugging::doLog(static_cast<QsLogging::Level>(level), module.constData(), "fn", __FILE__, __LINE__,
                     format.constData(), argument.constData());
    const QStringList lines = newLines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch match = kLine.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(match.captured(1), levelField);
    QCOMPARE(match.captured(3), text);
}

void TestLogging::traceEntryLine()
{
    Debugging::setLoggingLevel(QsLogging::TraceLevel);
    // A null format logs the function name followed by "entered...".
    Debugging::doLog(QsLogging::TraceLevel, "qz-main", "loginCloud", __FILE__, __LINE__, nullptr);
    const QStringList lines = newLines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch match = kLine.match(lines.first());
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QStringLiteral("TRACE"));
    QCOMPARE(match.captured(3), QStringLiteral("qz-main    loginCloud entered... "));
}

void TestLogging::levelFiltering()
{
    // At Info, both this Debug line and the entry line are dropped.
    DLOG(DebugLevel, "audio", "dropped");
    DLOG(InfoLevel, "audio", "kept");
    DLOG_ENTERED("audio");
    const QStringList lines = newLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("audio      kept ")));
}

void TestLogging::levelByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QTest::newRow("upper case trace") << "TRACE" << int(QsLogging::TraceLevel);
    QTest::newRow("warn") << "warn" << int(QsLogging::WarnLevel);
    QTest::newRow("Fatal") << "Fatal" << int(QsLogging::FatalLevel);
    // An unknown or empty name leaves the level at Info, as set by init.
    QTest::newRow("unknown keeps info") << "verbose" << int(QsLogging::InfoLevel);
    QTest::newRow("empty keeps info") << "" << int(QsLogging::InfoLevel);
}

void TestLogging::levelByName()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    Debugging::setLoggingLevelByName(name);
    // Logs one line at each level from Trace to Fatal, relying on the levels being consecutive
    // integers.
    for (int level = QsLogging::TraceLevel; level <= QsLogging::FatalLevel; ++level)
        Debugging::doLog(static_cast<QsLogging::Level>(level), "probe", "fn", __FILE__, __LINE__, "level %d", level);
    const QStringList lines = newLines();
    // Six levels were logged, and the lines kept run from the expected level to Fatal, so the
    // first of them is that level's.
    QCOMPARE(lines.size(), 6 - expected);
    QVERIFY(lines.first().endsWith(QStringLiteral("level %1 ").arg(expected)));
}

void TestLogging::moduleExclusion()
{
    // The exclusion persists for the process; the flag adds it only once, however often the case
    // runs.
    static bool added = false;
    if (!added) {
        // An exclusion at Trace drops only Trace lines of "audio-seq", its entry line included.
        // Its Debug, Info and Warn lines and other modules' Trace lines stay, four lines in all.
        Debugging::addExclusionModule("audio-seq", QsLogging::TraceLevel);
        added = true;
    }
    Debugging::setLoggingLevel(QsLogging::TraceLevel);
    DLOG(TraceLevel, "audio-seq", "trace dropped");
    DLOG_ENTERED("audio-seq");
    DLOG(DebugLevel, "audio-seq", "debug kept");
    DLOG(InfoLevel, "audio-seq", "info kept");
    DLOG(WarnLevel, "audio-seq", "warn kept");
    DLOG(TraceLevel, "audio", "other module kept");
    const QStringList lines = newLines();
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).contains(QStringLiteral("debug kept")));
    QVERIFY(lines.at(3).contains(QStringLiteral("other module kept")));
}

void TestLogging::substringExclusionAndQtMessages()
{
    static bool added = false;
    if (!added) {
        // Lines containing the substring are dropped, both Qt warnings and the module line below,
        // leaving three lines.
        Debugging::addExclusionSubstring("is not an object");
        added = true;
    }
    Debugging::setLoggingLevel(QsLogging::DebugLevel);
    qWarning("TypeError: Result of expression 'x' [undefined] is not an object.");
    // The "%s" argument appears literally, under the module "qtlog", and is not expanded a second
    // time.
    qWarning("value %s stays", "%s");
    qDebug("a debug message");
    qCritical("a critical message");
    DLOG(InfoLevel, "audio", "format says it is not an object");
    const QStringList lines = newLines();
    QCOMPARE(lines.size(), 3);
    // qWarning becomes WARN, qDebug becomes DEBUG and qCritical becomes ERROR.
    QVERIFY(lines.at(0).startsWith(QStringLiteral(" WARN ")));
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("qtlog      value %s stays ")), qPrintable(lines.at(0)));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("DEBUG ")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("ERROR ")));
}

void TestLogging::assertionLineIgnoresLevelAndExclusions()
{
    // The Fatal level and the "Assertion" substring exclusion would hide an ordinary line, yet the
    // assertion line is written. The message is not part of it.
    Debugging::setLoggingLevel(QsLogging::FatalLevel);
    Debugging::addExclusionSubstring("Assertion");
    Debugging::doAssert("x > 0", "file.cpp", 42, "with a message");
    const QStringList lines = newLines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch match = kLine.match(lines.first());
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QStringLiteral("FATAL"));
    QCOMPARE(match.captured(3), QStringLiteral("Assertion 'x > 0' failed in file.cpp(42) "));
}

void TestLogging::fileEmptiedAtStart()
{
    const QString path = m_dir.filePath(QStringLiteral("old.log"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a previous run\n");
    }
    // Existing content of the file is discarded, and lines still go to the earlier destination
    // too.
    Debugging::enableFileLogging(path);
    DLOG(InfoLevel, "audio", "new run");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("previous"));
    QVERIFY(content.contains("new run"));
    newLines();
}

void TestLogging::unopenableFileDoesNotBlock()
{
    // A directory cannot be opened as a file: the destination stays silent
    // and the other destinations keep working (a deadlock would hang here).
    Debugging::enableFileLogging(m_dir.path());
    DLOG(InfoLevel, "audio", "still logging");
    qWarning("a qt warning after the failed destination");
    const QStringList lines = newLines();
    // Both the module line and the Qt warning still reach the main log file.
    QCOMPARE(lines.size(), 2);
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
