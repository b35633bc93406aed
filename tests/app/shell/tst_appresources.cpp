/*
 * Exercises the start-up steps of the Arvolin singleton against throwaway directories:
 * resource-path resolution for an installed layout and a development tree, font loading, removal
 * of temporary files, and the splash window calls. Each test builds its files in a QTemporaryDir.
 * It empties the shared log capture with take() just before the call under test, so only that
 * call's output is checked. It wraps the call in an AssertRecorder to collect failed assertions.
 * Because getInstance() hands every test the same object, each test sets the fields it relies on
 * (fontsPath, sku, splash) before calling.
 */
#include "arvolin.h"

#include "assertrecorder.h"
#include "logcapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString builtResources()
{
    return qEnvironmentVariable("ARVOLIN_BUILD_DIR") + QStringLiteral("/Resources");
}

// Creates the parent directories first, and leaves an empty file when bytes is left at its
// default. A failed open fails the test but only returns from this helper.
void makeFile(const QString& path, const QByteArray& bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// The first start-up steps on temporary directories: paths, fonts, temporary
// files and the splash window.
class TestAppResources : public QObject
{
    Q_OBJECT

private slots:
    void installedLayout();
    void developmentTree_data();
    void developmentTree();
    void fonts_data();
    void fonts();
    void temporaryFiles();
    void splashPerEdition_data();
    void splashPerEdition();
    void splashCallsWithoutSplash();

private:
    // Shared by all tests; each test calls take() before its call so output from earlier tests is
    // discarded.
    TestSupport::LogCapture m_log;
};

void TestAppResources::installedLayout()
{
    // A bin folder beside a Resources folder holding course.dat is the installed layout that
    // initResourcePaths is given.
    QTemporaryDir app;
    QVERIFY(QDir().mkpath(app.filePath("bin")));
    QVERIFY(QDir().mkpath(app.filePath("Resources")));
    QVERIFY(QFile::copy(builtResources() + "/course.dat", app.filePath("Resources/course.dat")));

    TestSupport::AssertRecorder asserts;
    Arvolin* arvolin = Arvolin::getInstance();
    m_log.take();
    arvolin->initResourcePaths(app.filePath("bin"), {});
    QCOMPARE(asserts.expressions(), QStringList());

    // The path is kept unnormalised with its trailing slash, so derived paths carry a doubled
    // slash, e.g. ".../bin/../Resources//docs".
    const QString resources = app.filePath("bin") + "/../Resources/";
    QCOMPARE(arvolin->resourcePath, resources);
    QCOMPARE(arvolin->docsPath, resources + "/docs");
    QCOMPARE(arvolin->scorePath, resources + "/score");
    QCOMPARE(arvolin->soundfontPath, resources + "/TimGM6mb.sf2");
    QCOMPARE(arvolin->qmlPath, QStringLiteral(":/qml"));
    QCOMPARE(arvolin->qmlPluginPath, app.filePath("bin") + "/plugins");

    const QStringList lines = m_log.takeLines();
    const QStringList expected = {
        "binary data file: " + resources + "/course.dat", "resource path: " + resources, "qml path: :/qml",
        "fonts path: :/fonts", "course path: :/qml/content", "course content type: binary",
        "course plugin path: :/qml/content/lms"};
    // Only the end of each line is compared, and each message must be followed by a space;
    // whatever the logger puts before the message is ignored.
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(lines.at(i).endsWith(expected.at(i) + ' '), qPrintable(lines.at(i)));
}

void TestAppResources::developmentTree_data()
{
    // Each failures entry is an assertion formatted as "0|message", as expressionsWithMessages
    // returns it.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("failures");
    const QStringList all = {"resources/qml", "resources/qml/plugins", ".cache/fonts", "resources/content/lms"};
    QTest::newRow("complete tree") << all << QStringList();
    QTest::newRow("empty tree") << QStringList()
        << QStringList({"0|resource path does not exist.", "0|qml path does not exist.",
                        "0|fonts path does not exist.", "0|course path does not exist.",
                        "0|course plugin path does not exist."});
    // resources/content and resources/qml exist here, so only the fonts and course plugin paths
    // are reported missing.
    QTest::newRow("no fonts, no plugin descriptions") << QStringList({"resources/qml", "resources/content"})
        << QStringList({"0|fonts path does not exist.", "0|course plugin path does not exist."});
}

void TestAppResources::developmentTree()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, failures);
    QTemporaryDir app;
    QTemporaryDir tree;
    for (const QString& dir : present)
        QVERIFY(QDir(tree.path()).mkpath(dir));
    // Set only around initResourcePaths and unset right after it, so later tests don't see it.
    qputenv("ARVOLIN_DEV_TREE", tree.path().toUtf8());

    TestSupport::AssertRecorder asserts;
    Arvolin* arvolin = Arvolin::getInstance();
    m_log.take();
    // app.path() has no Resources beside it, so resolution falls back to the development tree and
    // logs the warning checked below.
    arvolin->initResourcePaths(app.path(), {});
    qunsetenv("ARVOLIN_DEV_TREE");

    QCOMPARE(asserts.expressionsWithMessages(), failures);
    const QString log = m_log.take();
    QVERIFY(log.contains("WARN ") && log.contains("not running in an installed bundled; using default resource paths."));
    QVERIFY(log.contains("course content type: raw "));
    QVERIFY(!log.contains("binary data file"));
    QCOMPARE(arvolin->qmlPath, tree.path() + "/resources/qml");
    QCOMPARE(arvolin->coursePath, tree.path() + "/resources/content");
    // No score path is set in this mode.
    QCOMPARE(arvolin->scorePath, QString());
}

void TestAppResources::fonts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("musicFont");
    // lines holds the expected level prefix and message start; an empty list means loadFonts must
    // log nothing.
    QTest::newRow("none") << QStringList({"readme.txt"}) << QStringList() << false;
    QTest::newRow("corrupt") << QStringList({"broken.ttf"}) << QStringList({"ERROR", "failed to load font: "})
                             << false;
    QTest::newRow("good") << QStringList({"Bravura.otf"}) << QStringList({"DEBUG", "loaded font: "}) << true;
}

void TestAppResources::fonts()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, lines);
    QFETCH(bool, musicFont);
    QTemporaryDir dir;
    for (const QString& name : files) {
        // Only Bravura.otf is a real font, copied from the file named by ARVOLIN_MUSIC_FONT; every
        // other name gets plain text so loading it fails.
        if (name == "Bravura.otf")
            QVERIFY(QFile::copy(QStringLiteral(ARVOLIN_MUSIC_FONT), dir.filePath(name)));
        else
            makeFile(dir.filePath(name), "not a font at all");
    }
    Arvolin* arvolin = Arvolin::getInstance();
    arvolin->fontsPath = dir.path();
    m_log.take();
    TestSupport::AssertRecorder asserts;
    arvolin->loadFonts();
    QCOMPARE(asserts.expressions(), QStringList());

    const QStringList logged = m_log.takeLines();
    if (lines.isEmpty()) {
        QCOMPARE(logged, QStringList());
    } else {
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().startsWith(lines.at(0)));
        // The message must be followed by the full path of the file that was tried.
        QVERIFY(logged.first().contains(lines.at(1) + dir.filePath(files.first())));
    }
    // Once the font is registered, a QFont asked for the family Guido2 must resolve to Bravura.
    if (musicFont)
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Guido2"))).family(), QStringLiteral("Bravura"));
}

void TestAppResources::temporaryFiles()
{
    // A short directory of our own stands in for the system's.
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    // Saved so TMPDIR is restored after cleanupTemporary runs.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    makeFile(temp.filePath("brisol_qz_score.a1B2c3.midi"), "MThd");
    makeFile(temp.filePath("brisol_qz_question.txt"));
    QVERIFY(QDir(temp.path()).mkdir("brisol_qz_dir"));
    makeFile(temp.filePath("other_qz_file"));
    // Entries with our prefix that are no regular file of ours.
    QVERIFY(::mkfifo(QFile::encodeName(temp.filePath("brisol_qz_fifo")).constData(), 0600) == 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(temp.filePath("brisol_qz_socket"));
    // The socket path plus its terminator must fit in sun_path, or bind cannot take it.
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    qstrcpy(address.sun_path, socketPath.constData());
    QVERIFY(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    ::close(sock);
    QVERIFY(QFile::link(temp.filePath("gone"), temp.filePath("brisol_qz_dangling")));
    // A link to someone else's file goes as a link; the file stays.
    const QString outside = elsewhere.filePath("precious.txt");
    makeFile(outside, "keep me");
    QVERIFY(QFile::link(outside, temp.filePath("brisol_qz_link")));

    m_log.take();
    // Three entries go: the two prefixed regular files and the brisol_qz_link symlink. The
    // directory, fifo, socket, dangling link and unprefixed file all stay.
    QCOMPARE(cleanupTemporary(), 3);
    qputenv("TMPDIR", savedTmp);
    QVERIFY(m_log.take().contains("removing 3 temporary files..."));
    // QDir::System makes the fifo, the socket and the dangling link show up in the listing.
    QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, QStringList({"brisol_qz_dangling", "brisol_qz_dir", "brisol_qz_fifo", "brisol_qz_socket",
                                "other_qz_file"}));
    QFileInfo fifo(temp.filePath("brisol_qz_fifo"));
    QVERIFY(fifo.exists() && !fifo.isFile());
    QVERIFY(QFileInfo(temp.filePath("brisol_qz_dangling")).isSymLink());
    // The link's target in the other directory must still hold its bytes.
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
}

void TestAppResources::splashPerEdition_data()
{
    QTest::addColumn<QString>("code");
    // One row per edition code; the checks are the same for all of them.
    for (const char* code : {"VDLv1", "VDLv2", "PV", "CLS"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestAppResources::splashPerEdition()
{
    QFETCH(QString, code);
    Arvolin* arvolin = Arvolin::getInstance();
    // Points the resource paths at the build tree before the splash is built.
    arvolin->initResourcePaths(qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/bin", {});
    arvolin->sku = code;
    // Cleared so the check below sees a splash made by this call, not one left from an earlier
    // row.
    arvolin->splash = nullptr;
    arvolin->initSplashScreen();
    QVERIFY(arvolin->splash);
    QCOMPARE(arvolin->splash->pixmap().size(), QSize(500, 350));
    QCOMPARE(arvolin->versionLabel->text(), QStringLiteral("Vandrel  1.5.543-2"));
    QVERIFY(!(arvolin->splash->windowFlags() & Qt::WindowStaysOnTopHint));

    arvolin->displaySplash();
    arvolin->setSplashText("Loading course...");
    QVERIFY(arvolin->splash->isVisible());
    QCOMPARE(arvolin->splash->message(), QStringLiteral("Loading course..."));
    const QImage shot = arvolin->splash->grab().toImage();
    const QString out = qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/app-fixtures";
    QDir().mkpath(out);
    // The screenshot is only saved for inspection; nothing below reads the file.
    shot.save(out + "/splash-" + code + ".png");
    // The image's own colours (not a blank window), the version line in white.
    QVERIFY(shot.pixelColor(250, 20) != QColor(Qt::white) && shot.pixelColor(250, 20) != QColor(Qt::black));
    bool whiteText = false;
    // Scans x 12 to 149 and y 308 to 325 near the lower-left corner; one pixel with lightness
    // above 230 is enough.
    for (int x = 12; x < 150 && !whiteText; ++x)
        for (int y = 308; y < 326 && !whiteText; ++y)
            whiteText = shot.pixelColor(x, y).lightness() > 230;
    QVERIFY(whiteText);

    arvolin->displayAbout();
    // displayAbout leaves the splash with an empty message.
    QCOMPARE(arvolin->splash->message(), QString());
    arvolin->hideSplash();
    QVERIFY(!arvolin->splash->isVisible());
}

void TestAppResources::splashCallsWithoutSplash()
{
    // With splash null, all three calls must return without touching a window; display and hide
    // still log that they were entered.
    Arvolin* arvolin = Arvolin::getInstance();
    arvolin->splash = nullptr;
    m_log.take();
    arvolin->displaySplash();
    arvolin->hideSplash();
    arvolin->setSplashText("nothing to show it on");
    const QString log = m_log.take();
    QVERIFY(log.contains("displaySplash entered...") && log.contains("hideSplash entered..."));
}

int main(int argc, char** argv)
{
    // A QApplication is needed because the splash tests create widgets.
    QApplication app(argc, argv);
    TestAppResources test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appresources.moc"
