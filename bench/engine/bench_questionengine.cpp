// A rhythm question on a private JACK dummy server (real time): how late each
// marker reaches the main thread after the time line's clock passed it, and
// how long a tap takes to become a graded row of the outcome model.
//
// The clock is the time line's input clock, seen by a listener laid over the
// whole time line: at the callback that delivers the buffer [t, t + d) the
// clock stands at t + d, and it runs on with the wall clock until the next.

#include "enginebenchrig.h"
#include "audiosequencerinputlistener.h"
#include "debugging.h"
#include "imitationquestionengine.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "keyboardnoteinputsource.h"
#include "qguidopainter.h"
#include "roleitemmodel.h"
#include "score.h"

#include <QFile>
#include <QGuiApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// 16 quarters at 240 bpm: a note every 0.25 s, 4 s in all.
const char* const kQuestion =
    "[ \\meter<\"4/4\"> \\bpm<240> c1/4 d e f | g a b c2 | c1 d e f | g a b c2 ]";
const int kNotes = 16;
const int kAttempts = 3;

qint64 wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Audio thread writes, main thread reads the newest entry; the ring is long
// enough that an entry being read is never overwritten.
class TimeLineClock : public AudioSequencerInputListener
{
public:
    void newSample(double time, short) override
    {
        if (time == m_lastTime)
            return;
        const double length = m_lastTime < time && m_lastTime > -1e8 ? time - m_lastTime : 0.0;
        m_lastTime = time;
        const unsigned n = m_count.load(std::memory_order_relaxed);
        m_ring[n % m_ring.size()] = {time + length, wallNs()};
        m_count.store(n + 1, std::memory_order_release);
    }

    bool positionAt(qint64 wall, double* position) const
    {
        const unsigned n = m_count.load(std::memory_order_acquire);
        if (n == 0)
            return false;
        const Entry& e = m_ring[(n - 1) % m_ring.size()];
        *position = e.clock + double(wall - e.wall) / 1e9;
        return true;
    }

    void reset()
    {
        m_count.store(0);
        m_lastTime = -1e9;
    }

private:
    struct Entry
    {
        double clock;
        qint64 wall;
    };
    std::array<Entry, 4096> m_ring{};
    std::atomic<unsigned> m_count{0};
    double m_lastTime = -1e9;
};

struct Stats
{
    double median = 0.0;
    double worst = 0.0;
};

Stats statsOf(std::vector<double> values)
{
    Stats s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    s.worst = values.back();
    return s;
}

// Runs the event loop until the signal comes; false after the timeout.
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

Score* g_question = nullptr;

void BM_QuestionOnJack(benchmark::State& state)
{
    std::vector<double> markerDelays; // ms
    std::vector<double> tapToRow;     // us
    TimeLineClock clock;

    for (auto _ : state) {
        Score input;
        ImitationQuestionEngine engine;
        engine.setSettingsMap({{"playbackMetronomeCountIn", true}, {"playbackMetronome", true},
                               {"captureMetronomeCountIn", true},  {"captureMetronome", true},
                               {"capturePlayback", false},         {"captureType", 1}});
        engine.setQuestionScore(g_question);
        engine.setAnswerScore(g_question);
        engine.setInputScore(&input);
        engine.setTimeLineClock(&clock);

        // Marker positions by id; count-in beats by pass.
        QList<QPair<int, double>> positions;
        int pass = 0;
        auto delivered = [&](int id) {
            const qint64 now = wallNs();
            double at = 0.0;
            if (!clock.positionAt(now, &at))
                return;
            int seen = 0;
            for (const auto& marker : positions) {
                if (marker.first != id)
                    continue;
                // Count-in ids come once per pass.
                if (id < 1000 && seen++ != pass)
                    continue;
                markerDelays.push_back((at - marker.second) * 1000.0);
                break;
            }
        };
        QObject::connect(&engine, &ImitationQuestionEngine::countInBeat, &engine, delivered);
        const std::vector<std::pair<void (ImitationQuestionEngine::*)(), int>> phases{
            {&ImitationQuestionEngine::playbackBegin, 1000}, {&ImitationQuestionEngine::playbackEnd, 1001},
            {&ImitationQuestionEngine::preCapture, 1002},    {&ImitationQuestionEngine::captureBegin, 1003},
            {&ImitationQuestionEngine::userInputBegin, 1004}, {&ImitationQuestionEngine::userInputEnd, 1005}};
        for (const auto& phase : phases) {
            const int id = phase.second;
            QObject::connect(&engine, phase.first, &engine, [&, id] {
                delivered(id);
                if (id == 1001)
                    pass = 1;
            });
        }

        // A tap on every note, on time.
        QObject::connect(&engine, &ImitationQuestionEngine::captureBegin, &engine, [&] {
            for (int i = 0; i < kNotes; ++i) {
                QTimer::singleShot(2000 + i * 250, Qt::PreciseTimer, &engine, [&] {
                    const int rows = engine.outcomeModel()->rowCount();
                    const qint64 before = wallNs();
                    engine.handleKeyPress();
                    const qint64 after = wallNs();
                    if (engine.outcomeModel()->rowCount() > rows)
                        tapToRow.push_back(double(after - before) / 1000.0);
                });
            }
        });

        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            clock.reset();
            pass = 0;
            QTimer::singleShot(0, &engine, [&engine] { engine.start(); });
            if (!waitFor(engine, &ImitationQuestionEngine::started, 5000)) {
                state.SkipWithError("the attempt did not start");
                return;
            }
            positions.clear();
            for (const auto& region : engine.sequencer().markerRegions()) {
                if (region->receiver() && region->receiver()->parent() == &engine)
                    positions.append({region->id(), region->position()});
            }
            if (!waitFor(engine, &ImitationQuestionEngine::finished, 60000)) {
                state.SkipWithError("the attempt did not finish");
                return;
            }
        }
    }

    const Stats markers = statsOf(markerDelays);
    const Stats taps = statsOf(tapToRow);
    state.counters["markers"] = double(markerDelays.size());
    state.counters["marker_median_ms"] = markers.median;
    state.counters["marker_worst_ms"] = markers.worst;
    state.counters["taps"] = double(tapToRow.size());
    state.counters["tap_row_median_us"] = taps.median;
    state.counters["tap_row_worst_us"] = taps.worst;
}
BENCHMARK(BM_QuestionOnJack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::ErrorLevel);
    QGuidoPainter::startGuidoEngine();

    return runEngineBenchmarks(argc, argv, kQuestion, kNotes, &g_question);
}
