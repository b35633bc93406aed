// The interaction lock and the system facade, as QML reaches them through
// the "runtime" object.

#include "arvolin.h"
#include "inputcalibrator.h"
#include "assertrecorder.h"
#include "qmlfacade.h"
#include "qmlfacadesystem.h"
#include "qmlglobals.h"
#include "settings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlPropertyMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestQmlFacadeSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void lockNestsAndNeverGoesBelowZero();
    void runtimeEntries();
    void systemValues_data();
    void systemValues();
    void updateAsksForBothDeviceLists();
    void deviceChangesReachThePages();
    void dieWithoutMessageDoesNothing();
    void dieWithMessageReachesTheAssertion();
    void syncStateFollowsTheCloudClient();
    void helpPages_data();
    void helpPages();
    void countedTextsInEnglish_data();
    void countedTextsInEnglish();

private:
    QVariant evaluate(const QString& expression);

    QQmlEngine m_engine;
};

void TestQmlFacadeSystem::initTestCase()
{
    // Fills the application fields that the system facade reports. The appName row of systemValues
    // expects ARVOLIN_APP_NAME to be "Vandrel Vol.1" in this build.
    Arvolin* app = Arvolin::getInstance();
    app->sku = QStringLiteral("VDLv1");
    app->appFamilyName = QStringLiteral("Vandrel");
    app->appName = QStringLiteral(ARVOLIN_APP_NAME);
    app->appNameShort = QStringLiteral("VDL-Vol1");
    app->qmlPath = QStringLiteral(":/qml");
    // Types are registered before the "runtime" object is placed on the root context. Every
    // evaluate() call runs in that context.
    QmlFacade::registerTypes();
    QmlFacade::installRuntime(m_engine.rootContext());
}

// The help pages' bodies for the Help screen; nothing outside the help directory is read,
// and what only one edition has shows in that edition only.
void TestQmlFacadeSystem::helpPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QString>("body");
    // The expected body is the text between the body tags, trimmed. For index.html the head and
    // style are dropped, and the upper-case BODY tag with a class attribute is still found.
    QTest::newRow("index") << "index.html" << "VDLv1" << "<h1>Help</h1>\n<p>The course.</p>";
    QTest::newRow("another page") << "keys.html" << "VDLv1" << "<p>Keys.</p>";
    // Each of these rows expects an empty body: a file that does not exist, a path leaving docs, a
    // non-HTML file, and an absolute path.
    QTest::newRow("missing page") << "none.html" << "VDLv1" << "";
    QTest::newRow("outside the directory") << "../secret.html" << "VDLv1" << "";
    QTest::newRow("not a page") << "notes.txt" << "VDLv1" << "";
    QTest::newRow("absolute path") << "/etc/passwd" << "VDLv1" << "";
    // In screens.html the Sign in part sits in a div with data-edition="CLS". For CLS only the div
    // tags are removed, which leaves blank lines; for other editions the whole div goes. Both
    // results are then trimmed. Example: removing the div leaves
    // "\n<h1>Screens</h1>\n\n<h2>Home</h2>\n", which trims to withoutSignIn.
    const QString withSignIn = "<h1>Screens</h1>\n\n<h2>Sign in</h2>\n<p>Your teacher's address.</p>\n\n<h2>Home</h2>";
    const QString withoutSignIn = "<h1>Screens</h1>\n\n<h2>Home</h2>";
    QTest::newRow("sign-in, classroom edition") << "screens.html" << "CLS" << withSignIn;
    for (const char* sku : {"VDLv1", "VDLv2", "PV"})
        QTest::newRow(qPrintable(QStringLiteral("sign-in, edition %1").arg(sku))) << "screens.html" << sku
                                                                                  << withoutSignIn;
}

void TestQmlFacadeSystem::helpPages()
{
    QFETCH(QString, name);
    QFETCH(QString, sku);
    QFETCH(QString, body);
    // A fresh tree for each row. secret.html lies beside docs so that "../secret.html" would reach
    // a real file if parent paths were followed.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("docs")));
    auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QVERIFY(write(root.filePath("docs/index.html"), "<html><head><style>body { color: #222; }</style></head>\n"
                                                    "<BODY class=\"page\">\n<h1>Help</h1>\n<p>The course.</p>\n</body></html>"));
    QVERIFY(write(root.filePath("docs/keys.html"), "<html><body><p>Keys.</p></body></html>"));
    QVERIFY(write(root.filePath("docs/screens.html"),
                  "<html><body>\n<h1>Screens</h1>\n<div data-edition=\"CLS\">\n<h2>Sign in</h2>\n"
                  "<p>Your teacher's address.</p>\n</div>\n<h2>Home</h2>\n</body></html>"));
    QVERIFY(write(root.filePath("docs/notes.txt"), "<body>notes</body>"));
    QVERIFY(write(root.filePath("secret.html"), "<body>secret</body>"));
    Arvolin* app = Arvolin::getInstance();
    // The old docsPath and sku are put back before QCOMPARE. A failing compare returns at once,
    // and restoring first keeps the changed values from reaching later tests.
    const QString docs = app->docsPath;
    const QString edition = app->sku;
    app->docsPath = root.filePath(QStringLiteral("docs"));
    app->sku = sku;
    const QString shown = evaluate(QStringLiteral("runtime.system.helpPage(\"%1\")").arg(name)).toString();
    app->docsPath = docs;
    app->sku = edition;
    QCOMPARE(shown, body);
}

// Counted texts of the pages read as English: one thing, many things.
void TestQmlFacadeSystem::countedTextsInEnglish_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // %n selects the plural form. In English, 0 takes the plural, as 2 does, and only 1 takes the
    // singular.
    QTest::newRow("none") << 0 << "0 grades still locked, 0 questions";
    QTest::newRow("one") << 1 << "1 grade still locked, 1 question";
    QTest::newRow("two") << 2 << "2 grades still locked, 2 questions";
}

void TestQmlFacadeSystem::countedTextsInEnglish()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(evaluate(QStringLiteral("qsTr(\"%n grade(s) still locked, %n question(s)\", \"\", %1)").arg(count)).toString(),
             text);
    // A text that counts nothing keeps its brackets.
    QCOMPARE(evaluate(QStringLiteral("qsTr(\"Note(s)\")")).toString(), QStringLiteral("Note(s)"));
}

QVariant TestQmlFacadeSystem::evaluate(const QString& expression)
{
    // Evaluated with no scope object, so names resolve against the root context alone. Errors are
    // only logged, and the caller compares whatever value comes back.
    QQmlExpression qml(m_engine.rootContext(), nullptr, expression);
    const QVariant value = qml.evaluate();
    if (qml.hasError())
        qWarning("%s: %s", qPrintable(expression), qPrintable(qml.error().toString()));
    return value;
}

void TestQmlFacadeSystem::lockNestsAndNeverGoesBelowZero()
{
    QmlGlobals* lock = QmlGlobals::getInstance();
    QCOMPARE(lock->depth(), 0);
    QSignalSpy updated(lock, &QmlGlobals::interactionEnabledUpdated);

    struct Step
    {
        bool push;
        int depth;
        int signalCount;
    };
    // Each step gives the call and then the expected depth and total signal count. The first push
    // emits, a nested push and the matching pop do not, and the pop to 0 emits. A pop at 0 keeps
    // the depth at 0 but still emits, which brings the count to 3.
    const Step steps[] = {{true, 1, 1}, {true, 2, 1}, {false, 1, 1}, {false, 0, 2}, {false, 0, 3}};
    for (const Step& step : steps) {
        // Called the way pages call it.
        QVERIFY(QMetaObject::invokeMethod(lock, step.push ? "pushLock" : "popLock"));
        QCOMPARE(lock->depth(), step.depth);
        QCOMPARE(updated.count(), step.signalCount);
        // QML sees interactionEnabled true exactly when the depth is 0.
        QCOMPARE(evaluate("runtime.globals.interactionEnabled").toBool(), step.depth == 0);
    }
}

void TestQmlFacadeSystem::runtimeEntries()
{
    auto* runtime = qobject_cast<QQmlPropertyMap*>(
        m_engine.rootContext()->contextProperty(QStringLiteral("runtime")).value<QObject*>());
    QVERIFY(runtime);
    // The runtime map must hold these seven entries, in this order.
    QCOMPARE(runtime->keys(),
             (QStringList{"course", "stats", "practice", "globals", "settings", "calibration", "system"}));
    // The calibration entry is the same object as the InputCalibrator singleton, not a copy.
    QCOMPARE(evaluate("runtime.calibration").value<QObject*>(), static_cast<QObject*>(InputCalibrator::getInstance()));
    // The course facade is empty until a login builds its tree.
    for (const char* property : {"model", "rootItem", "currentModule", "currentActivity"})
        QVERIFY2(evaluate(QStringLiteral("runtime.course.%1 === null").arg(property)).toBool(), property);
    QCOMPARE(evaluate("runtime.settings").value<QObject*>(), static_cast<QObject*>(Settings::mp_instance));
    QCOMPARE(evaluate("runtime.globals").value<QObject*>(), static_cast<QObject*>(QmlGlobals::getInstance()));
}

void TestQmlFacadeSystem::systemValues_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("sku") << "sku" << QVariant("VDLv1");
    QTest::newRow("appName") << "appName" << QVariant("Vandrel Vol.1");
    QTest::newRow("appNameShort") << "appNameShort" << QVariant("VDL-Vol1");
    QTest::newRow("appFamilyName") << "appFamilyName" << QVariant("Vandrel");
    QTest::newRow("platform") << "platform" << QVariant("mac");
    QTest::newRow("qmlPath") << "qmlPath" << QVariant(":/qml");
    QTest::newRow("debugMode") << "debugMode" << QVariant(false);
    QTest::newRow("isLoggedIn") << "isLoggedIn" << QVariant(false);
    QTest::newRow("loginErrorMessage") << "loginErrorMessage" << QVariant(QString());
}

void TestQmlFacadeSystem::systemValues()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QCOMPARE(evaluate("runtime.system." + property), value);
}

void TestQmlFacadeSystem::updateAsksForBothDeviceLists()
{
    auto* system = qobject_cast<QmlFacadeSystem*>(evaluate("runtime.system").value<QObject*>());
    QVERIFY(system);
    QSignalSpy inputs(system, &QmlFacadeSystem::inputDeviceListChanged);
    QSignalSpy outputs(system, &QmlFacadeSystem::outputDeviceListChanged);
    // A single update() call emits each device-list signal exactly once.
    evaluate("runtime.system.update()");
    QCOMPARE(inputs.count(), 1);
    QCOMPARE(outputs.count(), 1);
}

void TestQmlFacadeSystem::deviceChangesReachThePages()
{
    auto* system = qobject_cast<QmlFacadeSystem*>(evaluate("runtime.system").value<QObject*>());
    QVERIFY(system);
    QSignalSpy input(system, &QmlFacadeSystem::inputDeviceChanged);
    QSignalSpy output(system, &QmlFacadeSystem::outputDeviceChanged);
    // Each settings signal is forwarded only to its own facade signal: an input-device change
    // leaves the output count at 0.
    emit Settings::instance()->changed_input_device();
    QCOMPARE(input.count(), 1);
    QCOMPARE(output.count(), 0);
    emit Settings::instance()->changed_output_device();
    QCOMPARE(output.count(), 1);
}

void TestQmlFacadeSystem::dieWithoutMessageDoesNothing()
{
    TestSupport::AssertRecorder asserts;
    // An empty message records no assertion.
    evaluate("runtime.system.die('')");
    QCOMPARE(asserts.expressions(), QStringList());
}

void TestQmlFacadeSystem::dieWithMessageReachesTheAssertion()
{
    TestSupport::AssertRecorder asserts;
    evaluate("runtime.system.die('x')");
    // A non-empty message records exactly one assertion, which carries the message text.
    QCOMPARE(asserts.expressionsWithMessages(), QStringList{"0|x"});
}

void TestQmlFacadeSystem::syncStateFollowsTheCloudClient()
{
    auto* system = qobject_cast<QmlFacadeSystem*>(evaluate("runtime.system").value<QObject*>());
    QVERIFY(system);
    Web& web = Arvolin::getInstance()->web;
    QSignalSpy syncing(system, &QmlFacadeSystem::isSyncingChanged);
    QSignalSpy message(system, &QmlFacadeSystem::syncStatusMessageChanged);

    // Web's fields are written directly, then its signal is emitted by hand. Each
    // syncStatusChanged yields one isSyncingChanged and one syncStatusMessageChanged, so both
    // counts reach 2 after two emits.
    web.m_syncing = true;
    emit web.syncStatusChanged();
    QCOMPARE(evaluate("runtime.system.isSyncing").toBool(), true);
    web.m_syncing = false;
    web.m_syncStatusMessage = QStringLiteral("Failed to login.");
    emit web.syncStatusChanged();
    QCOMPARE(evaluate("runtime.system.isSyncing").toBool(), false);
    QCOMPARE(evaluate("runtime.system.syncStatusMessage").toString(), QStringLiteral("Failed to login."));
    QCOMPARE(syncing.count(), 2);
    QCOMPARE(message.count(), 2);
    // The message is cleared so the shared Web object does not carry this test's text forward.
    web.m_syncStatusMessage.clear();
}

QTEST_MAIN(TestQmlFacadeSystem)
#include "tst_qmlfacadesystem.moc"
