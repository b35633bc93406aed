// The microphone road through a private JACK dummy server with loopback ports
// (real time) of 256, 512 and 1024 frames per period: a sung melody and a
// clapped rhythm of twenty events each are laid on the engine's own time line,
// played into the loopback and captured back; each event's time at the
// evaluator is compared with its true start (mean, spread and worst). Goals:
// claps within 2 ms, spread under 5 ms; sung notes within 5 ms. Also the
// microphone source's cost on the audio thread per 512-frame buffer.

#include "audio.h"
#include "audiobuffer.h"
#include "debugging.h"
#include "evaluator.h"
#include "imitationquestionengine.h"
#include "jackdummyserver.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetector.h"
#include "qguidopainter.h"
#include "score.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Twenty eighth notes at 120 bpm, by step: an event every 0.25 s.
const char* const kMelody = "[ \\meter<\"4/4\"> \\bpm<120> c1/8 d e f g a b c2 b1 a g f e d c d e f g a ]";
const double kMidi[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 62, 64, 65, 67, 69};
const int kEvents = 20;
const double kSpacing = 0.25;
const double kRate = 44100.0;

double frequencyOf(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// The take as a 2-channel buffer (the stream sounds its left channel).
std::unique_ptr<AudioBuffer> takeBuffer(bool clapped)
{
    const long frames = long((kEvents * kSpacing + 1.0) * kRate);
    std::vector<double> take(size_t(frames), 0.0);
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto noise = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed >> 11) / double(1ULL << 52) - 1.0;
    };
    for (int e = 0; e < kEvents; ++e) {
        const long first = std::lround(e * kSpacing * kRate);
        if (clapped) {
            for (long i = 0; i < long(0.08 * kRate); ++i)
                take[size_t(first + i)] += 0.7 * std::exp(-double(i) / (0.015 * kRate)) * noise();
            continue;
        }
        const long count = long(0.2 * kRate);
        const long fade = long(0.005 * kRate);
        const double f = frequencyOf(kMidi[e]);
        for (long i = 0; i < count; ++i) {
            double gain = 0.5;
            if (i < fade)
                gain *= 0.5 - 0.5 * std::cos(M_PI * double(i) / fade);
            else if (count - i < fade)
                gain *= 0.5 - 0.5 * std::cos(M_PI * double(count - i) / fade);
            take[size_t(first + i)] += gain * std::sin(2.0 * M_PI * f * double(i) / kRate);
        }
    }
    auto buffer = std::make_unique<AudioBuffer>(2);
    std::vector<short> samples;
    for (double v : take) {
        const short s = short(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767.0));
        samples.push_back(s);
        samples.push_back(s);
    }
    buffer->addSamples(samples.data(), int(samples.size()), 0.0, 1.0);
    return buffer;
}

Score* g_melody = nullptr;
JackDummyServer* g_server = nullptr;
int g_period = 0;

// The loopback server of the period, with the loopback devices chosen.
bool useServer(int period, QString* reason)
{
    if (period == g_period)
        return true;
    g_server->stop();
    g_period = 0;
    if (!g_server->start(true, reason, 2, period))
        return false;
    if (!Audio::initialize()) {
        *reason = QStringLiteral("audio could not be initialised");
        return false;
    }
    Audio::setInputDevice("loopback");
    Audio::setOutputDevice("loopback");
    Audio::setOutputVolume(1.0);
    g_period = period;
    return true;
}

void reportErrors(benchmark::State& state, const std::vector<double>& errors, int missing)
{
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
    state.counters["events"] = double(errors.size());
    state.counters["missing"] = double(missing);
    state.counters["mean_ms"] = mean;
    state.counters["stddev_ms"] = errors.size() > 1 ? std::sqrt(squares / double(errors.size() - 1)) : 0.0;
    state.counters["worst_ms"] = worst;
}

void runTiming(benchmark::State& state, int captureType, bool clapped)
{
    std::vector<double> errors;
    int missing = 0;
    QString reason;
    if (!useServer(int(state.range(0)), &reason)) {
        state.SkipWithError(qPrintable(reason));
        return;
    }
    for (auto _ : state) {
        ImitationQuestionEngine engine;
        engine.setSettingsMap({{"playbackMetronomeCountIn", false}, {"playbackMetronome", false},
                               {"captureMetronomeCountIn", false},  {"captureMetronome", false},
                               {"capturePlayback", false},          {"captureType", captureType}});
        engine.setQuestionScore(g_melody);
        engine.setAnswerScore(g_melody);
        auto take = takeBuffer(clapped);
        engine.setStudentTake(take.get(), 0.0);

        std::mutex mutex;
        std::vector<double> times;
        QEventLoop loop;
        QObject::connect(&engine, &ImitationQuestionEngine::started, &loop, [&] {
            engine.evaluator()->setInputProbe([&](Pitch::Note, int, double offset) {
                std::lock_guard<std::mutex> lock(mutex);
                times.push_back(offset);
            });
        });
        QObject::connect(&engine, &ImitationQuestionEngine::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, &engine, [&engine] { engine.start(); });
        QTimer::singleShot(90000, &loop, &QEventLoop::quit);
        loop.exec();
        engine.evaluator()->setInputProbe(nullptr);

        // Each true start takes the nearest graded time (what the evaluator
        // matches it with); a start with none within 0.1 s is missed.
        for (int e = 0; e < kEvents; ++e) {
            double best = 1e9;
            for (double t : times) {
                if (std::fabs(t - e * kSpacing) < std::fabs(best))
                    best = t - e * kSpacing;
            }
            if (std::fabs(best) < 0.1)
                errors.push_back(best * 1000.0);
            else
                ++missing;
        }
    }
    reportErrors(state, errors, missing);
}

void BM_SungMelodyTiming(benchmark::State& state)
{
    runTiming(state, 2, false);
}
BENCHMARK(BM_SungMelodyTiming)->ArgName("period")->Arg(256)->Arg(512)->Arg(1024)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ClappedRhythmTiming(benchmark::State& state)
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    manager->clappingInput()->setActiveSource(manager->micSource());
    runTiming(state, 1, true);
}
BENCHMARK(BM_ClappedRhythmTiming)->ArgName("period")->Arg(256)->Arg(512)->Arg(1024)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// One buffer of the callback's work in the source: the flag test, the
// optional capture file, the detector's intake.
void BM_MicSourceBuffer(benchmark::State& state)
{
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    QTemporaryDir dir;
    mic->setCapturePath(state.range(0) ? dir.filePath("capture.wav") : QString());
    mic->beginCapture();
    std::vector<short> buffer(512);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = short(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
    for (auto _ : state) {
        for (short sample : buffer)
            mic->newSample(0.0, sample);
        benchmark::ClobberMemory();
    }
    mic->stop();
    mic->setCapturePath(QString());
    mic->detector()->wait();
}
BENCHMARK(BM_MicSourceBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    QGuidoPainter::startGuidoEngine();

    JackDummyServer server;
    g_server = &server;
    QString reason;
    if (!useServer(512, &reason)) {
        fprintf(stderr, "no JACK dummy server: %s\n", qPrintable(reason));
        return 1;
    }
    NoteInputManager* manager = NoteInputManager::getInstance();
    manager->initialize();
    manager->micSource()->detector()->m_noiseFloor = 0.0;

    std::unique_ptr<Score> melody(new Score);
    if (!melody->setGMNCode(kMelody) || melody->noteInfoList().size() != kEvents) {
        fprintf(stderr, "melody not read as %d notes\n", kEvents);
        return 1;
    }
    g_melody = melody.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Audio::terminate();
    return 0;
}
