// The student's screens as the application shows them: main.qml from
// course.dat in the application's own window with the real facades over the
// sample course, a fresh data directory and a private JACK dummy server. Each
// figure ends at the swap of the first frame that shows the result:
//  - Space during the student's turn until the frame that shows its grade:
//    the graded note marked in its grading colour on the input score (or
//    its notes recoloured) and the outcome row (goal: median under 50 ms,
//    worst under 100 ms). "notes_coloured" says whether the grades coloured
//    the input score at all, "colours_seen" whether a picture of the window
//    showed them;
//  - Home's "Open" until the exercise page is drawn, its scores laid out
//    (goal: median under 150 ms, worst under 300 ms); where the page shows
//    its question only after Start, Start until the question score is drawn
//    is reported beside it;
//  - a new engine loading main.qml into a window already shown, until Home
//    shows the course (goal: median under 50 ms, worst under 100 ms).
// The exercise is the course's first, narrowed to its first question, so
// every run draws and answers the same music.
//   scripts/headless.sh build/bench/bench_screens
// runs it on the wrapper's display; without a display it renders offscreen.

#include "arvolin.h"
#include "audio.h"
#include "debugging.h"
#include "framewatch.h"
#include "frameworkmanager.h"
#include "imitationquestionengine.h"
#include "jackdummyserver.h"
#include "lms.h"
#include "lmscourse.h"
#include "lmsquestionactivity.h"
#include "midisynth.h"
#include "noteinputmanager.h"
#include "qmlfacade.h"
#include "qmlfacadecourse.h"
#include "qmlfacadecourseitem.h"
#include "roleitemmodel.h"
#include "score.h"
#include "settings.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using Clock = FrameWatch::Clock;

const QSize kWindowSize(1024, 768);
// Each question of the narrowed exercise is answered with Space this often.
const int kAttempts = 2;

Arvolin* g_view = nullptr;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void report(benchmark::State& state, std::vector<double> ms, double medianGoal, double worstGoal)
{
    if (ms.empty())
        return;
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    state.counters["samples"] = double(ms.size());
    state.counters["mean_ms"] = mean;
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = ms.back();
    const bool met = median < medianGoal && ms.back() < worstGoal;
    state.SetLabel(QStringLiteral("goal: median < %1 ms, worst < %2 ms: %3")
                       .arg(medianGoal)
                       .arg(worstGoal)
                       .arg(met ? "met" : "MISSED")
                       .toStdString());
}

QQuickItem* currentScreen(QQuickItem* root)
{
    auto* stack = root ? root->findChild<QQuickItem*>(QStringLiteral("screenStack")) : nullptr;
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

QQuickItem* currentPage()
{
    QQuickItem* screen = currentScreen(g_view->rootObject());
    if (!screen || screen->objectName() != QLatin1String("activityScreen"))
        return nullptr;
    return screen->property("page").value<QQuickItem*>();
}

bool openScreen(const QString& name)
{
    QVariant opened;
    return QMetaObject::invokeMethod(g_view->rootObject(), "openScreen", Q_RETURN_ARG(QVariant, opened),
                                     Q_ARG(QVariant, name))
           && opened.toBool();
}

bool click(QQuickItem* scope, const char* objectName)
{
    auto* button = scope ? scope->findChild<QQuickItem*>(QLatin1String(objectName)) : nullptr;
    return button && button->isVisible() && button->isEnabled() && QMetaObject::invokeMethod(button, "clicked");
}

// Repeater delegates are children in the item tree only.
QQuickItem* findItem(QQuickItem* item, const QString& objectName)
{
    if (item->objectName() == objectName)
        return item;
    const auto children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Where the page marks graded notes over the input score, every graded
// note's mark ("gradeMark" and its index) is shown; elsewhere the text's colours tell.
bool gradesMarked(QQuickItem* page, int rows)
{
    if (rows <= 0 || !findItem(page, QStringLiteral("gradeMark0")))
        return true;
    for (int row = 0; row < rows; ++row) {
        QQuickItem* mark = findItem(page, QStringLiteral("gradeMark%1").arg(row));
        if (!mark || !mark->isVisible() || mark->width() <= 0)
            return false;
    }
    return true;
}

enum class Seen { No, Yes, Unknown };

// Whether the window shows the input score with a note in a grading colour;
// unknown where the renderer gives no picture of the window.
Seen inputScoreDrawnColoured(Score* input)
{
    if (!input->isVisible())
        return Seen::No;
    const QImage window = g_view->grabWindow();
    if (window.isNull())
        return Seen::Unknown;
    const qreal ratio = window.devicePixelRatio();
    const QRectF area = input->mapRectToScene(QRectF(0, 0, input->width(), input->height()));
    const QRect pixels = QRect(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
                               QPoint(int(area.right() * ratio), int(area.bottom() * ratio)))
                             .intersected(window.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = window.pixelColor(x, y);
            if (qAbs(c.green() - c.red()) > 80 && qMin(c.red(), c.green()) < 100 && c.blue() < 100)
                return Seen::Yes;
        }
    }
    return Seen::No;
}

// The scores a page shows are drawn: each visible one with music has a size.
bool scoresLaidOut(QQuickItem* page, bool questionScoreDrawn)
{
    const auto scores = page->findChildren<Score*>();
    for (Score* score : scores) {
        if (score->isVisible() && !score->gmnCode().isEmpty() && (score->width() <= 0 || score->height() <= 0))
            return false;
    }
    if (!questionScoreDrawn)
        return true;
    auto* question = page->findChild<Score*>(QStringLiteral("questionScore"));
    return question && question->isVisible() && !question->gmnCode().isEmpty() && question->width() > 0;
}

// The course's first exercise, with its first question only, is made the current activity.
bool chooseExercise()
{
    QmlFacadeCourse* course = QmlFacadeCourse::instance();
    std::function<QmlFacadeCourseItem*(QmlFacadeCourseItem*)> firstExercise = [&](QmlFacadeCourseItem* item) {
        if (item->type() == QmlFacadeCourseItem::Exercise)
            return item;
        for (QmlFacadeCourseItem* child : item->childItems()) {
            if (QmlFacadeCourseItem* found = firstExercise(child))
                return found;
        }
        return static_cast<QmlFacadeCourseItem*>(nullptr);
    };
    QmlFacadeCourseItem* exercise = course->rootItem() ? firstExercise(course->rootItem()) : nullptr;
    auto* activity = exercise ? dynamic_cast<LmsQuestionActivity*>(exercise->element()) : nullptr;
    if (!activity || activity->getQuestionList().getCount() == 0 || activity->getAssociationList().getCount() == 0)
        return false;
    while (activity->getQuestionList().getCount() > 1)
        activity->getQuestionList().remove(activity->getQuestionList().getCount() - 1);
    while (activity->getAssociationList().getCount() > 1)
        activity->getAssociationList().remove(activity->getAssociationList().getCount() - 1);
    if (exercise->state() == QmlFacadeCourseItem::Locked)
        exercise->setState(QmlFacadeCourseItem::Unlocked);
    course->setCurrentActivity(exercise);
    return course->currentActivity() == exercise;
}

// Home's "Open" until the first frame of the exercise page with its scores.
void BM_HomeToExercisePage(benchmark::State& state)
{
    FrameWatch watch(g_view);
    // A page that puts its first question up before Start is measured until that question is drawn.
    if (!openScreen(QStringLiteral("activity")) || !waitUntil([] { return currentPage() != nullptr; }, 10000)) {
        state.SkipWithError("the exercise page did not open");
        return;
    }
    waitMs(500);
    auto* question = currentPage()->findChild<Score*>(QStringLiteral("questionScore"));
    const bool questionBeforeStart = question && question->isVisible() && !question->gmnCode().isEmpty();

    std::vector<double> ms;
    std::vector<double> startMs;
    for (auto _ : state) {
        watch.setCondition({});
        if (!openScreen(QStringLiteral("home"))) {
            state.SkipWithError("Home did not open");
            return;
        }
        Clock::time_point swapped;
        if (!watch.waitForFrame(watch.mark(), 5000, &swapped)) {
            state.SkipWithError("Home was not drawn");
            return;
        }
        waitMs(50);
        watch.setCondition([questionBeforeStart] {
            QQuickItem* page = currentPage();
            return page && page->objectName() == QLatin1String("questionRunner")
                   && scoresLaidOut(page, questionBeforeStart);
        });
        const quint64 generation = watch.mark();
        const Clock::time_point pressed = Clock::now();
        if (!click(currentScreen(g_view->rootObject()), "openActivityButton")) {
            state.SkipWithError("Home has no Open button for the current activity");
            return;
        }
        if (!watch.waitForFrame(generation, 10000, &swapped)) {
            state.SkipWithError("the exercise page was not drawn");
            return;
        }
        const double elapsed = msBetween(pressed, swapped);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        if (questionBeforeStart)
            continue;

        // The question comes with Start: from there until it is drawn, then stopped.
        watch.setCondition([] {
            QQuickItem* page = currentPage();
            return page && scoresLaidOut(page, true);
        });
        const quint64 started = watch.mark();
        const Clock::time_point startPressed = Clock::now();
        QQuickItem* page = currentPage();
        if (!click(page, "startButton") || !watch.waitForFrame(started, 10000, &swapped)) {
            state.SkipWithError("Start did not draw the question");
            return;
        }
        startMs.push_back(msBetween(startPressed, swapped));
        watch.setCondition({});
        if (!click(page, "stopButton")
            || !waitUntil([page] { return !page->property("holdingLock").toBool(); }, 5000)) {
            state.SkipWithError("the question did not stop");
            return;
        }
    }
    watch.setCondition({});
    report(state, ms, 150, 300);
    if (!startMs.empty()) {
        std::sort(startMs.begin(), startMs.end());
        state.counters["start_to_question_median_ms"] = startMs[startMs.size() / 2];
        state.counters["start_to_question_worst_ms"] = startMs.back();
    }
    state.counters["question_before_start"] = questionBeforeStart ? 1 : 0;
}
BENCHMARK(BM_HomeToExercisePage)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Answers the open exercise once with Space on the beats the count-in gave;
// each graded tap's time until the frame with its grade goes to ms.
bool answerExercise(benchmark::State& state, FrameWatch& watch, std::vector<double>& ms, int& ungraded,
                    bool* notesColoured, bool* coloursSeen)
{
    QPointer<QQuickItem> page = currentPage();
    auto* engine = page ? page->findChild<ImitationQuestionEngine*>(QStringLiteral("questionEngine")) : nullptr;
    if (!engine) {
        state.SkipWithError("the exercise page has no question engine");
        return false;
    }
    std::vector<Clock::time_point> countIn;
    bool userTurn = false;
    quint64 graded = 0;
    QObject guard;
    QObject::connect(engine, &ImitationQuestionEngine::captureBegin, &guard, [&] { countIn.clear(); });
    QObject::connect(engine, &ImitationQuestionEngine::countInBeat, &guard, [&] { countIn.push_back(Clock::now()); });
    QObject::connect(engine, &ImitationQuestionEngine::userInputBegin, &guard, [&] { userTurn = true; });
    int rows = 0;
    QObject::connect(engine, &ImitationQuestionEngine::inputScoreChanged, &guard, [&] {
        rows = engine->outcomeModel()->rowCount();
        graded = watch.mark();
    });
    watch.setCondition([&page, &rows] { return page && gradesMarked(page, rows); });
    struct ConditionReset
    {
        FrameWatch& watch;
        ~ConditionReset() { watch.setCondition({}); }
    } conditionReset{watch};
    auto phaseIs = [&page](const char* phase) { return page && page->property("phase").toString() == QLatin1String(phase); };

    if (!click(page, "startButton")) {
        state.SkipWithError("the exercise has no Start button");
        return false;
    }
    const int questions = page->property("questionCount").toInt();
    for (int question = 0; question < questions; ++question) {
        if (!waitUntil([&] { return userTurn || !page; }, 60000) || !page) {
            state.SkipWithError("the student's turn did not come");
            return false;
        }
        userTurn = false;
        const Score* answer = engine->answerScore();
        double beat = 60000.0 / answer->tempo();
        Clock::time_point due = Clock::now();
        if (countIn.size() >= 2) {
            beat = msBetween(countIn.front(), countIn.back()) / double(countIn.size() - 1);
            due = countIn.back() + std::chrono::microseconds(qint64(beat * 1000));
        }
        for (int note = 0; note < answer->noteCount(); ++note) {
            const Clock::time_point tap = due + std::chrono::microseconds(qint64(note * beat * 1000));
            const double ahead = msBetween(Clock::now(), tap);
            if (ahead > 0)
                waitMs(int(ahead));
            // A tap after the turn would press the focused button.
            if (!phaseIs("yourTurn"))
                break;
            const quint64 before = graded;
            const Clock::time_point pressed = Clock::now();
            QTest::keyPress(g_view, Qt::Key_Space);
            QTest::keyRelease(g_view, Qt::Key_Space);
            if (!waitUntil([&] { return graded != before; }, 1000)) {
                ++ungraded;
                continue;
            }
            Clock::time_point swapped;
            if (!watch.waitForFrame(graded, 5000, &swapped)) {
                state.SkipWithError("no frame showed the graded note");
                return false;
            }
            ms.push_back(msBetween(pressed, swapped));
        }
        if (!waitUntil([&] { return phaseIs("graded"); }, 30000)) {
            state.SkipWithError("the question was not graded");
            return false;
        }
        // Where the grades colour the input score's text, the window must show the colours.
        auto* input = page->findChild<Score*>(QStringLiteral("inputScore"));
        const bool coloured = input && (input->gmnCode().contains(QLatin1String("noteFormat<color"))
                                        || findItem(page, QStringLiteral("gradeMark0")));
        const Seen seen = coloured ? inputScoreDrawnColoured(input) : Seen::Unknown;
        if (seen == Seen::No) {
            state.SkipWithError("the graded notes are not drawn in their colours");
            return false;
        }
        rows = 0;
        *notesColoured = *notesColoured || coloured;
        *coloursSeen = *coloursSeen || seen == Seen::Yes;
        if (!click(page, "nextQuestionButton")) {
            state.SkipWithError("the graded question has no Next button");
            return false;
        }
    }
    return true;
}

// Space during the student's turn until the frame with its grade.
void BM_SpaceToGradeShown(benchmark::State& state)
{
    FrameWatch watch(g_view);
    std::vector<double> ms;
    int ungraded = 0;
    bool notesColoured = false;
    bool coloursSeen = false;
    for (auto _ : state) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // A passed run completes the exercise: it is made current again for the next.
            if (!openScreen(QStringLiteral("home")) || !chooseExercise() || !openScreen(QStringLiteral("activity"))
                || !waitUntil([] { return currentPage() != nullptr; }, 10000)) {
                state.SkipWithError("the exercise page did not open");
                return;
            }
            if (!answerExercise(state, watch, ms, ungraded, &notesColoured, &coloursSeen))
                return;
        }
    }
    report(state, ms, 50, 100);
    state.counters["ungraded_taps"] = ungraded;
    state.counters["notes_coloured"] = notesColoured ? 1 : 0;
    state.counters["colours_seen"] = coloursSeen ? 1 : 0;
    if (ms.empty())
        state.SkipWithError("no tap was graded");
}
BENCHMARK(BM_SpaceToGradeShown)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A new engine loads main.qml into a window already shown, until Home shows
// the course: what a start-up spends on the interface once its window exists
// (the window's own cost is the start-up script's). The first load of the
// process also reads the components; later engines find them compiled.
void BM_HomeFirstFrame(benchmark::State& state)
{
    QQuickWindow window;
    window.resize(kWindowSize);
    FrameWatch watch(&window);
    window.show();
    Clock::time_point swapped;
    if (!watch.waitForFrame(watch.mark(), 10000, &swapped)) {
        state.SkipWithError("the window was not drawn");
        return;
    }
    const QUrl main(QStringLiteral("qrc") + g_view->qmlPath + QStringLiteral("/main.qml"));
    QPointer<QQuickItem> root;
    watch.setCondition([&root] {
        QQuickItem* screen = currentScreen(root);
        auto* summary = screen ? screen->findChild<QQuickItem*>(QStringLiteral("courseSummary")) : nullptr;
        return screen && screen->objectName() == QLatin1String("homeScreen") && summary && summary->isVisible();
    });

    std::vector<double> ms;
    std::vector<double> created;
    double first = -1.0;
    for (auto _ : state) {
        std::unique_ptr<QQmlEngine> engine(new QQmlEngine);
        engine->addImportPath(g_view->qmlPath);
        QmlFacade::installRuntime(engine->rootContext());
        const quint64 generation = watch.mark();
        const Clock::time_point started = Clock::now();
        QQmlComponent component(engine.get(), main);
        std::unique_ptr<QObject> object(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        if (!root) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        root->setSize(window.size());
        root->setParentItem(window.contentItem());
        created.push_back(msBetween(started, Clock::now()));
        if (!watch.waitForFrame(generation, 10000, &swapped)) {
            state.SkipWithError("Home was not drawn");
            return;
        }
        const double elapsed = msBetween(started, swapped);
        state.SetIterationTime(elapsed / 1000.0);
        if (first < 0)
            first = elapsed;
        ms.push_back(elapsed);
        root = nullptr;
        object.reset();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    watch.setCondition({});
    report(state, ms, 50, 100);
    state.counters["first_ms"] = first;
    std::sort(created.begin(), created.end());
    if (!created.empty())
        state.counters["created_median_ms"] = created[created.size() / 2];
}
BENCHMARK(BM_HomeFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The application's start-up without its splash and event loop.
bool startApplication(Arvolin* view)
{
    if (didevevu::FrameworkManager::getInstance()->initialize(ARVOLIN_APP_NAME, ARVOLIN_VERSION) != RC_OK) {
        fprintf(stderr, "the framework did not start\n");
        return false;
    }
    view->sku = QLatin1String(Arvolin::editionCode());
    view->appFamilyName = QStringLiteral("Vandrel");
    view->appName = QStringLiteral(ARVOLIN_APP_NAME);
    view->appNameShort = QStringLiteral("VDL-Vol1");
    // The benchmark sits in <build>/bench, beside <build>/bin: the same ../Resources.
    view->initResourcePaths(QCoreApplication::applicationDirPath(), {});
    view->loadFonts();
    Audio::initialize();
    Score::initialize(view->scorePath, false);
    MidiSynth::instance()->initialize(view->soundfontPath);
    NoteInputManager::getInstance()->initialize();
    Lms::loadPlugins(view->coursePluginPath);
    LmsElement* lms = view->initLms();
    if (!lms) {
        fprintf(stderr, "the sample course did not load\n");
        return false;
    }
    didevevu::FrameworkManager::getInstance()->loadCourse(static_cast<LmsCourse*>(lms), 0);
    Settings::instance()->load();
    QmlFacade::initialize(view);
    view->loginDefault();
    if (!chooseExercise()) {
        fprintf(stderr, "the course has no exercise\n");
        return false;
    }

    view->engine()->addImportPath(view->qmlPath);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc") + view->qmlPath + QStringLiteral("/main.qml")));
    if (view->status() != QQuickView::Ready) {
        fprintf(stderr, "main.qml did not load\n");
        return false;
    }
    view->resize(kWindowSize);
    view->show();
    view->requestActivate();
    if (!QTest::qWaitForWindowActive(view)) {
        fprintf(stderr, "the window was not activated\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Offscreen has no OpenGL: Qt Quick draws in software there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir temp;
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QApplication app(argc, argv);
    // A failed assertion is reported, never shown as a dialog nobody closes.
    Debugging::setAssertHandler([](const char* expression, const char* file, int line, const char* message) {
        fprintf(stderr, "assertion failed: %s (%s:%d) %s\n", expression, file, line, message ? message : "");
    });

    JackDummyServer server;
    QString reason;
    if (!server.start(false, &reason)) {
        fprintf(stderr, "no JACK dummy server: %s\n", qPrintable(reason));
        return 1;
    }
    Arvolin* view = Arvolin::getInstance();
    g_view = view;
    if (!startApplication(view)) {
        Audio::terminate();
        return 1;
    }
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    benchmark::AddCustomContext("scene graph", QQuickWindow::sceneGraphBackend().isEmpty()
                                                   ? std::string("default (OpenGL)")
                                                   : QQuickWindow::sceneGraphBackend().toStdString());
    benchmark::RunSpecifiedBenchmarks();

    view->setSource(QUrl());
    view->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Audio::terminate();
    return 0;
}
