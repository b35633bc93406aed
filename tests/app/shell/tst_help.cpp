// The help pages through the platform's document opener (a stub xdg-open),
// on a real display: the offscreen platform opens no documents.
#include "testskip.h"
#include "arvolin.h"

#include "logcapture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the file or empties an existing one, then writes the bytes; QVERIFY here ends only this
// helper when the open fails.
void makeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row. Without DISPLAY the row is reported as missing a device instead
    // of failing, because the document opener needs a real display.
    void init()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            MISSING_DEVICE("needs a display (run through scripts/headless.sh)");
    }
    void helpPages_data();
    void helpPages();

private:
    TestSupport::LogCapture m_log;
};

// One row puts a stub xdg-open on PATH. The other leaves PATH with no opener at all, so opening
// fails and the error box is shown.
void TestHelp::helpPages_data()
{
    QTest::addColumn<bool>("browser");
    QTest::newRow("browser opens the page") << true;
    QTest::newRow("no browser: the box names the page") << false;
}

void TestHelp::helpPages()
{
    QFETCH(bool, browser);
    QTemporaryDir bin;
    const QString record = bin.filePath("opened");
    if (browser) {
        // The stub writes its first argument, the URL, to the record file. printf '%s' adds no
        // newline, and the size and content checks below depend on that.
        makeFile(bin.filePath("xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + "'\n");
        // The stub has to be executable for the opener lookup to run it.
        QVERIFY(QFile::setPermissions(bin.filePath("xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds only the temporary directory, so the stub (or nothing) is what gets found. PATH
    // is restored right after the call.
    qputenv("PATH", bin.path().toUtf8());

    // The installed layout's doubled separator is not passed on.
    const QString url = QStringLiteral("file:///opt/Vandrel/Resources/docs/index.html");
    // The warning text must match in full, including the URL with its single separator. Otherwise
    // ignoreMessage fails the row.
    if (!browser)
        QTest::ignoreMessage(QtWarningMsg, qPrintable("modal box \"Error opening browser...\": Could not open your "
                                                      "browser.  Please go to:\n\n " + url + " (answered 1024)"));
    Arvolin* arvolin = Arvolin::getInstance();
    // The doubled slash is the case under test: the expected URL above has only one.
    arvolin->docsPath = QStringLiteral("/opt/Vandrel/Resources//docs");
    // Drops earlier log lines so that the check at the end sees only what this call logged.
    m_log.take();
    arvolin->displayHelpUrl();
    qputenv("PATH", savedPath);

    if (browser) {
        // The opener runs asynchronously. The test waits up to 10 s for the file, then until its
        // size equals the URL's length, because the stub may still be writing.
        QVERIFY(QTest::qWaitFor([&]() { return QFile::exists(record); }, 10000));
        QTRY_COMPARE(QFile(record).size(), qint64(url.size()));
        QFile opened(record);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()), url);
        QVERIFY(!m_log.take().contains("Error opening browser"));
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestHelp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_help.moc"
