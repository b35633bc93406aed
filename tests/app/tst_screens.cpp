// The QML interface as the application shows it: main.qml from course.dat in
// the application's own 800 x 600 view, each screen opened in a light and a
// dark palette, drawn and saved under <build>/screenshots/, with its controls
// checked for names, Tab reachability, bounds and palette colours.

#include "testskip.h"
#include "arvolin.h"
#include "audio.h"
#include "jackdummyserver.h"
#include "qmlfacade.h"
#include "screenchecks.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QQuickItem>
#include <QResource>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <mutex>

namespace {

// Guards g_messages: Qt may call the message handler from any thread.
std::mutex g_messagesMutex;
// Every Qt message since the last takeMessages, in arrival order.
QStringList g_messages;

// Installed as the message handler: messages are collected instead of printed; type and context
// are dropped.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages << message;
}

// Copies and clears under one lock, so no message lands between the two steps and gets lost.
QStringList takeMessages()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    const QStringList taken = g_messages;
    g_messages.clear();
    return taken;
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
    void escapeGoesBack();
    void ratingChart_data();
    void ratingChart();
    void overlapsAreSeen_data();
    void overlapsAreSeen();
    void focusInSightOnceLaidOut_data();
    void focusInSightOnceLaidOut();

private:
    // Returns the object name of the page on top of screenStack, or an empty string when the call
    // fails, openScreen returns false, or there is no stack or page; callers compare it to the
    // expected name, so a refused request fails there.
    QString openScreen(const QString& name);

    // initTestCase skips the whole test when it cannot start, before the audio is initialised.
    JackDummyServer m_server;
    QQuickItem* m_root = nullptr;
    // The application palette as it was at start: screen() leaves the last row's palette set, so
    // later tests and cleanup restore this one.
    QPalette m_lightPalette;
};

void TestScreens::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        MISSING_DEVICE("needs a display (run through scripts/headless.sh)");
    QString reason;
    // A failed start skips the test with the server's own reason.
    if (!m_server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));
    Audio::initialize();

    const QString buildDir = qEnvironmentVariable("ARVOLIN_BUILD_DIR");
    QVERIFY(QResource::registerResource(buildDir + "/Resources/course.dat"));
    // Installed before main.qml loads, so load warnings are collected too; screen() throws away
    // what came before each row.
    qInstallMessageHandler(recordMessage);

    Arvolin* view = Arvolin::getInstance();
    view->sku = QStringLiteral("VDLv1");
    view->appFamilyName = QStringLiteral("Vandrel");
    view->appName = QStringLiteral(ARVOLIN_APP_NAME);
    view->appNameShort = QStringLiteral("VDL-Vol1");
    view->qmlPath = QStringLiteral(":/qml");
    QmlFacade::initialize(view);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The smallest size the window allows: nothing may be cut off here.
    view->resize(800, 600);
    view->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    QCOMPARE(view->status(), QQuickView::Ready);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view));
    m_root = view->rootObject();
    QVERIFY(m_root);
    // The root of main.qml must carry this name.
    QCOMPARE(m_root->objectName(), QStringLiteral("mainRoot"));
    QDir(buildDir).mkpath(QStringLiteral("screenshots"));
    // Taken after the window shows, before any row switches to the dark palette.
    m_lightPalette = QGuiApplication::palette();
}

void TestScreens::cleanupTestCase()
{
    // Removed first, so messages from the teardown print normally.
    qInstallMessageHandler(nullptr);
    QGuiApplication::setPalette(m_lightPalette);
    // The view and its engine live on, as in the application: what the pages
    // left in the engine's heap goes now, so the leak checker sees only the view.
    if (Arvolin* view = Arvolin::getInstance()) {
        view->setSource(QUrl());
        view->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->engine()->clearComponentCache();
        view->engine()->collectGarbage();
    }
    // Stopped last, once the QML pages are gone.
    m_server.stop();
}

void TestScreens::screen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("dark");
    // Eight screens, each in two palettes, give sixteen rows tagged like "home-light" and
    // "home-dark".
    const QList<QPair<QString, QString>> screens = {
        {"home", "homeScreen"}, {"statistics", "statisticsScreen"}, {"practice", "practiceScreen"}, {"settings", "settingsScreen"}, {"calibration", "calibrationScreen"},
        {"help", "helpScreen"},   {"about", "aboutScreen"},       {"login", "loginScreen"}};
    for (const auto& screen : screens) {
        for (bool dark : {false, true}) {
            const QString tag = screen.first + (dark ? "-dark" : "-light");
            QTest::newRow(qPrintable(tag)) << screen.first << screen.second << dark;
        }
    }
}

QString TestScreens::openScreen(const QString& name)
{
    QVariant opened;
    if (!QMetaObject::invokeMethod(m_root, "openScreen", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, name))
        || !opened.toBool())
        return QString();
    auto* stack = m_root->findChild<QQuickItem*>(QStringLiteral("screenStack"));
    QQuickItem* screen = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    return screen ? screen->objectName() : QString();
}

void TestScreens::screen()
{
    QFETCH(QString, name);
    QFETCH(QString, objectName);
    QFETCH(bool, dark);
    Arvolin* view = Arvolin::getInstance();
    const QPalette palette = dark ? ScreenChecks::darkPalette() : m_lightPalette;
    QGuiApplication::setPalette(palette);
    // Drops the messages of earlier rows, so only this page's messages are checked below.
    takeMessages();

    QCOMPARE(openScreen(name), objectName);
    // Lets the page settle before it is grabbed.
    QTest::qWait(100);

    const QImage grab = view->grabWindow();
    QVERIFY(!grab.isNull());
    // A run with QT_SCALE_FACTOR=2 keeps its own pictures beside the others.
    const QString scale = view->devicePixelRatio() > 1.0 ? QStringLiteral("@%1x").arg(view->devicePixelRatio())
                                                        : QString();
    QVERIFY(grab.save(qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/screenshots/" + name
                      + (dark ? "-dark" : "-light") + scale + ".png"));
    // An empty string means the grab passes the picture check for this palette.
    const QString pictureFault = ScreenChecks::pictureFault(grab, palette);
    QVERIFY2(pictureFault.isEmpty(), qPrintable(pictureFault));

    // Every visible control of the page and of the tool bar.
    const QList<QQuickItem*> controls = ScreenChecks::visibleControls(m_root);
    QVERIFY(!controls.isEmpty());
    // The four checks' faults are gathered first, so one failure reports them all together.
    QStringList faults = ScreenChecks::controlFaults(view, controls);
    faults += ScreenChecks::tabFaults(view, controls);
    faults += ScreenChecks::textColourFaults(m_root, ScreenChecks::paletteTextColours(palette));
    faults += ScreenChecks::overlapFaults(m_root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    // Only messages naming a file under qrc:/qml/ count; other messages are ignored.
    const QStringList qmlFaults = takeMessages().filter(QStringLiteral("qrc:/qml/"));
    QVERIFY2(qmlFaults.isEmpty(), qPrintable(qmlFaults.join('\n')));
}

void TestScreens::unknownScreenIsRefused()
{
    QVariant opened;
    // The call itself must succeed; the refusal is its false result.
    QVERIFY(QMetaObject::invokeMethod(m_root, "openScreen", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, QStringLiteral("nowhere"))));
    QVERIFY(!opened.toBool());
}

void TestScreens::escapeGoesBack()
{
    Arvolin* view = Arvolin::getInstance();
    // screen() may have left the dark palette of its last row.
    QGuiApplication::setPalette(m_lightPalette);
    QCOMPARE(openScreen("home"), QStringLiteral("homeScreen"));
    QCOMPARE(openScreen("settings"), QStringLiteral("settingsScreen"));
    QCOMPARE(openScreen("help"), QStringLiteral("helpScreen"));
    // Each Escape goes back one page in the order they were opened: help, then settings, then
    // home.
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(m_root->property("currentScreen").toString(), QStringLiteral("settings"));
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(m_root->property("currentScreen").toString(), QStringLiteral("home"));
    // Nothing before Home: Escape stays.
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(m_root->property("currentScreen").toString(), QStringLiteral("home"));
}

void TestScreens::ratingChart_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("text");
    // valuesText joins "index: value" pairs with ", "; no values give an empty string.
    QTest::newRow("none") << QVariantList() << "";
    QTest::newRow("rising") << QVariantList{0, 120, 300} << "0: 0, 1: 120, 2: 300";
    QTest::newRow("falling") << QVariantList{0, 300, 100} << "0: 0, 1: 300, 2: 100";
    QTest::newRow("all zero") << QVariantList{0, 0} << "0: 0, 1: 0";
}

// The chart on the statistics screen, over values it is handed: its line
// runs across the plot and rises where the values rise.
void TestScreens::ratingChart()
{
    QFETCH(QVariantList, values);
    QFETCH(QString, text);
    Arvolin* view = Arvolin::getInstance();
    QGuiApplication::setPalette(m_lightPalette);
    QCOMPARE(openScreen("help"), QStringLiteral("helpScreen"));
    QQmlComponent component(view->engine(), QUrl(QStringLiteral("qrc:/qml/components/RatingChart.qml")));
    QVariantList points;
    // x is the index and y the value: {0, 120, 300} becomes (0, 0), (1, 120), (2, 300).
    for (int i = 0; i < values.size(); ++i)
        points << QVariantMap{{"x", i}, {"y", values.at(i)}};
    // The parent is set between beginCreate and completeCreate, so the chart is already in the
    // window when creation completes; the unique_ptr deletes it when the test returns.
    std::unique_ptr<QObject> object(component.beginCreate(view->rootContext()));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* chart = qobject_cast<QQuickItem*>(object.get());
    chart->setParentItem(m_root);
    component.completeCreate();
    chart->setProperty("points", points);
    chart->setZ(100);
    // The chart sits at the root's top-left, so the grab cropped from the origin holds it: 400 x
    // 240 logical pixels, 800 x 480 at ratio 2.
    chart->setSize(QSizeF(400, 240));
    QTest::qWait(150);
    QCOMPARE(chart->property("valuesText").toString(), text);

    // The grab has the window's device pixels; the chart's geometry is in logical ones.
    const qreal ratio = view->devicePixelRatio();
    const QImage grab = view->grabWindow().copy(0, 0, qRound(400 * ratio), qRound(240 * ratio));
    const QRectF logicalPlot = chart->property("plot").toRectF();
    // Scaled to device pixels to match the grab: a plot edge at logical x 40 lies at pixel 80 at
    // ratio 2.
    const QRectF plot(logicalPlot.topLeft() * ratio, logicalPlot.size() * ratio);
    // Only pixels of exactly this colour count as the line.
    const QRgb line = chart->property("lineColour").value<QColor>().rgb();
    // The topmost pixel of the line in a column, -1 where it has none.
    auto lineTop = [&](double x) {
        for (int y = int(plot.top()); y <= int(plot.bottom()); ++y) {
            if (grab.pixel(int(x), y) == line)
                return y;
        }
        return -1;
    };
    QVector<int> tops;
    // Columns start and stop 6 logical pixels inside the plot, one every twentieth of its width: a
    // 300-pixel plot at ratio 1 gives columns 6, 21, and so on up to 291, twenty in all.
    for (double x = plot.left() + 6 * ratio; x < plot.right() - 6 * ratio; x += plot.width() / 20)
        tops << lineTop(x);
    if (values.isEmpty()) {
        // With no values no sampled column may hold the line's colour.
        QVERIFY(std::all_of(tops.begin(), tops.end(), [](int top) { return top < 0; }));
        return;
    }
    QVERIFY2(std::none_of(tops.begin(), tops.end(), [](int top) { return top < 0; }), "the line spans the plot");
    // The middle is index size/2; with four columns that is the third.
    const int first = tops.first(), middle = tops.at(tops.size() / 2), last = tops.last();
    // Screen y grows downwards: a higher value is drawn nearer the top.
    QCOMPARE(middle < first, values.at(1).toInt() > values.at(0).toInt());
    QCOMPARE(last < middle, values.last().toInt() > values.at(1).toInt());
}

// The overlap check over small scenes of known geometry: what it must find and
// what it must let pass (letters apart in wide labels, a row clipped away).
void TestScreens::overlapsAreSeen_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<int>("faults");
    // The second label starts 4 pixels down, inside the first one's text.
    QTest::newRow("label over label") << "Label { text: 'Course' } Label { y: 4; text: 'Grade 1' }" << 1;
    QTest::newRow("button over label") << "Label { text: 'Course' } Button { objectName: 'b'; y: 6; text: 'Go' }" << 1;
    QTest::newRow("side by side") << "Label { text: 'Course' } Label { x: 120; text: 'Grade 1' }" << 0;
    QTest::newRow("wide labels, letters apart")
        << "Label { width: 300; text: 'Left' } Label { width: 300; horizontalAlignment: Text.AlignRight; "
           "text: 'Right' }" << 0;
    QTest::newRow("clipped away under a heading")
        << "Label { text: 'Course' } Item { y: 30; width: 200; height: 100; clip: true; "
           "Label { y: -26; text: 'Grade 1' } }" << 0;
    QTest::newRow("not clipped, under a heading")
        << "Label { text: 'Course' } Item { y: 30; width: 200; height: 100; Label { y: -26; text: 'Grade 1' } }" << 1;
}

void TestScreens::overlapsAreSeen()
{
    QFETCH(QString, scene);
    QFETCH(int, faults);
    QQmlComponent component(Arvolin::getInstance()->engine());
    // The scene is wrapped in a 400 x 200 Item under the QtQuick and Controls imports and compiled
    // from memory without a URL.
    component.setData(("import QtQuick 2.12\nimport QtQuick.Controls 2.12\nItem { width: 400; height: 200; "
                       + scene + " }").toUtf8(), QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QVERIFY(item);
    // In the window only while the check runs, and out again before the unique_ptr deletes it.
    item->setParentItem(m_root);
    const QStringList found = ScreenChecks::overlapFaults(item);
    item->setParentItem(nullptr);
    QVERIFY2(found.size() == faults, qPrintable(found.join('\n')));
}

void TestScreens::focusInSightOnceLaidOut_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Each row goes from one help page to another, named by their files in the docs folder.
    QTest::newRow("keys to contents") << "keys.html" << "index.html";
    QTest::newRow("contents to screens") << "index.html" << "screens.html";
    QTest::newRow("screens to keys") << "screens.html" << "keys.html";
}

// The help text changes and the control below it takes the focus before the
// page is laid out anew (keys pressed faster than a frame): once laid out,
// the control lies wholly in the page's visible part.
void TestScreens::focusInSightOnceLaidOut()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    Arvolin* view = Arvolin::getInstance();
    QGuiApplication::setPalette(m_lightPalette);
    const QString docsPath = view->docsPath;
    // Restores the docs folder when the test returns, also on an early return from a failed check.
    const auto restore = qScopeGuard([&] { view->docsPath = docsPath; });
    view->docsPath = qEnvironmentVariable("ARVOLIN_BUILD_DIR") + QStringLiteral("/Resources/docs");
    QCOMPARE(openScreen("help"), QStringLiteral("helpScreen"));
    auto* stack = m_root->findChild<QQuickItem*>(QStringLiteral("screenStack"));
    QQuickItem* screen = stack->property("currentItem").value<QQuickItem*>();
    auto* button = screen->findChild<QQuickItem*>(QStringLiteral("openHelpPagesButton"));
    QVERIFY(button);
    QVERIFY(screen->setProperty("helpPage", from));
    // A non-empty text shows the first page loaded from the build's docs.
    QVERIFY(!screen->property("helpText").toString().isEmpty());
    // The page buttons come from a repeater: the item tree holds them.
    std::function<QQuickItem*(QQuickItem*)> pageButtonIn = [&](QQuickItem* item) -> QQuickItem* {
        // The button for "index.html" is named "helpPage_index.html".
        if (item->objectName() == QStringLiteral("helpPage_") + to)
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = pageButtonIn(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem* pageButton = pageButtonIn(screen);
    QVERIFY(pageButton);
    // Focus leaves the button first, so taking it back below is a real change.
    pageButton->forceActiveFocus(Qt::TabFocusReason);
    QTest::qWait(100);
    QVERIFY(!button->hasActiveFocus());

    // The page changes and the button takes focus in the same turn of the event loop, before any
    // layout runs.
    QVERIFY(screen->setProperty("helpPage", to));
    button->forceActiveFocus(Qt::TabFocusReason);
    // Time for the new page to be laid out.
    QTest::qWait(150);
    const QRectF rect = button->mapRectToScene(button->boundingRect());
    QVERIFY(button->hasActiveFocus());
    // The button must lie wholly inside the window; the message gives its top and bottom.
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(view->size())).contains(rect),
             qPrintable(QStringLiteral("the button at y %1 to %2, the window %3 high")
                            .arg(rect.top()).arg(rect.bottom()).arg(view->height())));
    // Every clipping ancestor must show the whole button; ancestors that do not clip are passed
    // over.
    for (const QQuickItem* parent = button->parentItem(); parent; parent = parent->parentItem()) {
        const QRectF shown = parent->mapRectToScene(parent->boundingRect());
        QVERIFY2(!parent->clip() || shown.contains(rect),
                 qPrintable(QStringLiteral("the button at y %1 to %2, its page shows %3 to %4")
                                .arg(rect.top()).arg(rect.bottom()).arg(shown.top()).arg(shown.bottom())));
    }
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
