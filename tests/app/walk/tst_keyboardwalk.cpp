// A student who uses only the keyboard goes through the whole application: the
// real start-up (Arvolin::init) with its window, main.qml and facades over the
// sample course, in a temporary data directory, with a private JACK dummy
// server whose loopback ports bring what is played back to the microphone.
// The walk runs inside the application's own event loop and checks what the
// facades hold (the screen shown, the settings stored, the calibration's
// streams, on every stop the focused control's visible focus and accessible
// name) and the pictures of the screens, grabbed in a light and a dark
// palette. The functions named on the command line make one walk; each
// starts from Home on a new database. ARVOLIN_WALK_EDITION=CLS walks the
// classroom edition, which signs in against the scripted cloud server first.

#include "testskip.h"
#include "arvolin.h"
#include "assertrecorder.h"
#include "audio.h"
#include "audioplayer.h"
#include "database.h"
#include "frameworkmanager.h"
#include "frameworktesthelpers.h"
#include "imitationquestionengine.h"
#include "inputcalibrator.h"
#include "inputlevelmeter.h"
#include "jackdummyserver.h"
#include "qmlfacadecourseitem.h"
#include "roleitemmodel.h"
#include "score.h"
#include "screenchecks.h"
#include "pitchcalibrationlistener.h"
#include "pitchcalibrator.h"
#include "pitchtesterlistener.h"
#include "settings.h"
#include "turnstudent.h"
#include "walkdriver.h"
#include "webtestsupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QQuickItem>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <mutex>

namespace {

std::mutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_messages << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Log lines of our QML that name a fault.
QStringList qmlFaults()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    QStringList faults;
    for (const QString& message : qAsConst(g_messages)) {
        if (!message.contains(QLatin1String("qrc:/qml/")))
            continue;
        for (const char* kind : {"Error", "TypeError", "ReferenceError", "Binding loop"}) {
            if (message.contains(QLatin1String(kind))) {
                faults << message;
                break;
            }
        }
    }
    return faults;
}

bool isClassroom()
{
    return qEnvironmentVariable("ARVOLIN_WALK_EDITION") == QLatin1String("CLS");
}

} // namespace

// The classroom edition differs in its sign-in only; the rest is walked once.
#define SKIP_IN_CLASSROOM()                                                                        \
    if (isClassroom())                                                                             \
    QSKIP("walked in the home edition")

// What the walk watches of the engine while it answers: the capture's start,
// the student's turns and the phase the page shows as each marker arrives
// (the page hears the engine first: it connected first).
struct EngineWatch
{
    explicit EngineWatch(ImitationQuestionEngine* watched)
        : engine(watched)
        , ready(watched, &ImitationQuestionEngine::captureBegin)
        , begin(watched, &ImitationQuestionEngine::userInputBegin)
        , end(watched, &ImitationQuestionEngine::userInputEnd)
        , finished(watched, &ImitationQuestionEngine::finished)
    {
        auto* page = qobject_cast<QObject*>(watched->parent());
        auto note = [this, page](const QString& marker) {
            phases << qMakePair(marker, page ? page->property("phase").toString() : QString());
        };
        QObject::connect(watched, &ImitationQuestionEngine::playbackBegin, &context, [=] { note("playbackBegin"); });
        QObject::connect(watched, &ImitationQuestionEngine::preCapture, &context, [=] { note("preCapture"); });
        QObject::connect(watched, &ImitationQuestionEngine::captureBegin, &context, [=] { note("captureBegin"); });
        QObject::connect(watched, &ImitationQuestionEngine::countInBeat, &context,
                         [=](int beat) { note(QStringLiteral("countInBeat%1").arg(beat)); });
        QObject::connect(watched, &ImitationQuestionEngine::userInputBegin, &context, [=] { note("userInputBegin"); });
        QObject::connect(watched, &ImitationQuestionEngine::userInputEnd, &context, [=] { note("userInputEnd"); });
    }

    // What differs from the phase each marker calls for, empty when nothing.
    QStringList phaseFaults() const
    {
        QStringList faults;
        bool capture = false;
        for (const auto& seen : phases) {
            capture = capture || seen.first == QLatin1String("preCapture");
            QString wanted;
            if (seen.first == QLatin1String("playbackBegin"))
                wanted = QStringLiteral("listen");
            else if (seen.first == QLatin1String("preCapture") || seen.first == QLatin1String("captureBegin"))
                wanted = QStringLiteral("getReady");
            else if (seen.first.startsWith(QLatin1String("countInBeat")))
                wanted = capture ? QStringLiteral("getReady") : QStringLiteral("listen");
            else if (seen.first == QLatin1String("userInputBegin"))
                wanted = QStringLiteral("yourTurn");
            else if (seen.first == QLatin1String("userInputEnd"))
                wanted = QStringLiteral("turnOver");
            if (seen.second != wanted)
                faults << QStringLiteral("at %1 the page shows %2, not %3").arg(seen.first, seen.second, wanted);
        }
        return faults;
    }

    ImitationQuestionEngine* engine;
    // The capture, and with it the student's count-in, has begun.
    QSignalSpy ready;
    QSignalSpy begin;
    QSignalSpy end;
    QSignalSpy finished;
    // Receives what the watch notes, and ends it with the watch.
    QObject context;
    QList<QPair<QString, QString>> phases;
};

class KeyboardWalk : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardWalk(const QString& dataDir)
        : m_dataDir(dataDir)
    {
    }

public slots:
    // Stands in for the browser: the help pages' address is recorded.
    void openUrl(const QUrl& url) { m_openedUrls << url; }

private slots:
    void initTestCase();
    void signIn();
    void home();
    void lessonThenExerciseBySpaceTaps();
    void escapeMidQuestion();
    void gradedExercisePage();
    void turnProgressMoves();
    void instructionOnEveryExercisePage();
    void choicesByDigitKeys();
    void quiz();
    void practice();
    void settings();
    void calibrationMeterFollowsATone();
    void calibrationCaptureAndTest();
    void calibrationStopsItsStreams();
    void statistics();
    void help();
    void about();
    void scrollingPagesShowTheirScrollBar();
    void escapeEndsAtHome();
    void focusMovedByAPageIsShown();
    void noQmlFaults();

private:
    bool playTone(double seconds, int frequency = 440);
    double meterLevel() const;
    QString currentScreen() const { return m_driver.currentScreen(); }
    QQuickItem* find(const QString& name) const { return m_driver.find(name); }
    QObject* facade(const QString& key) const { return m_driver.facade(key); }
    QQuickItem* page() const { return m_driver.page(); }
    bool openByToolBar(const QString& screen) { return m_driver.openByToolBar(screen); }
    void key(int key) { m_driver.key(key); }
    QObject* course() const { return facade(QStringLiteral("course")); }
    QObject* currentActivity() const { return course()->property("currentActivity").value<QObject*>(); }
    bool openActivity(const QString& name);
    static int storedMarks()
    {
        return count(didevevu::FrameworkManager::getInstance()->getDatabase()->getDb(), QStringLiteral("marks"));
    }
    void runByTaps(QObject* item, int* graded, bool storesMark = true);
    // What a screen holds besides what every screen must pass, empty when it shows.
    using ContentCheck = std::function<QStringList(const QImage& grab, bool dark)>;
    // Grabs the current screen in the light and the dark palette into
    // <build>/screenshots/walk/ and checks both pictures and the screen's controls;
    // keyOnly names a control that its key reaches instead of Tab.
    void shoot(const QString& name, const ContentCheck& content = ContentCheck(), bool tabs = true,
               const QString& keyOnly = QString());
    // The item's rectangle in the grab's pixels.
    QRect grabRect(const QQuickItem* item) const;
    // The staff of a score on light paper: dark lines, and sharp: as thin
    // at twice the pixels as the score's own drawing makes them.
    QStringList staffFaults(const QImage& grab, const QQuickItem* score) const;
    // Inside the window and every clipping item above it.
    bool whollyShown(const QQuickItem* item) const;
    // Empty when the focused item looks different with the focus than
    // without it, in both palettes: a frame of strongly changed pixels.
    QStringList focusRingFaults(QQuickItem* item);
    // Every area of the current screen that scrolls shows a scroll bar, and
    // Tab reaches its last control and brings it into sight.
    QStringList scrollFaults(const QString& where);
    // A scroll bar's handle as drawn, in both palettes, apart from the window
    // behind it: each a few shades off would leave the bar unseen.
    QStringList handleFaults(const QQuickItem* handle, const QString& what);
    static constexpr double kHandleContrast = 2.0;
    void goOn(const QSignalSpy& marks);
    // Taps Space on the beats of the question's answer while the student's
    // turn lasts, leaving out the note numbered `skipped`; the first tap
    // comes `earlyMs` before its beat.
    void tapAnswer(const EngineWatch& watch, int question, int skipped = -1, int earlyMs = 0);
    // Space after the turn: the graded question stays as it is, nothing is pressed.
    void spaceAfterTheTurn(const QSignalSpy& marks);
    // The graded question's rows, answer and input score are those of its own
    // answer as the question context gives it, not those of an earlier question.
    void checkGradedAgainstOwnAnswer(ImitationQuestionEngine* engine, QObject* context, int question);

    QString m_dataDir;
    QPalette m_lightPalette;
    Arvolin* m_view = nullptr;
    WalkDriver m_driver;
    QList<QUrl> m_openedUrls;
    QString m_tonePath;
    WebTest::CloudServer m_cloud;
};

void KeyboardWalk::initTestCase()
{
    m_view = Arvolin::getInstance();
    QVERIFY(m_view->rootObject());
    QCOMPARE(m_view->rootObject()->objectName(), QStringLiteral("mainRoot"));
    m_driver.attach(m_view);
    // The smallest window the application allows: nothing may be cut off.
    m_view->resize(800, 600);
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");

    QVERIFY2(Audio::inputDeviceList().contains(QStringLiteral("loopback")),
             qPrintable(Audio::inputDeviceList().join(QStringLiteral(", "))));
    m_tonePath = m_dataDir + QStringLiteral("/tone.ogg");
    m_lightPalette = QGuiApplication::palette();
    QVERIFY(QDir().mkpath(qEnvironmentVariable("ARVOLIN_BUILD_DIR") + QStringLiteral("/screenshots/walk")));
}

QStringList KeyboardWalk::staffFaults(const QImage& grab, const QQuickItem* score) const
{
    const QList<int> rows = ScreenChecks::darkRows(grab, grabRect(score));
    int lines = 0, thickest = 0, run = 0;
    for (int i = 0; i < rows.size(); ++i) {
        run = (i > 0 && rows.at(i) == rows.at(i - 1) + 1) ? run + 1 : 1;
        if (run == 1)
            ++lines;
        thickest = qMax(thickest, run);
    }
    QStringList faults;
    if (lines == 0)
        faults << score->objectName() + QStringLiteral(" shows no dark staff line");
    if (thickest > qCeil(2 * m_view->devicePixelRatio()))
        faults << score->objectName() + QStringLiteral(": a staff line is a band %1 pixels high").arg(thickest);
    return faults;
}

bool KeyboardWalk::whollyShown(const QQuickItem* item) const
{
    const QRectF rect = item->mapRectToScene(item->boundingRect());
    if (!item->isVisible() || rect.isEmpty() || !QRectF(QPointF(0, 0), QSizeF(m_view->size())).contains(rect))
        return false;
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->clip() && !parent->mapRectToScene(parent->boundingRect()).contains(rect))
            return false;
    }
    return true;
}

QStringList KeyboardWalk::focusRingFaults(QQuickItem* item)
{
    const QRect area = grabRect(item);
    QImage with[2], without[2];
    for (int dark = 0; dark < 2; ++dark) {
        QGuiApplication::setPalette(dark ? ScreenChecks::darkPalette() : m_lightPalette);
        QTest::qWait(150);
        with[dark] = m_view->grabWindow().copy(area);
    }
    item->setFocus(false);
    for (int dark = 0; dark < 2; ++dark) {
        QGuiApplication::setPalette(dark ? ScreenChecks::darkPalette() : m_lightPalette);
        QTest::qWait(150);
        without[dark] = m_view->grabWindow().copy(area);
    }
    QGuiApplication::setPalette(m_lightPalette);
    item->forceActiveFocus(Qt::TabFocusReason);
    QTest::qWait(50);
    QStringList faults;
    for (int dark = 0; dark < 2; ++dark) {
        // A frame runs round the control: at least its width and height in
        // pixels that change by a third of the scale or more.
        int changed = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                const QColor a = with[dark].pixelColor(x, y), b = without[dark].pixelColor(x, y);
                const int delta = qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
                if (delta >= 85)
                    ++changed;
            }
        }
        if (changed < area.width() + area.height())
            faults << QStringLiteral("%1 (%2): the focus changes %3 pixels of %4x%5")
                          .arg(item->objectName(), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                          .arg(changed).arg(area.width()).arg(area.height());
    }
    return faults;
}

QStringList KeyboardWalk::scrollFaults(const QString& where)
{
    QTest::qWait(100);
    QList<QQuickItem*> flickables, bars;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickFlickable"))
            flickables << item;
        if (item->inherits("QQuickScrollBar"))
            bars << item;
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(m_view->rootObject());
    QStringList faults;
    for (QQuickItem* flickable : qAsConst(flickables)) {
        if (flickable->property("contentHeight").toReal() <= flickable->height() + 1)
            continue;
        const QRectF area = flickable->mapRectToScene(flickable->boundingRect());
        const QString what = where + QStringLiteral(": ") + flickable->objectName() + QLatin1Char(' ')
                             + QString::fromLatin1(flickable->metaObject()->className());
        const QQuickItem* shownHandle = nullptr;
        for (QQuickItem* bar : qAsConst(bars)) {
            const QRectF rect = bar->mapRectToScene(bar->boundingRect());
            const auto* handle = bar->property("contentItem").value<QQuickItem*>();
            if (bar->property("orientation").toInt() == Qt::Vertical && bar->property("size").toReal() < 1.0
                && handle && handle->isVisible() && handle->opacity() > 0.5 && rect.width() > 0
                && rect.top() < area.bottom() && rect.bottom() > area.top()
                && rect.left() >= area.left() - 1 && rect.right() <= area.right() + rect.width() + 1)
                shownHandle = handle;
        }
        if (!shownHandle)
            faults << what + QStringLiteral(" scrolls with no scroll bar in sight");
        else
            faults << handleFaults(shownHandle, what);
        // The last control that takes the focus by Tab, in the content's order.
        QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
        QQuickItem* last = nullptr;
        qreal lastBottom = -1;
        for (QQuickItem* control : ScreenChecks::visibleControls(content)) {
            const QVariant policy = control->property("focusPolicy");
            if (!control->isEnabled() || !policy.isValid() || !(policy.toInt() & Qt::TabFocus))
                continue;
            const qreal bottom = control->mapRectToItem(content, control->boundingRect()).bottom();
            if (bottom >= lastBottom) {
                last = control;
                lastBottom = bottom;
            }
        }
        if (!last)
            continue;
        QQuickItem* reached = m_driver.tabTo(last->objectName());
        QTest::qWait(50);
        if (reached != last)
            faults << what + QStringLiteral(": Tab never reaches its last control ") + last->objectName();
        else if (!whollyShown(last))
            faults << what + QStringLiteral(": its last control %1 stays out of sight when focused")
                                 .arg(last->objectName());
    }
    return faults;
}

QStringList KeyboardWalk::handleFaults(const QQuickItem* handle, const QString& what)
{
    QStringList faults;
    for (bool dark : {false, true}) {
        const QPalette palette = dark ? ScreenChecks::darkPalette() : m_lightPalette;
        QGuiApplication::setPalette(palette);
        QTest::qWait(150);
        const QRect rect = grabRect(handle);
        const QRgb middle = m_view->grabWindow().pixel(rect.center());
        const double contrast = ScreenChecks::contrastRatio(middle, palette.color(QPalette::Window).rgb());
        if (contrast < kHandleContrast)
            faults << what + QStringLiteral(" (%1): its scroll bar's handle %2 stands out of the window's %3 by %4:1")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QColor(middle).name(), palette.color(QPalette::Window).name())
                                 .arg(contrast, 0, 'f', 2);
    }
    QGuiApplication::setPalette(m_lightPalette);
    QTest::qWait(50);
    return faults;
}

QRect KeyboardWalk::grabRect(const QQuickItem* item) const
{
    const qreal ratio = m_view->devicePixelRatio();
    const QRectF scene = item->mapRectToScene(item->boundingRect());
    return QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect();
}

void KeyboardWalk::shoot(const QString& name, const ContentCheck& content, bool tabs, const QString& keyOnly)
{
    const qreal ratio = m_view->devicePixelRatio();
    const QString scale = ratio > 1.0 ? QStringLiteral("@%1x").arg(ratio) : QString();
    QStringList faults;
    for (bool dark : {false, true}) {
        const QPalette palette = dark ? ScreenChecks::darkPalette() : m_lightPalette;
        QGuiApplication::setPalette(palette);
        QTest::qWait(150);
        const QImage grab = m_view->grabWindow();
        const QString file = QStringLiteral("%1/screenshots/walk/%2-%3%4.png")
                                 .arg(qEnvironmentVariable("ARVOLIN_BUILD_DIR"), name,
                                      dark ? QStringLiteral("dark") : QStringLiteral("light"), scale);
        if (!grab.save(file))
            faults << QStringLiteral("could not save ") + file;
        const QString what = name + (dark ? QStringLiteral(" (dark): ") : QStringLiteral(" (light): "));
        const QString picture = ScreenChecks::pictureFault(grab, palette);
        if (!picture.isEmpty())
            faults << what + picture;
        QSet<QRgb> colours = ScreenChecks::paletteTextColours(palette);
        // The grade of each note is written in the grading colours, both palettes' kinds.
        for (const char* grading : {"#1a7a1a", "#c62828", "#8a5200", "#5fd35f", "#ff8a80", "#ffc94d"})
            colours.insert(QColor(grading).rgb());
        const QList<QQuickItem*> controls = ScreenChecks::visibleControls(m_view->rootObject());
        for (const QString& fault : ScreenChecks::controlFaults(m_view, controls)
                                        + ScreenChecks::textColourFaults(m_view->rootObject(), colours)
                                        + ScreenChecks::overlapFaults(m_view->rootObject())) {
            if (keyOnly.isEmpty() || !fault.startsWith(keyOnly + QStringLiteral(" ("))
                || !fault.endsWith(QStringLiteral("takes no focus by Tab")))
                faults << what + fault;
        }
        if (content) {
            for (const QString& fault : content(grab, dark))
                faults << what + fault;
        }
        if (tabs && !dark) {
            // The walk goes on from where the focus was.
            QPointer<QQuickItem> focused = m_view->activeFocusItem();
            for (const QString& fault : ScreenChecks::tabFaults(m_view, controls))
                faults << what + fault;
            if (focused)
                focused->forceActiveFocus(Qt::TabFocusReason);
        }
    }
    QGuiApplication::setPalette(m_lightPalette);
    QTest::qWait(50);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A sine at half of full scale on the output device, the loopback's.
bool KeyboardWalk::playTone(double seconds, int frequency)
{
    QFile::remove(m_tonePath);
    const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                QStringLiteral("-c"), QStringLiteral("2"), m_tonePath,
                                QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                                QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.5")};
    if (QProcess::execute(QStringLiteral("sox"), arguments) != 0)
        return false;
    AudioPlayer* player = AudioPlayer::getInstance();
    return player->prepare(m_tonePath, 0, 0) == 0 && player->playFile(m_tonePath, 0, 0) == 0;
}

double KeyboardWalk::meterLevel() const
{
    QQuickItem* bar = find(QStringLiteral("inputLevelBar"));
    return bar ? bar->property("value").toDouble() : -1;
}

void KeyboardWalk::signIn()
{
    if (!isClassroom())
        QSKIP("the home edition has no sign-in");
    QVERIFY2(m_cloud.start(), qPrintable(m_cloud.failure()));
    // A wrong password first, then the right one; what follows the sign-in is accepted.
    QVERIFY(m_cloud.script(QStringLiteral("/login"), {WebTest::reply(401), WebTest::loginReply()},
                           WebTest::reply(200, "{}")));
    m_view->web.setBaseUrl(m_cloud.url().toString());
    m_view->web.setClassId(WebTest::classId());
    QObject* system = facade(QStringLiteral("system"));
    QVERIFY(system);

    // Nothing but the sign-in (and Help and About) before the student is known.
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    shoot(QStringLiteral("login"));
    for (const char* button : {"statisticsButton", "settingsButton", "calibrationButton"})
        QVERIFY2(!find(QLatin1String(button))->isEnabled(), button);
    QVERIFY(!openByToolBar(QStringLiteral("statistics")));
    QCOMPARE(currentScreen(), QStringLiteral("login"));

    TAB_TO(email, QStringLiteral("emailField"));
    m_driver.type(WebTest::email());
    key(Qt::Key_Return);
    QQuickItem* password = m_view->activeFocusItem();
    QVERIFY(password);
    QCOMPARE(password->objectName(), QStringLiteral("passwordField"));
    QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password
    m_driver.type(QStringLiteral("wrong"));
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!system->property("loginErrorMessage").toString().isEmpty(), 25000);
    QVERIFY(!system->property("isLoggedIn").toBool());
    QCOMPARE(currentScreen(), QStringLiteral("login"));
    QCOMPARE(find(QStringLiteral("loginErrorLabel"))->property("text"), system->property("loginErrorMessage"));

    TAB_TO(passwordAgain, QStringLiteral("passwordField"));
    passwordAgain->setProperty("text", QString());
    m_driver.type(WebTest::password());
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(system->property("isLoggedIn").toBool(), 25000);
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen(), QStringLiteral("home"), 5000);
    QVERIFY(find(QStringLiteral("statisticsButton"))->isEnabled());
    const QStringList paths = m_cloud.paths();
    QVERIFY2(paths.count(QStringLiteral("POST /login")) == 2, qPrintable(paths.join(QStringLiteral(", "))));
}

void KeyboardWalk::home()
{
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen(), QStringLiteral("home"), 5000);
    // The control focused at start shows it as after Tab, in both palettes.
    QQuickItem* first = m_view->activeFocusItem();
    QVERIFY(first);
    const QStringList ring = focusRingFaults(first);
    QVERIFY2(ring.isEmpty(), qPrintable(ring.join(QLatin1Char('\n'))));
    QObject* course = facade(QStringLiteral("course"));
    QVERIFY(course);
    QVERIFY(course->property("rootItem").value<QObject*>());
    QVERIFY(course->property("currentActivity").value<QObject*>());
    QQuickItem* tree = nullptr;
    QTRY_VERIFY((tree = find(QStringLiteral("courseTree"))));
    shoot(QStringLiteral("home"));
    // Scrolled, the course's rows stay below its heading.
    const qreal top = tree->property("contentY").toReal();
    tree->setProperty("contentY", top + tree->height() / 2);
    QTest::qWait(50);
    const QStringList overlaps = ScreenChecks::overlapFaults(m_view->rootObject());
    tree->setProperty("contentY", top);
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QLatin1Char('\n'))));
    if (isClassroom())
        return;

    // Unlocking a grade asks first, on the window colour of either palette;
    // Escape keeps the grade locked.
    QObject* grade = course->property("rootItem").value<QmlFacadeCourseItem*>()->childItems().value(1);
    QVERIFY(grade);
    QCOMPARE(grade->property("state").toInt(), int(QmlFacadeCourseItem::Locked));
    auto* dialog = find(QStringLiteral("courseSummary"))->findChild<QObject*>(QStringLiteral("unlockDialog"));
    QVERIFY(dialog);
    for (bool dark : {false, true}) {
        const QPalette palette = dark ? ScreenChecks::darkPalette() : m_lightPalette;
        QGuiApplication::setPalette(palette);
        TAB_TO(unlock, QStringLiteral("unlockGradeButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(150);
        const QImage grab = m_view->grabWindow();
        grab.save(QStringLiteral("%1/screenshots/walk/unlock-dialog-%2.png")
                      .arg(qEnvironmentVariable("ARVOLIN_BUILD_DIR"), dark ? QStringLiteral("dark")
                                                                          : QStringLiteral("light")));
        const qreal ratio = m_view->devicePixelRatio();
        const QPoint inside((dialog->property("x").toReal() + 6) * ratio, (dialog->property("y").toReal() + 6) * ratio);
        QCOMPARE(QColor(grab.pixel(inside)).name(), palette.color(QPalette::Window).name());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(grade->property("state").toInt(), int(QmlFacadeCourseItem::Locked));
    }
    QGuiApplication::setPalette(m_lightPalette);
}

// Opens an activity from the course tree on Home: one Tab stop, the arrow
// keys to the row, Enter to open.
bool KeyboardWalk::openActivity(const QString& name)
{
    if (!openByToolBar(QStringLiteral("home")))
        return false;
    QQuickItem* tree = m_driver.tabTo(QStringLiteral("courseTree"));
    if (!tree || !m_driver.focusFault(tree).isEmpty())
        return false;
    auto current = [&] {
        auto* row = tree->property("currentItem").value<QQuickItem*>();
        return row ? row->objectName() : QString();
    };
    for (int press = 0; press < 400 && current() != name; ++press)
        key(press < 200 ? Qt::Key_Down : Qt::Key_Up);
    if (current() != name)
        return false;
    key(Qt::Key_Return);
    return QTest::qWaitFor([&] { return currentScreen() == QLatin1String("activity") && page(); }, 10000);
}

// Starts the run of the page's questions and taps Space on the beats of each
// answer (quarter notes), then goes on by the focused button; the mark of the
// run is stored at the end.
void KeyboardWalk::runByTaps(QObject* item, int* graded, bool storesMark)
{
    QQuickItem* runner = page();
    QVERIFY(runner);
    auto* engine = runner->findChild<ImitationQuestionEngine*>();
    QVERIFY(engine);
    QObject* context = item->property("questionContext").value<QObject*>();
    QVERIFY(context);
    QObject* globals = facade(QStringLiteral("globals"));
    EngineWatch watch(engine);
    QSignalSpy marks(context, SIGNAL(markChanged()));
    const int marksBefore = storedMarks();

    TAB_TO(start, QStringLiteral("startButton"));
    key(Qt::Key_Return);
    const int count = context->property("count").toInt();
    QVERIFY(count > 0);
    QElapsedTimer sinceFirstPlay;
    for (int question = 0; question < count; ++question) {
        QTRY_VERIFY_WITH_TIMEOUT(watch.ready.count() > question, 40000);
        QVERIFY(!globals->property("interactionEnabled").toBool());
        tapAnswer(watch, question);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(watch.finished.count() > question, 30000);
        ++*graded;
        checkGradedAgainstOwnAnswer(engine, context, question);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(globals->property("interactionEnabled").toBool());
        spaceAfterTheTurn(marks);
        if (QTest::currentTestFailed())
            return;
        goOn(marks);
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(marks.count(), 1, 10000);
    if (storesMark)
        QCOMPARE(storedMarks(), marksBefore + 1);
    const double mark = context->property("mark").toDouble();
    QVERIFY(mark >= 0.0 && mark <= 1.0);
}

void KeyboardWalk::checkGradedAgainstOwnAnswer(ImitationQuestionEngine* engine, QObject* context, int question)
{
    QVariantMap attributes;
    QVERIFY(QMetaObject::invokeMethod(context, "question", Q_RETURN_ARG(QVariantMap, attributes),
                                      Q_ARG(int, question)));
    Score own;
    QVERIFY(own.setGMNCode(attributes.value(QStringLiteral("answer")).toString()));
    // One row for every entry up to the last sounding note.
    int rows = 0;
    for (int i = 0; i < own.noteInfoList().size(); ++i) {
        if (own.noteInfoList().at(i).note != Pitch::NONE)
            rows = i + 1;
    }
    QVERIFY(rows > 0);
    // The outcome of every note, in words as well as colours.
    QVERIFY(engine->outcomeModel());
    QVERIFY2(engine->outcomeModel()->rowCount() == rows,
             qPrintable(QStringLiteral("question %1: %2 rows graded, its answer has %3")
                            .arg(question + 1).arg(engine->outcomeModel()->rowCount()).arg(rows)));
    // The page shows this answer, and the input score its notes: tapping
    // colours nothing.
    QCOMPARE(engine->answerScore()->gmnCode(), own.gmnCode());
    QVERIFY(engine->inputScore());
    const QList<Score::NoteInfo>& shown = engine->inputScore()->noteInfoList();
    QCOMPARE(shown.size(), own.noteInfoList().size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i).note, own.noteInfoList().at(i).note);
        QCOMPARE(shown.at(i).octave, own.noteInfoList().at(i).octave);
        QCOMPARE(shown.at(i).start, own.noteInfoList().at(i).start);
    }
}

void KeyboardWalk::tapAnswer(const EngineWatch& watch, int question, int skipped, int earlyMs)
{
    const QSignalSpy& end = watch.end;
    Score* answer = watch.engine->answerScore();
    QVERIFY(answer);
    const double c = TestSupport::turnStart(*watch.engine);
    QVERIFY(c > 0.0);
    int note = 0;
    for (const Score::NoteInfo& info : answer->noteInfoList()) {
        if (info.note == Pitch::NONE)
            continue;
        const double due = c + info.start - (note == 0 ? earlyMs / 1000.0 : 0.0);
        if (!TestSupport::waitUntilHeard(*watch.engine, due, [&] { return end.count() == question; }))
            break;
        if (note != skipped)
            key(Qt::Key_Space);
        ++note;
    }
}

void KeyboardWalk::spaceAfterTheTurn(const QSignalSpy& marks)
{
    QVERIFY(page());
    auto* engine = page()->findChild<ImitationQuestionEngine*>();
    QVERIFY(engine);
    // The page that runs the questions made the engine.
    auto* runner = qobject_cast<QQuickItem*>(engine->parent());
    QVERIFY(runner);
    auto outcomes = [&] {
        QVariantList values;
        for (int row = 0; row < engine->outcomeModel()->rowCount(); ++row)
            values << engine->outcomeModel()->index(row, 0).data(Qt::UserRole + 1);
        return values;
    };
    const QVariantList before = outcomes();
    const int index = runner->property("questionIndex").toInt();
    const int marksBefore = marks.count();
    const int stored = storedMarks();
    QQuickItem* focused = m_view->activeFocusItem();
    const QString screen = currentScreen();
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    QTest::qWait(300);
    QCOMPARE(runner->property("phase").toString(), QStringLiteral("graded"));
    QCOMPARE(runner->property("questionIndex").toInt(), index);
    QCOMPARE(outcomes(), before);
    QCOMPARE(marks.count(), marksBefore);
    QCOMPARE(storedMarks(), stored);
    QCOMPARE(m_view->activeFocusItem(), focused);
    QCOMPARE(currentScreen(), screen);
}

// After a graded question: on to the next one, or to the mark of the run
// when it was the last.
void KeyboardWalk::goOn(const QSignalSpy& marks)
{
    QQuickItem* next = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(marks.count() > 0
                                 || ((next = find(QStringLiteral("nextQuestionButton"))) && next->isVisible()
                                     && next->isEnabled()), 10000);
    if (marks.count() > 0)
        return;
    TAB_TO(button, QStringLiteral("nextQuestionButton"));
    key(Qt::Key_Return);
}

void KeyboardWalk::lessonThenExerciseBySpaceTaps()
{
    SKIP_IN_CLASSROOM();
    QCOMPARE(currentScreen(), QStringLiteral("home"));
    QObject* lesson = currentActivity();
    QVERIFY(lesson);
    QCOMPARE(lesson->property("type").toInt(), int(QmlFacadeCourseItem::Learning));
    TAB_TO(open, QStringLiteral("openActivityButton"));
    key(Qt::Key_Space);
    QTRY_COMPARE(currentScreen(), QStringLiteral("activity"));
    QTRY_VERIFY(page());
    QVERIFY(find(QStringLiteral("exampleScore")));
    // The page scrolls as focus moves: the staff is checked on an example in full view.
    shoot(QStringLiteral("lesson"), [&](const QImage& grab, bool) {
        for (QQuickItem* example : m_driver.findAll(QStringLiteral("exampleScore"))) {
            if (whollyShown(example))
                return staffFaults(grab, example);
        }
        return QStringList{QStringLiteral("no example score is wholly shown")};
    });

    TAB_TO(done, QStringLiteral("lessonDoneButton"));
    key(Qt::Key_Return);
    QCOMPARE(lesson->property("state").toInt(), int(QmlFacadeCourseItem::Completed));
    QObject* exercise = currentActivity();
    QVERIFY(exercise != lesson);
    QCOMPARE(exercise->property("type").toInt(), int(QmlFacadeCourseItem::Exercise));
    // The screen follows the current activity.
    QTRY_VERIFY(page() && page()->findChild<ImitationQuestionEngine*>());

    int graded = 0;
    runByTaps(exercise, &graded);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(graded, exercise->property("questionContext").value<QObject*>()->property("count").toInt());
    // Every question was tapped on its beats: the run passes and completes the exercise.
    const double mark = exercise->property("questionContext").value<QObject*>()->property("mark").toDouble();
    QVERIFY2(exercise->property("state").toInt() == int(QmlFacadeCourseItem::Completed),
             qPrintable(QStringLiteral("the exercise did not pass (mark %1)").arg(mark, 0, 'f', 2)));
    TAB_TO(next, QStringLiteral("continueButton"));
    key(Qt::Key_Return);
    QTRY_VERIFY(currentActivity() != exercise);
}

void KeyboardWalk::escapeMidQuestion()
{
    SKIP_IN_CLASSROOM();
    QCOMPARE(currentScreen(), QStringLiteral("activity"));
    QTRY_VERIFY(page());
    auto* engine = page()->findChild<ImitationQuestionEngine*>();
    QVERIFY(engine);
    QObject* globals = facade(QStringLiteral("globals"));
    QSignalSpy begin(engine, &ImitationQuestionEngine::userInputBegin);
    TAB_TO(start, QStringLiteral("startButton"));
    key(Qt::Key_Return);
    QTRY_VERIFY(!globals->property("interactionEnabled").toBool());
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(globals->property("interactionEnabled").toBool(), 5000);
    // The question stopped; nothing plays, the page stays, and no turn of the student follows.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->sequencer().isPlaying(), 5000);
    QCOMPARE(currentScreen(), QStringLiteral("activity"));
    QTest::qWait(3000);
    QCOMPARE(begin.count(), 0);
    QVERIFY(globals->property("interactionEnabled").toBool());
    // A second Escape, with nothing running, goes back a screen.
    key(Qt::Key_Escape);
    QTRY_VERIFY(currentScreen() != QLatin1String("activity"));
}

// One question answered with a note left out: each note's grade shows in
// words and on the music in the grading colours as it comes, the missed one
// in the wrong colour, on staff lines that stay dark on the score's paper.
void KeyboardWalk::gradedExercisePage()
{
    SKIP_IN_CLASSROOM();
    // The rest of the course open, as in the practice edition, so that the
    // walk reaches any activity without the ones before it.
    QVERIFY(QMetaObject::invokeMethod(course(), "unlockAllContent"));
    QVERIFY(openActivity(QStringLiteral("activity_0_0_1")));
    auto* engine = page()->findChild<ImitationQuestionEngine*>();
    QVERIFY(engine);
    QObject* globals = facade(QStringLiteral("globals"));
    EngineWatch watch(engine);

    TAB_TO(start, QStringLiteral("startButton"));
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(watch.ready.count() > 0, 40000);
    const int notes = engine->answerScore()->noteCount();
    QVERIFY(notes > 1);
    // The instruction stays beside the question.
    QQuickItem* instruction = find(QStringLiteral("instructionLabel"));
    QVERIFY(instruction && instruction->isVisible());
    QVERIFY(!instruction->property("text").toString().isEmpty());
    // The first tap a little early, within the perfect window, the last note left out.
    tapAnswer(watch, 0, notes - 1, 20);
    // Two more taps once the turn is over change nothing.
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.count() > 0, 30000);
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished.count() > 0, 30000);
    QTRY_VERIFY(globals->property("interactionEnabled").toBool());
    const QStringList phaseFaults = watch.phaseFaults();
    QVERIFY2(phaseFaults.isEmpty(), qPrintable(phaseFaults.join(QStringLiteral("; "))));

    // Every note's row: a tick, an approximate sign or a cross, its number and its grade in words.
    const QRegularExpression row(QStringLiteral("^(\u2713|\u2248|\u2717) (\\d+): (perfect|close, a little early|"
                                                "close, a little late|close, very early|close, very late|"
                                                "wrong or missed)$"));
    bool anyCorrect = false;
    for (int note = 0; note < notes; ++note) {
        QQuickItem* label = find(QStringLiteral("outcomeRow%1").arg(note));
        QVERIFY2(label, qPrintable(QString::number(note)));
        const QString text = label->property("text").toString();
        const QRegularExpressionMatch match = row.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(2).toInt(), note + 1);
        const bool correct = match.captured(3) == QLatin1String("perfect");
        QCOMPARE(match.captured(1) == QStringLiteral("\u2713"), correct);
        QCOMPARE(match.captured(1) == QStringLiteral("\u2717"), match.captured(3) == QLatin1String("wrong or missed"));
        anyCorrect = anyCorrect || correct;
    }
    QCOMPARE(find(QStringLiteral("outcomeRow0"))->property("text").toString(), QStringLiteral("\u2713 1: perfect"));
    QCOMPARE(find(QStringLiteral("outcomeRow%1").arg(notes - 1))->property("text").toString(),
             QStringLiteral("\u2717 %1: wrong or missed").arg(notes));

    QQuickItem* input = find(QStringLiteral("inputScore"));
    QQuickItem* paper = find(QStringLiteral("inputSurfacePaper"));
    QVERIFY(input && paper);
    shoot(QStringLiteral("exercise"), [&](const QImage& grab, bool) {
        QStringList faults = staffFaults(grab, input);
        const QRect area = grabRect(paper);
        if (ScreenChecks::countColour(grab, area, {QColor("#c62828").rgb()}) == 0)
            faults << QStringLiteral("the missed note is not marked in the wrong colour");
        if (anyCorrect && ScreenChecks::countColour(grab, area, {QColor("#1a7a1a").rgb()}) == 0)
            faults << QStringLiteral("no correct note is marked in the correct colour");
        return faults;
    });
    // Leaves the run: the page stays usable.
    key(Qt::Key_Escape);
    QTRY_VERIFY(globals->property("interactionEnabled").toBool());
}

// The student's turn shows how much of it is left: the bar fills beat by
// beat as the engine's markers arrive, and is gone once the turn is over.
void KeyboardWalk::turnProgressMoves()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(openActivity(QStringLiteral("activity_0_0_1")));
    auto* engine = page()->findChild<ImitationQuestionEngine*>();
    QVERIFY(engine);
    QObject* globals = facade(QStringLiteral("globals"));
    EngineWatch watch(engine);
    // What the page shows at each beat (it hears the engine first).
    QList<QPair<int, double>> shown;
    QObject::connect(engine, &ImitationQuestionEngine::turnBeat, &watch.context, [&](int beat, int) {
        QQuickItem* bar = find(QStringLiteral("turnProgress"));
        shown << qMakePair(beat, bar && bar->isVisible() ? bar->property("position").toDouble() : -1.0);
    });
    QSignalSpy beats(engine, &ImitationQuestionEngine::turnBeat);

    TAB_TO(start, QStringLiteral("startButton"));
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(watch.begin.count() > 0, 40000);
    QTRY_VERIFY_WITH_TIMEOUT(beats.count() >= 3, 10000);
    QVERIFY(find(QStringLiteral("turnProgressLabel"))->isVisible());
    // The page's Stop is pressed by Escape: Space belongs to the tap area.
    shoot(QStringLiteral("turn"), ContentCheck(), false, QStringLiteral("stopButton"));
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.count() > 0, 30000);
    QVERIFY(!find(QStringLiteral("turnProgress"))->isVisible());
    QVERIFY(shown.size() >= 4);
    const int total = beats.first().at(1).toInt();
    QCOMPARE(shown.size(), total);
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i).first, i + 1);
        QVERIFY2(qAbs(shown.at(i).second - double(i + 1) / total) < 1e-6,
                 qPrintable(QStringLiteral("beat %1: the bar shows %2").arg(i + 1).arg(shown.at(i).second)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished.count() > 0, 30000);
    QTRY_VERIFY(globals->property("interactionEnabled").toBool());
}

// Every exercise, quiz and exam of the shipped course says on its page what
// to do, and its questions bring their own instruction.
void KeyboardWalk::instructionOnEveryExercisePage()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(QMetaObject::invokeMethod(course(), "unlockAllContent"));
    QList<QmlFacadeCourseItem*> activities;
    std::function<void(QmlFacadeCourseItem*)> collect = [&](QmlFacadeCourseItem* item) {
        if (item->type() == QmlFacadeCourseItem::Exercise || item->type() == QmlFacadeCourseItem::Test)
            activities << item;
        for (QmlFacadeCourseItem* child : item->childItems())
            collect(child);
    };
    collect(course()->property("rootItem").value<QmlFacadeCourseItem*>());
    QVERIFY(activities.size() > 30);
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "openScreen", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, QStringLiteral("activity"))));
    QStringList faults;
    // Every text names the input that hears the claps, in the words the page shows.
    QObject* settings = facade(QStringLiteral("settings"));
    const QString clapsHeardBy = settings->property("input_default_clapping").toString();
    auto wordingFaults = [](const QString& text, bool clapping, bool keyboard) {
        QStringList found;
        if (text.contains(QLatin1Char('[')) || text.contains(QLatin1Char('|')))
            found << QStringLiteral("markup left in \"%1\"").arg(text);
        if (!keyboard && text.contains(QLatin1String("Space")))
            found << QStringLiteral("Space named while the microphone listens: \"%1\"").arg(text);
        if (clapping && keyboard && !text.contains(QLatin1String("Space")))
            found << QStringLiteral("the keyboard listens, Space is not named: \"%1\"").arg(text);
        if (clapping && !keyboard && !text.contains(QLatin1String("lap")))
            found << QStringLiteral("the microphone hears claps, clapping is not named: \"%1\"").arg(text);
        return found;
    };
    // The activity screen shows the current activity's page.
    for (QmlFacadeCourseItem* activity : qAsConst(activities)) {
        QVERIFY(QMetaObject::invokeMethod(course(), "setCurrentActivity", Q_ARG(QmlFacadeCourseItem*, activity)));
        QQuickItem* label = nullptr;
        QTRY_VERIFY(page() && page()->property("courseItem").value<QObject*>() == activity
                    && (label = page()->findChild<QQuickItem*>(QStringLiteral("instructionLabel"))));
        if (!label->isVisible() || label->property("text").toString().trimmed().isEmpty())
            faults << activity->name() + QStringLiteral(": no instruction on its page");
        QObject* context = activity->property("questionContext").value<QObject*>();
        for (const char* input : {"keyboard", "mic"}) {
            settings->setProperty("input_default_clapping", QString::fromLatin1(input));
            const bool keyboard = qstrcmp(input, "keyboard") == 0;
            bool clapping = false;
            for (int question = 0; question < context->property("count").toInt(); ++question) {
                QVariantMap attributes;
                QVERIFY(QMetaObject::invokeMethod(context, "question", Q_RETURN_ARG(QVariantMap, attributes),
                                                  Q_ARG(int, question)));
                if (attributes.value(QStringLiteral("instruction")).toString().trimmed().isEmpty())
                    faults << activity->name() + QStringLiteral(": question %1 has no instruction").arg(question + 1);
                if (attributes.value(QStringLiteral("captureType")).toInt() != 1)
                    continue;
                clapping = true;
                QVariant worded;
                QVERIFY(QMetaObject::invokeMethod(page(), "instructionFor", Q_RETURN_ARG(QVariant, worded),
                                                  Q_ARG(QVariant, attributes)));
                for (const QString& fault : wordingFaults(worded.toString(), true, keyboard))
                    faults << activity->name() + QStringLiteral(", question %1: ").arg(question + 1) + fault;
            }
            // The start page speaks of an exercise of claps alike; a test's of all it holds.
            const bool exerciseOfClaps = clapping && activity->type() == QmlFacadeCourseItem::Exercise;
            for (const QString& fault : wordingFaults(label->property("text").toString(), exerciseOfClaps, keyboard))
                faults << activity->name() + QStringLiteral(": ") + fault;
            if (!keyboard && activity == activities.first())
                shoot(QStringLiteral("exercise-claps-on-microphone"), ContentCheck(), false);
        }
        settings->setProperty("input_default_clapping", clapsHeardBy);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void KeyboardWalk::choicesByDigitKeys()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(QMetaObject::invokeMethod(course(), "unlockAllContent"));
    QVERIFY(openActivity(QStringLiteral("activity_0_1_1")));
    QObject* exercise = currentActivity();
    QCOMPARE(exercise->property("name").toString(), QStringLiteral("Exercise: Pitch Comparison 1"));
    QObject* context = exercise->property("questionContext").value<QObject*>();
    QSignalSpy marks(context, SIGNAL(markChanged()));
    QObject* globals = facade(QStringLiteral("globals"));

    TAB_TO(start, QStringLiteral("startButton"));
    key(Qt::Key_Return);
    const int count = context->property("count").toInt();
    QVERIFY(count > 0);
    QElapsedTimer sinceFirstPlay;
    for (int question = 0; question < count; ++question) {
        QVariantMap attributes;
        QVERIFY(QMetaObject::invokeMethod(context, "question", Q_RETURN_ARG(QVariantMap, attributes),
                                          Q_ARG(int, question)));
        const int answer = attributes.value(QStringLiteral("answer")).toInt();
        const QString choice = QStringLiteral("choiceButton%1").arg(answer);
        if (question == 0) {
            // The question plays as it shows; its answers wait until it has played.
            QQuickItem* runner = page();
            QTRY_VERIFY_WITH_TIMEOUT(runner->property("phase").toString() == QLatin1String("choice"), 10000);
            auto* player = runner->property("questionPlayer").value<QObject*>();
            QVERIFY(player);
            QTRY_VERIFY_WITH_TIMEOUT(player->property("playing").toBool(), 10000);
            sinceFirstPlay.start();
            QVERIFY(!runner->property("questionHeard").toBool());
            QVERIFY(!find(choice)->isEnabled());
            key(Qt::Key_1 + answer);
            QCOMPARE(runner->property("phase").toString(), QStringLiteral("choice"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(find(choice) && find(choice)->isVisible() && find(choice)->isEnabled()
                                     && globals->property("interactionEnabled").toBool(), 20000);
        if (question == 0) {
            // The music played: waited on past the start watchdog (counted
            // from when it began), the page reports no device fault.
            const qint64 past = page()->property("startTimeoutMs").toInt() + 1000 - sinceFirstPlay.elapsed();
            QVERIFY(past > 0);
            QTest::qWait(int(past));
            QCOMPARE(page()->property("errorText").toString(), QString());
            QVERIFY(!find(QStringLiteral("errorLabel"))->isVisible());
            QVERIFY(find(choice)->isEnabled());
            shoot(QStringLiteral("choice"));
        }
        key(Qt::Key_1 + answer);
        if (question == 0) {
            // Answered, the question is heard again; its Stop works while it plays.
            QQuickItem* runner = page();
            auto* player = runner->property("questionPlayer").value<QObject*>();
            QTRY_COMPARE(runner->property("phase").toString(), QStringLiteral("graded"));
            TAB_TO(again, QStringLiteral("playQuestionButton"));
            QCOMPARE(again->property("text").toString(), QStringLiteral("Play the question again"));
            key(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(player->property("playing").toBool(), 5000);
            QVERIFY(!globals->property("interactionEnabled").toBool());
            QCOMPARE(again->property("text").toString(), QStringLiteral("Stop"));
            QVERIFY(again->isEnabled() && again->hasActiveFocus());
            shoot(QStringLiteral("choice-heard-again"), ContentCheck(), false);
            key(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!player->property("playing").toBool(), 5000);
            QTRY_VERIFY(globals->property("interactionEnabled").toBool());
            QCOMPARE(runner->property("phase").toString(), QStringLiteral("graded"));
            // Heard again, the question gives the focus back to the way on.
            QTRY_VERIFY(find(QStringLiteral("nextQuestionButton"))->hasActiveFocus());
            shoot(QStringLiteral("choice-heard-again-over"), ContentCheck(), false);
        }
        goOn(marks);
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(marks.count(), 1, 10000);
    QCOMPARE(context->property("mark").toDouble(), 1.0);
    QCOMPARE(exercise->property("state").toInt(), int(QmlFacadeCourseItem::Completed));
}

void KeyboardWalk::quiz()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(openActivity(QStringLiteral("activity_0_0_3")));
    QObject* quiz = currentActivity();
    QCOMPARE(quiz->property("type").toInt(), int(QmlFacadeCourseItem::Test));
    QCOMPARE(quiz->property("parent").value<QObject*>()->property("name").toString(), QStringLiteral("Rhythm"));
    int graded = 0;
    runByTaps(quiz, &graded);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(graded, quiz->property("questionContext").value<QObject*>()->property("count").toInt());
    QQuickItem* result = find(QStringLiteral("markLabel"));
    QVERIFY(result && result->isVisible());
    QVERIFY2(result->property("text").toString().contains(QLatin1String("is now your mark for this activity")),
             qPrintable(result->property("text").toString()));
    shoot(QStringLiteral("result"));
    key(Qt::Key_Escape);
    QTRY_VERIFY(currentScreen() != QLatin1String("activity"));
}

void KeyboardWalk::practice()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(openByToolBar(QStringLiteral("practice")));
    QObject* practice = facade(QStringLiteral("practice"));
    QTRY_VERIFY(page());
    // Only the beat-tapping items, whose answers are taps on the beat.
    QStringList checks;
    for (QQuickItem* item : m_driver.findAll(QStringLiteral("itemCheck_"))) {
        if (item->isVisible() && item->isEnabled())
            checks << item->objectName();
    }
    QVERIFY(checks.size() > 1);
    shoot(QStringLiteral("practice"));
    bool chosen = false;
    for (const QString& name : qAsConst(checks)) {
        TAB_TO(check, name);
        const bool wanted = name.contains(QLatin1String("Beat Tapping"));
        if (check->property("checked").toBool() != wanted)
            key(Qt::Key_Space);
        QCOMPARE(check->property("checked").toBool(), wanted);
        chosen = chosen || wanted;
    }
    QVERIFY(chosen);
    TAB_TO(count, QStringLiteral("questionCount"));
    for (int press = 0; press < 60 && count->property("value").toInt() > 2; ++press)
        key(Qt::Key_Down);
    QCOMPARE(count->property("value").toInt(), 2);

    const int sessions = practice->property("totalSessions").toInt();
    // No session yet has no points of its own to show.
    if (sessions == 0)
        QCOMPARE(find(QStringLiteral("lastPracticePointsLabel"))->property("text").toString(), QStringLiteral("none yet"));
    TAB_TO(start, QStringLiteral("practiceStartButton"));
    key(Qt::Key_Return);
    int graded = 0;
    runByTaps(practice->property("activity").value<QObject*>(), &graded, false);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(graded, 2);
    // The statistics after the session count it.
    QTRY_COMPARE(practice->property("totalSessions").toInt(), sessions + 1);
    QCOMPARE(find(QStringLiteral("lastPracticePointsLabel"))->property("text").toString(),
             QString::number(practice->property("lastPracticePoints").toInt()));
    // Escape leaves the session for the list of items.
    key(Qt::Key_Escape);
    QCOMPARE(currentScreen(), QStringLiteral("practice"));
    TAB_TO(startAgain, QStringLiteral("practiceStartButton"));
}

void KeyboardWalk::settings()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(openByToolBar(QStringLiteral("settings")));
    Settings* settings = Settings::instance();
    QObject* system = facade(QStringLiteral("system"));

    // The devices: Down in a closed list takes the next entry, as a student
    // goes through it.
    for (const QString& box : {QStringLiteral("inputDeviceBox"), QStringLiteral("outputDeviceBox")}) {
        TAB_TO(list, box);
        for (int press = 0; press < 10 && list->property("currentText").toString() != QLatin1String("loopback");
             ++press)
            key(Qt::Key_Down);
        QCOMPARE(list->property("currentText").toString(), QStringLiteral("loopback"));
    }
    QCOMPARE(settings->input_device(), QStringLiteral("loopback"));
    QCOMPARE(settings->output_device(), QStringLiteral("loopback"));
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("loopback"));

    QSignalSpy inputs(system, SIGNAL(inputDeviceListChanged()));
    QSignalSpy outputs(system, SIGNAL(outputDeviceListChanged()));
    TAB_TO(refresh, QStringLiteral("refreshDevicesButton"));
    key(Qt::Key_Space);
    QCOMPARE(inputs.count(), 1);
    QCOMPARE(outputs.count(), 1);
    QCOMPARE(find(QStringLiteral("inputDeviceBox"))->property("currentText").toString(), QStringLiteral("loopback"));

    // Volume and sensitivity move a step per arrow key and are stored.
    TAB_TO(volumeSlider, QStringLiteral("volumeSlider"));
    const double volume = settings->output_volume();
    key(Qt::Key_Left);
    QVERIFY(qAbs(settings->output_volume() - qMax(0.0, volume - 0.05)) < 1e-6);
    for (int press = 0; press < 25; ++press)
        key(Qt::Key_Right);
    QCOMPARE(settings->output_volume(), 1.0);
    TAB_TO(sensitivitySlider, QStringLiteral("sensitivitySlider"));
    const double sensitivity = settings->input_sensitivity();
    key(sensitivity > 0.5 ? Qt::Key_Left : Qt::Key_Right);
    QVERIFY(qAbs(settings->input_sensitivity() - sensitivity) > 0.01);

    // Clapping heard by the microphone, and back to the keyboard for the exercises.
    TAB_TO(clapping, QStringLiteral("clappingSourceBox"));
    // Each list shows the stored source from the start.
    QCOMPARE(clapping->property("currentValue").toString(), settings->input_default_clapping());
    key(Qt::Key_Down);
    QCOMPARE(settings->input_default_clapping(), QStringLiteral("mic"));
    key(Qt::Key_Up);
    QCOMPARE(settings->input_default_clapping(), QStringLiteral("keyboard"));
    TAB_TO(singing, QStringLiteral("singingSourceBox"));
    QCOMPARE(singing->property("currentValue").toString(), settings->input_default_singing());
    TAB_TO(playing, QStringLiteral("playingSourceBox"));
    QCOMPARE(playing->property("currentValue").toString(), settings->input_default_playing());
    shoot(QStringLiteral("settings"));

    // Each open list's selected row, read from the picture, in both palettes.
    QStringList faults;
    for (const QString& box : {QStringLiteral("inputDeviceBox"), QStringLiteral("outputDeviceBox"),
                               QStringLiteral("clappingSourceBox"), QStringLiteral("singingSourceBox"),
                               QStringLiteral("playingSourceBox")}) {
        for (bool dark : {false, true}) {
            QGuiApplication::setPalette(dark ? ScreenChecks::darkPalette() : m_lightPalette);
            TAB_TO(list, box);
            auto* popup = list->property("popup").value<QObject*>();
            QVERIFY(popup);
            key(Qt::Key_Space);
            QTRY_VERIFY(popup->property("opened").toBool());
            auto* rows = popup->property("contentItem").value<QQuickItem*>();
            QQuickItem* selected = rows ? rows->property("currentItem").value<QQuickItem*>() : nullptr;
            QVERIFY2(selected, qPrintable(box));
            QTest::qWait(150);
            const QImage grab = m_view->grabWindow();
            const QString name = QStringLiteral("%1/screenshots/walk/settings-%2-open-%3.png")
                                     .arg(qEnvironmentVariable("ARVOLIN_BUILD_DIR"), box,
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            grab.save(name);
            const double contrast = ScreenChecks::textContrast(grab, grabRect(selected));
            if (contrast < 4.5)
                faults << QStringLiteral("%1 (%2): the selected row's text has a contrast of %3")
                              .arg(box, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                              .arg(contrast, 0, 'f', 2);
            key(Qt::Key_Escape);
            QTRY_VERIFY(!popup->property("visible").toBool());
            QCOMPARE(currentScreen(), QStringLiteral("settings"));
        }
    }
    QGuiApplication::setPalette(m_lightPalette);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void KeyboardWalk::calibrationMeterFollowsATone()
{
    SKIP_IN_CLASSROOM();
    QVERIFY(openByToolBar(QStringLiteral("calibration")));
    InputLevelMeter* meter = InputCalibrator::getInstance()->inputLevelMeter();
    QTRY_VERIFY_WITH_TIMEOUT(meter->sequencer().isPlaying(), 5000);
    QSignalSpy levels(meter, &InputLevelMeter::newInputLevel);
    QVERIFY(levels.wait(5000));
    // Silence on the loopback before the tone.
    QTRY_VERIFY_WITH_TIMEOUT(meterLevel() < 0.01, 5000);

    QVERIFY(playTone(2.0));
    // A sine of amplitude 0.5 has a mean absolute value of about 0.32.
    QTRY_VERIFY_WITH_TIMEOUT(meterLevel() > 0.15, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!AudioPlayer::getInstance()->isPlaying(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(meterLevel() < 0.01, 10000);
}

void KeyboardWalk::calibrationCaptureAndTest()
{
    SKIP_IN_CLASSROOM();
    QCOMPARE(currentScreen(), QStringLiteral("calibration"));
    InputCalibrator* calibration = InputCalibrator::getInstance();
    PitchCalibrator* calibrator = calibration->calibrator();
    QQuickItem* status = find(QStringLiteral("calibrationStatus"));
    QVERIFY(status);

    // A tone while measuring calibrates the microphone.
    TAB_TO(measure, QStringLiteral("startCaptureButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    // One stream at a time: the meter rests while the capture listens.
    QTRY_VERIFY_WITH_TIMEOUT(!calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);
    QVERIFY(playTone(1.5));
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->peakAmplitude() > 0.3, 10000);
    key(Qt::Key_Space);
    QVERIFY(calibrator->calibrated());
    QVERIFY(Settings::instance()->input_mic_calibrated());
    QVERIFY2(status->property("text").toString().startsWith(QStringLiteral("The microphone is calibrated")),
             qPrintable(status->property("text").toString()));
    QTRY_VERIFY_WITH_TIMEOUT(!AudioPlayer::getInstance()->isPlaying(), 10000);

    // Measuring silence fails and says so.
    QCOMPARE(m_view->activeFocusItem(), measure);
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    QTest::qWait(500);
    key(Qt::Key_Space);
    QCOMPARE(status->property("text").toString(),
             QStringLiteral("Could not detect your input.  Is the microphone working?"));
    QVERIFY(!Settings::instance()->input_mic_calibrated());
    QTRY_VERIFY_WITH_TIMEOUT(calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);

    // The test names the note it hears.
    TAB_TO(test, QStringLiteral("testButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->tester()->sequencer().isPlaying(), 5000);
    QVERIFY(!calibration->inputLevelMeter()->sequencer().isPlaying());
    QVERIFY(playTone(2.0));
    QQuickItem* heard = find(QStringLiteral("heardNoteLabel"));
    QVERIFY(heard);
    QTRY_VERIFY_WITH_TIMEOUT(heard->property("text").toString().startsWith(QStringLiteral("Heard: A")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!AudioPlayer::getInstance()->isPlaying(), 10000);
    // Tab would move on from the test, which ends it; the next step leaves the screen mid-test.
    shoot(QStringLiteral("calibration"), ContentCheck(), false);
}

// Leaving the screen mid-test stops every stream of the calibration.
void KeyboardWalk::calibrationStopsItsStreams()
{
    SKIP_IN_CLASSROOM();
    InputCalibrator* calibration = InputCalibrator::getInstance();
    PitchCalibrator* calibrator = calibration->calibrator();
    QVERIFY(calibrator->tester()->sequencer().isPlaying());
    key(Qt::Key_Escape);
    QTRY_VERIFY(currentScreen() != QLatin1String("calibration"));
    QTRY_VERIFY_WITH_TIMEOUT(!calibrator->tester()->sequencer().isPlaying(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);
    QVERIFY(!calibrator->calibrationListener()->sequencer().isPlaying());

    // And mid-measuring, by the tool bar.
    QVERIFY(openByToolBar(QStringLiteral("calibration")));
    TAB_TO(measure, QStringLiteral("startCaptureButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    QVERIFY(openByToolBar(QStringLiteral("home")));
    QTRY_VERIFY_WITH_TIMEOUT(!calibrator->calibrationListener()->sequencer().isPlaying(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!calibration->inputLevelMeter()->sequencer().isPlaying(), 5000);
}

// After the exercises, the quiz and the practice of the walk: the rating
// drawn as a line over its recorded values, and the quiz's mark.
void KeyboardWalk::statistics()
{
    QVERIFY(openByToolBar(QStringLiteral("statistics")));
    QVERIFY(find(QStringLiteral("statisticsScreen")));
    if (isClassroom()) {
        shoot(QStringLiteral("statistics-signed-in"));
        return;
    }
    QQuickItem* chart = find(QStringLiteral("ratingChart"));
    QVERIFY(chart);
    QTRY_VERIFY(chart->property("points").toList().size() > 1);
    QVERIFY(!find(QStringLiteral("ratingValues"))->property("text").toString().isEmpty());
    QVERIFY(find(QStringLiteral("quizMarkRow")));
    shoot(QStringLiteral("statistics"), [&](const QImage& grab, bool) {
        const QRgb line = chart->property("lineColour").value<QColor>().rgb();
        const QRectF plot = chart->property("plot").toRectF();
        const QRect area = grabRect(chart);
        const qreal ratio = m_view->devicePixelRatio();
        const QRect plotArea(area.topLeft() + (plot.topLeft() * ratio).toPoint(), (plot.size() * ratio).toSize());
        // The line crosses most of the plot's columns.
        int columns = 0, crossed = 0;
        for (int x = plotArea.left() + 4; x < plotArea.right() - 4; x += 8, ++columns) {
            if (ScreenChecks::countColour(grab, QRect(x, plotArea.top(), 1, plotArea.height()), {line}) > 0)
                ++crossed;
        }
        return crossed * 10 >= columns * 8 ? QStringList()
                                           : QStringList{QStringLiteral("the rating's line crosses %1 of %2 columns")
                                                             .arg(crossed).arg(columns)};
    });
}

void KeyboardWalk::help()
{
    QVERIFY(openByToolBar(QStringLiteral("help")));
    // The help itself shows, without a browser, and each page is reached by the keyboard.
    QQuickItem* text = find(QStringLiteral("helpPageText"));
    QVERIFY(text);
    QVERIFY2(text->property("text").toString().contains(QLatin1String("The course")),
             qPrintable(text->property("text").toString()));
    shoot(QStringLiteral("help"));
    TAB_TO(keys, QStringLiteral("helpPage_keys.html"));
    key(Qt::Key_Return);
    QVERIFY(text->property("text").toString().contains(QLatin1String("Space")));
    QVERIFY(!text->property("text").toString().contains(QLatin1String("The course")));
    // The sign-in is described where the edition signs in, and only there.
    TAB_TO(screens, QStringLiteral("helpPage_screens.html"));
    key(Qt::Key_Return);
    QVERIFY(text->property("text").toString().contains(QLatin1String("Home")));
    QCOMPARE(text->property("text").toString().contains(QLatin1String("Sign in")), isClassroom());
    shoot(QStringLiteral("help-screens"), ContentCheck(), false);
    TAB_TO(contents, QStringLiteral("helpPage_index.html"));
    key(Qt::Key_Return);
    TAB_TO(open, QStringLiteral("openHelpPagesButton"));
    key(Qt::Key_Return);
    QCOMPARE(m_openedUrls.size(), 1);
    QVERIFY(m_openedUrls.first().isLocalFile());
    QCOMPARE(QFileInfo(m_openedUrls.first().toLocalFile()).fileName(), QStringLiteral("index.html"));
    QVERIFY(QFileInfo::exists(m_openedUrls.first().toLocalFile()));
}

void KeyboardWalk::about()
{
    QVERIFY(openByToolBar(QStringLiteral("about")));
    shoot(QStringLiteral("about"));
    QVERIFY(m_view->splash);
    m_view->splash->hide();
    TAB_TO(show, QStringLiteral("aboutWindowButton"));
    key(Qt::Key_Space);
    QTRY_VERIFY(m_view->splash->isVisible());
    m_view->splash->hide();
    m_view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
}

// The smallest window: wherever a page goes on below, the student sees a
// scroll bar, and Tab brings the page's last control into sight.
void KeyboardWalk::scrollingPagesShowTheirScrollBar()
{
    QStringList faults;
    for (const char* screen : {"home", "statistics", "practice", "settings", "calibration", "help", "about"}) {
        QVERIFY(openByToolBar(QString::fromLatin1(screen)));
        // The practice page comes through a loader.
        if (qstrcmp(screen, "practice") == 0)
            QTRY_VERIFY(page());
        faults << scrollFaults(QString::fromLatin1(screen));
    }
    if (!isClassroom()) {
        // The first lesson, whose Done lies below the fold, and an exercise.
        QVERIFY(QMetaObject::invokeMethod(course(), "unlockAllContent"));
        for (const char* activity : {"activity_0_0_0", "activity_0_0_1"}) {
            QVERIFY(openActivity(QString::fromLatin1(activity)));
            QTRY_VERIFY(page());
            faults << scrollFaults(QString::fromLatin1(activity));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void KeyboardWalk::escapeEndsAtHome()
{
    for (int press = 0; press < 20 && currentScreen() != QLatin1String("home"); ++press)
        key(Qt::Key_Escape);
    QCOMPARE(currentScreen(), QStringLiteral("home"));
    key(Qt::Key_Escape);
    QCOMPARE(currentScreen(), QStringLiteral("home"));
}

// Where a page moves the focus itself (to Start, Next, Done), the student
// sees it there as after Tab.
void KeyboardWalk::focusMovedByAPageIsShown()
{
    const QStringList unframed = m_driver.unframedFocus();
    QVERIFY2(unframed.isEmpty(), qPrintable(unframed.join(QStringLiteral(", "))));
}

void KeyboardWalk::noQmlFaults()
{
    const QStringList faults = qmlFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    QTemporaryDir temp;
    if (!temp.isValid())
        qFatal("no temporary directory");
    for (const char* folder : {"data", "home", "tmp"})
        QDir().mkpath(temp.filePath(QLatin1String(folder)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(temp.filePath(QStringLiteral("home"))));
    qputenv("TMPDIR", QFile::encodeName(temp.filePath(QStringLiteral("tmp"))));

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qWarning("needs a display (run through scripts/headless.sh)");
        return TestSupport::missingDeviceMaySkip() ? 0 : 1;
    }
    g_previousHandler = qInstallMessageHandler(recordMessage);
    TestSupport::AssertRecorder asserts;
    if (isClassroom())
        Arvolin::setEditionCode("CLS");

    JackDummyServer server;
    QString reason;
    // JACK runs only a few servers per user at once; parallel suites may hold them all for a while.
    bool started = server.start(true, &reason);
    for (int attempt = 0; attempt < 12 && !started; ++attempt) {
        QThread::sleep(5);
        started = server.start(true, &reason);
    }
    if (!started) {
        qWarning("no JACK dummy server with loopback ports: %s", qPrintable(reason));
        return TestSupport::missingDeviceMaySkip() ? 0 : 1;
    }
    Audio::initialize();

    int status = 1;
    KeyboardWalk walk(temp.path());
    // The walk runs once the window shows main.qml, then closes the window,
    // which ends the application's event loop.
    QTimer ready;
    ready.setInterval(100);
    QObject::connect(&ready, &QTimer::timeout, &app, [&]() {
        Arvolin* view = Arvolin::getInstance();
        if (!view->isVisible() || !view->rootObject())
            return;
        ready.stop();
        status = QTest::qExec(&walk, argc, argv);
        if (!asserts.expressions().isEmpty()) {
            qWarning("FAIL: assertions fired: %s", qPrintable(asserts.expressionsWithMessages().join(QStringLiteral("; "))));
            status = 1;
        }
        Arvolin::getInstance()->close();
        QCoreApplication::quit();
    });
    ready.start();
    if (!Arvolin::getInstance()->init(nullptr, argc, argv))
        qFatal("the application did not start");
    server.stop();
    qInstallMessageHandler(g_previousHandler);
    return status;
}

#include "tst_keyboardwalk.moc"
