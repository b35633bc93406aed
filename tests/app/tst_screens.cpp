// The QML interface as the application shows it: main.qml from course.dat in
// the application's own view, each screen opened, drawn and saved under
// <build>/qml-screens/, with its controls checked for keyboard use and names.

#include "arvolin.h"
#include "audio.h"
#include "jackdummyserver.h"
#include "qmlfacade.h"

#include <QAccessible>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QResource>
#include <QtTest>

#include <mutex>

namespace {

std::mutex g_messagesMutex;
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages << message;
}

QStringList takeMessages()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    const QStringList taken = g_messages;
    g_messages.clear();
    return taken;
}

bool isControl(const QQuickItem* item)
{
    static const char* const kinds[] = {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider",
                                        "QQuickTextField", "QQuickSpinBox"};
    for (const char* kind : kinds) {
        if (item->inherits(kind))
            return true;
    }
    return false;
}

void collectControls(QQuickItem* item, QList<QQuickItem*>& controls)
{
    if (!item->isVisible())
        return;
    // A combo box's own indicator and popup items are its parts, not controls.
    if (isControl(item)) {
        controls << item;
        return;
    }
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collectControls(child, controls);
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void screen_data();
    void screen();
    void unknownScreenIsRefused();

private:
    JackDummyServer m_server;
    QQuickItem* m_root = nullptr;
};

void TestScreens::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs a display (run through scripts/headless.sh)");
    QString reason;
    if (!m_server.start(false, &reason))
        qWarning("no audio device, the device lists stay empty: %s", qPrintable(reason));
    Audio::initialize();

    const QString buildDir = qEnvironmentVariable("ARVOLIN_BUILD_DIR");
    QVERIFY(QResource::registerResource(buildDir + "/Resources/course.dat"));
    qInstallMessageHandler(recordMessage);

    Arvolin* view = Arvolin::getInstance();
    view->sku = QStringLiteral("VDLv1");
    view->appFamilyName = QStringLiteral("Vandrel");
    view->appName = QStringLiteral(ARVOLIN_APP_NAME);
    view->appNameShort = QStringLiteral("VDL-Vol1");
    view->qmlPath = QStringLiteral(":/qml");
    QmlFacade::initialize(view);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1024, 768);
    view->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    QCOMPARE(view->status(), QQuickView::Ready);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    m_root = view->rootObject();
    QVERIFY(m_root);
    QCOMPARE(m_root->objectName(), QStringLiteral("mainRoot"));
    QDir(buildDir).mkpath(QStringLiteral("qml-screens"));
}

void TestScreens::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    // The view and its engine live on, as in the application: what the pages
    // left in the engine's heap goes now, so the leak checker sees only the view.
    if (Arvolin* view = Arvolin::getInstance()) {
        view->setSource(QUrl());
        view->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->engine()->clearComponentCache();
        view->engine()->collectGarbage();
    }
    m_server.stop();
}

void TestScreens::screen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("home") << "home" << "homeScreen";
    QTest::newRow("settings") << "settings" << "settingsScreen";
    QTest::newRow("calibration") << "calibration" << "calibrationScreen";
    QTest::newRow("about") << "about" << "aboutScreen";
    QTest::newRow("login") << "login" << "loginScreen";
}

void TestScreens::screen()
{
    QFETCH(QString, name);
    QFETCH(QString, objectName);
    Arvolin* view = Arvolin::getInstance();
    takeMessages();

    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_root, "openScreen", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, name)));
    QVERIFY(opened.toBool());
    auto* stack = m_root->findChild<QQuickItem*>(QStringLiteral("screenStack"));
    QVERIFY(stack);
    QQuickItem* screen = stack->property("currentItem").value<QQuickItem*>();
    QVERIFY(screen);
    QCOMPARE(screen->objectName(), objectName);
    QTest::qWait(100);

    const QImage grab = view->grabWindow();
    QVERIFY(!grab.isNull());
    QVERIFY(grab.save(qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/qml-screens/" + name + ".png"));
    const QRgb first = grab.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < grab.height() && !varied; y += 3) {
        for (int x = 0; x < grab.width() && !varied; x += 3)
            varied = grab.pixel(x, y) != first;
    }
    QVERIFY2(varied, "the screen is drawn in more than one colour");

    // Every visible control of the page and of the tool bar.
    QList<QQuickItem*> controls;
    collectControls(m_root, controls);
    QVERIFY(!controls.isEmpty());
    for (QQuickItem* control : qAsConst(controls)) {
        const QString what = QStringLiteral("%1 (%2)").arg(control->objectName(), control->metaObject()->className());
        QVERIFY2(!control->objectName().isEmpty(), qPrintable(what));
        const QVariant policy = control->property("focusPolicy");
        const bool tabbable = policy.isValid() ? (policy.toInt() & Qt::TabFocus) != 0 : control->activeFocusOnTab();
        QVERIFY2(tabbable, qPrintable(what));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(what));
    }

    const QStringList faults = takeMessages().filter(QStringLiteral("qrc:/qml/"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TestScreens::unknownScreenIsRefused()
{
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_root, "openScreen", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, QStringLiteral("nowhere"))));
    QVERIFY(!opened.toBool());
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
