// The media and score proxies as QML uses them. The sound file is made with
// sox; playback runs on a private JACK dummy server.

#include "audio.h"
#include "audioplayer.h"
#include "benchmelody.h"
#include "debugging.h"
#include "jackdummyserver.h"
#include "mediaproxy.h"
#include "qguidopainter.h"
#include "qmlfacade.h"
#include "qmlglobals.h"
#include "score.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

QString g_soundPath;

// Takes the times by value so sorting leaves the caller's vector alone; with an even count the
// median is the upper middle, e.g. 20 times give index 10. An empty vector adds no counters.
void reportMedianAndWorst(benchmark::State& state, const char* name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_median_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_worst_ms"] = ms.back();
}

// From playFile() until the stream has begun: reading the file, the time line,
// opening the stream ("open", until playFile returns) and the sequencer's
// warm-up calls before its time line starts.
void mediaPlayFileUntilStarted(benchmark::State& state)
{
    AudioPlayer* player = AudioPlayer::getInstance();
    MediaProxy proxy;
    std::vector<double> ms;
    std::vector<double> open;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        // The connections end with loop at the end of each iteration, so they never pile up.
        QObject::connect(&player->sequencer(), &AudioSequencer::started, &loop, &QEventLoop::quit);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        proxy.playFile(g_soundPath);
        // open is the time until playFile returns, before any waiting.
        open.push_back(clock.nsecsElapsed() / 1e6);
        timeout.start(5000);
        if (proxy.playing())
            loop.exec();
        const double elapsed = clock.nsecsElapsed() / 1e9;
        // The single-shot timer is inactive here only once it has fired, which means the 5 s wait
        // ran out.
        if (!timeout.isActive()) {
            state.SkipWithError("the stream did not start");
            break;
        }
        // With UseManualTime the reported time is this elapsed value, not the loop's own clock.
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000.0);
        // Stopping lets the next iteration start playback afresh.
        proxy.stop();
    }
    reportMedianAndWorst(state, "started", ms);
    reportMedianAndWorst(state, "open", open);
}

// A page's ScoreProxy with a 32-measure text, made by the QML engine, and its
// note rectangles read as the page does.
void scoreProxyFromQml(benchmark::State& state)
{
    QQmlEngine engine;
    QmlFacade::installRuntime(engine.rootContext());
    QString gmn = benchMelody(32, false);
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: \meter<"4/4"> becomes \\meter<\"4/4\">, a valid QML string literal.
    gmn.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import Arvolin 1.0\nScoreProxy { gmnCode: \"%1\" }").arg(gmn).toUtf8(), QUrl());
    int rects = 0;
    for (auto _ : state) {
        // The component is compiled once; each iteration only creates, reads and deletes an
        // instance.
        QObject* score = component.create();
        if (!score) {
            state.SkipWithError(qPrintable(component.errorString()));
            break;
        }
        rects = score->property("noteBoundingRects").toList().size();
        benchmark::DoNotOptimize(rects);
        delete score;
    }
    state.counters["rects"] = rects;
}

} // namespace

BENCHMARK(mediaPlayFileUntilStarted)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scoreProxyFromQml)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The offscreen platform means no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);

    QTemporaryDir dir;
    g_soundPath = dir.filePath(QStringLiteral("three.ogg"));
    // sox writes a 3-second, 440 Hz stereo sine at 44100 Hz; a nonzero result from execute ends
    // the program.
    if (QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", g_soundPath, "synth", "3", "sine",
                                                  "440"}) != 0) {
        fprintf(stderr, "sox could not make the sound file\n");
        return 1;
    }
    JackDummyServer server;
    QString reason;
    if (!server.start(false, &reason)) {
        fprintf(stderr, "no JACK dummy server: %s\n", qPrintable(reason));
        return 1;
    }
    Audio::initialize();
    QGuidoPainter::startGuidoEngine();
    QmlFacade::registerTypes();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs while server, destroyed only at return, is still up.
    AudioPlayer::getInstance()->sequencer().reset();
    return 0;
}
