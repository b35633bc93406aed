// The QML interface as the application shows it: main.qml from course.dat in
// the application's own 800 x 600 view, each screen opened in a light and a
// dark palette, drawn and saved under <build>/screenshots/, with its controls
// checked for names, Tab reachability, bounds and palette colours.

#include "arvolin.h"
#include "audio.h"
#include "jackdummyserver.h"
#include "qmlfacade.h"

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
#include <QtTest>

#include <algorithm>
#include <memory>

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

void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    if (!item->isVisible() || item->opacity() == 0.0)
        return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput"))
        texts << item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collectTexts(child, texts);
}

bool insideFlickable(const QQuickItem* item)
{
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e), text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x40));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x4a, 0x8b, 0xd8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x4c));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    return palette;
}

// The text colours a screen may use: the palette's text roles.
QSet<QRgb> paletteTextColours(const QPalette& palette)
{
    QSet<QRgb> colours;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                         QPalette::HighlightedText, QPalette::BrightText, QPalette::Highlight,
                                         QPalette::PlaceholderText, QPalette::Link, QPalette::ToolTipText})
            colours.insert(palette.color(group, role).rgb());
    }
    return colours;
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

private:
    QString openScreen(const QString& name);

    JackDummyServer m_server;
    QQuickItem* m_root = nullptr;
    QPalette m_lightPalette;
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
    QCOMPARE(m_root->objectName(), QStringLiteral("mainRoot"));
    QDir(buildDir).mkpath(QStringLiteral("screenshots"));
    m_lightPalette = QGuiApplication::palette();
}

void TestScreens::cleanupTestCase()
{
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
    m_server.stop();
}

void TestScreens::screen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<bool>("dark");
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
    const QPalette palette = dark ? darkPalette() : m_lightPalette;
    QGuiApplication::setPalette(palette);
    takeMessages();

    QCOMPARE(openScreen(name), objectName);
    QTest::qWait(100);

    const QImage grab = view->grabWindow();
    QVERIFY(!grab.isNull());
    // A run with QT_SCALE_FACTOR=2 keeps its own pictures beside the others.
    const QString scale = view->devicePixelRatio() > 1.0 ? QStringLiteral("@%1x").arg(view->devicePixelRatio())
                                                        : QString();
    QVERIFY(grab.save(qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/screenshots/" + name
                      + (dark ? "-dark" : "-light") + scale + ".png"));
    const QRgb first = grab.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < grab.height() && !varied; y += 3) {
        for (int x = 0; x < grab.width() && !varied; x += 3)
            varied = grab.pixel(x, y) != first;
    }
    QVERIFY2(varied, "the screen is drawn in more than one colour");
    // The page's background is the palette's window colour.
    const QRgb background = grab.pixel(grab.width() / 2, grab.height() - 4);
    QCOMPARE(QColor(background).name(), palette.color(QPalette::Window).name());

    // Every visible control of the page and of the tool bar.
    QList<QQuickItem*> controls;
    collectControls(m_root, controls);
    QVERIFY(!controls.isEmpty());
    const QRectF window(0, 0, view->width(), view->height());
    for (QQuickItem* control : qAsConst(controls)) {
        const QString what = QStringLiteral("%1 (%2)").arg(control->objectName(), control->metaObject()->className());
        QVERIFY2(!control->objectName().isEmpty(), qPrintable(what));
        const QVariant policy = control->property("focusPolicy");
        const bool tabbable = policy.isValid() ? (policy.toInt() & Qt::TabFocus) != 0 : control->activeFocusOnTab();
        QVERIFY2(tabbable, qPrintable(what));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(what));
        // A scrolled page may hold controls below the fold, never beside it.
        const QRectF bounds = control->mapRectToScene(control->boundingRect());
        const bool fits = insideFlickable(control)
                              ? bounds.left() >= 0 && bounds.right() <= window.right() + 0.5
                              : window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds);
        QVERIFY2(fits, qPrintable(what + QStringLiteral(" at %1,%2 %3x%4").arg(bounds.x()).arg(bounds.y())
                                              .arg(bounds.width()).arg(bounds.height())));
    }

    // Tab alone reaches every enabled control. Other tests' windows share the display and may take
    // the activation; key focus needs it back.
    QSet<QQuickItem*> reached;
    for (int press = 0; press < 3 * controls.size() + 10; ++press) {
        if (!view->isActive()) {
            view->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(view));
        }
        QTest::keyClick(view, Qt::Key_Tab);
        QQuickItem* focused = view->activeFocusItem();
        for (QQuickItem* item = focused; item; item = item->parentItem())
            reached.insert(item);
    }
    for (QQuickItem* control : qAsConst(controls)) {
        if (control->isEnabled())
            QVERIFY2(reached.contains(control), qPrintable(control->objectName() + " is not reached by Tab; reached: " + [&] { QStringList n; for (auto* i : reached) n << i->objectName() + "/" + i->metaObject()->className(); return n.join(','); }()));
    }

    const QSet<QRgb> allowed = paletteTextColours(palette);
    QList<QQuickItem*> texts;
    collectTexts(m_root, texts);
    for (QQuickItem* text : qAsConst(texts)) {
        const QColor colour = text->property("color").value<QColor>();
        QVERIFY2(allowed.contains(colour.rgb()),
                 qPrintable(QStringLiteral("%1 \"%2\" in %3").arg(text->objectName(), text->property("text").toString(),
                                                                  colour.name())));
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

void TestScreens::escapeGoesBack()
{
    Arvolin* view = Arvolin::getInstance();
    QGuiApplication::setPalette(m_lightPalette);
    QCOMPARE(openScreen("home"), QStringLiteral("homeScreen"));
    QCOMPARE(openScreen("settings"), QStringLiteral("settingsScreen"));
    QCOMPARE(openScreen("help"), QStringLiteral("helpScreen"));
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
    for (int i = 0; i < values.size(); ++i)
        points << QVariantMap{{"x", i}, {"y", values.at(i)}};
    std::unique_ptr<QObject> object(component.beginCreate(view->rootContext()));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* chart = qobject_cast<QQuickItem*>(object.get());
    chart->setParentItem(m_root);
    component.completeCreate();
    chart->setProperty("points", points);
    chart->setZ(100);
    chart->setSize(QSizeF(400, 240));
    QTest::qWait(150);
    QCOMPARE(chart->property("valuesText").toString(), text);

    // The grab has the window's device pixels; the chart's geometry is in logical ones.
    const qreal ratio = view->devicePixelRatio();
    const QImage grab = view->grabWindow().copy(0, 0, qRound(400 * ratio), qRound(240 * ratio));
    const QRectF logicalPlot = chart->property("plot").toRectF();
    const QRectF plot(logicalPlot.topLeft() * ratio, logicalPlot.size() * ratio);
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
    for (double x = plot.left() + 6 * ratio; x < plot.right() - 6 * ratio; x += plot.width() / 20)
        tops << lineTop(x);
    if (values.isEmpty()) {
        QVERIFY(std::all_of(tops.begin(), tops.end(), [](int top) { return top < 0; }));
        return;
    }
    QVERIFY2(std::none_of(tops.begin(), tops.end(), [](int top) { return top < 0; }), "the line spans the plot");
    const int first = tops.first(), middle = tops.at(tops.size() / 2), last = tops.last();
    // Screen y grows downwards: a higher value is drawn nearer the top.
    QCOMPARE(middle < first, values.at(1).toInt() > values.at(0).toInt());
    QCOMPARE(last < middle, values.last().toInt() > values.at(1).toInt());
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
