// Tap timing truth on a private JACK dummy server (real time) of 256, 512 and
// 1024 frames per period: a 20-note rhythm answered by taps made when the
// heard position reaches each note, ten attempts. The heard position is the
// test ear's: the input clock moved on by JACK's capture port latency and its
// frame clock, not by the stream's reported latencies. For every tap, the time
// the evaluator graded less the position heard when it was made: the mean
// (systematic error), the standard deviation (spread) and the worst. Goals:
// mean within 1 ms, spread under 1 ms, worst under 3 ms.

#include "enginebenchrig.h"
#include "debugging.h"
#include "heardposition.h"
#include "imitationquestionengine.h"
#include "keyboardnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "qguidopainter.h"
#include "qslog.h"
#include "qslogdest.h"
#include "score.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// 20 eighths at 240 bpm: a note every 0.125 s.
const char* const kQuestion = "[ \\meter<\"4/4\"> \\bpm<240> c1/8 d e f g a b c2 c1 d e f g a b c2 c1 d e f ]";
const int kNotes = 20;
const double kSpacing = 0.125;
const int kAttempts = 10;

// Keeps the times the evaluator graded taps at, from its debug lines.
class GradedTimes : public QsLogging::Destination
{
public:
    void write(const QString& line) override
    {
        static const QRegularExpression offset("current offset: (-?[0-9.]+)\\s+index: -?[0-9]+\\s+note: C");
        const QRegularExpressionMatch match = offset.match(line);
        if (!match.hasMatch())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.push_back(match.captured(1).toDouble());
    }

    std::vector<double> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> times;
        times.swap(m_times);
        return times;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_times;
};

GradedTimes* g_graded = nullptr;
Score* g_question = nullptr;

template <typename Signal>
bool waitFor(ImitationQuestionEngine& engine, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool came = false;
    QObject::connect(&engine, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return came;
}

void BM_TapTimingTruth(benchmark::State& state)
{
    std::vector<double> errors; // ms
    QString reason;
    if (!restartEngineBenchServer(int(state.range(0)), &reason)) {
        state.SkipWithError(qPrintable(reason));
        return;
    }
    for (auto _ : state) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            ImitationQuestionEngine engine;
            TestSupport::HeardPosition heard;
            if (!heard.open("system:capture_1", &reason)) {
                state.SkipWithError(qPrintable(reason));
                return;
            }
            engine.setTimeLineClock(&heard);
            engine.setSettingsMap({{"playbackMetronomeCountIn", false}, {"playbackMetronome", false},
                                   {"captureMetronomeCountIn", false},  {"captureMetronome", false},
                                   {"capturePlayback", false},          {"captureType", 1}});
            engine.setQuestionScore(g_question);
            engine.setAnswerScore(g_question);
            g_graded->take();

            QTimer::singleShot(0, &engine, [&engine] { engine.start(); });
            if (!waitFor(engine, &ImitationQuestionEngine::started, 5000)) {
                state.SkipWithError("the attempt did not start");
                return;
            }
            double c = -1.0;
            for (const auto& region : engine.sequencer().markerRegions()) {
                if (region->id() == ImitationQuestionEngine::MarkerUserInputBegin)
                    c = region->position();
            }

            KeyboardNoteInputSource* keyboard = NoteInputManager::getInstance()->keyboardSource();
            std::vector<double> truth;
            std::atomic<bool> cancel{false};
            std::thread student([&] {
                const auto taps =
                    heard.tapWhenHeard(c, kSpacing, kNotes, cancel, [&] { keyboard->keyPressEvent(nullptr); });
                for (const auto& tap : taps)
                    truth.push_back((tap.before + tap.after) / 2.0 - c);
            });
            const bool finished = waitFor(engine, &ImitationQuestionEngine::finished, 60000);
            cancel.store(true);
            student.join();
            if (!finished) {
                state.SkipWithError("the attempt did not finish");
                return;
            }
            const std::vector<double> graded = g_graded->take();
            if (graded.size() != truth.size()) {
                state.SkipWithError("a tap was not graded");
                return;
            }
            for (size_t i = 0; i < graded.size(); ++i)
                errors.push_back((graded[i] - truth[i]) * 1000.0);
        }
    }

    double sum = 0.0;
    double worst = 0.0;
    for (double e : errors) {
        sum += e;
        worst = std::max(worst, std::fabs(e));
    }
    const double mean = errors.empty() ? 0.0 : sum / double(errors.size());
    double squares = 0.0;
    for (double e : errors)
        squares += (e - mean) * (e - mean);
    state.counters["taps"] = double(errors.size());
    state.counters["mean_ms"] = mean;
    state.counters["stddev_ms"] = errors.size() > 1 ? std::sqrt(squares / double(errors.size() - 1)) : 0.0;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_TapTimingTruth)->ArgName("period")->Arg(256)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The evaluator's debug lines carry the graded times.
    Debugging::setLoggingLevel(QsLogging::DebugLevel);
    auto* graded = new GradedTimes;
    QsLogging::Logger::instance().addDestination(graded);
    g_graded = graded;
    QGuidoPainter::startGuidoEngine();

    return runEngineBenchmarks(argc, argv, kQuestion, kNotes, &g_question);
}
