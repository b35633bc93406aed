// The cloud client uploading 500 journal entries to the local test server
// over kept-alive HTTP, one request each, while a 10 ms main-thread timer
// shows how long the interface would stall (goal: no gap over 50 ms). The
// sent entries leave the journal on a thread of their own; the run ends when
// they have. Run it with TMPDIR on the disk: a RAM disk leaves out the
// disk's share.

#include "webtestsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace WebTest;

namespace {

const int kEntries = 500;
CloudServer* g_server = nullptr;

void BM_UploadJournal(benchmark::State& state)
{
    Web web;
    web.setBaseUrl(g_server->url().toString());
    web.setClassId(classId());
    QString message;
    if (web.login(email(), password(), message) != Web::StatusOk) {
        state.SkipWithError("login failed");
        return;
    }
    qint64 maxGapMs = 0;
    int longGaps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Records::clearJournal();
        Records::writeMarks(kEntries);
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.restart();
            maxGapMs = std::max(maxGapMs, gap);
            if (gap > 50)
                ++longGaps;
        });
        state.ResumeTiming();

        sinceTick.start();
        ticker.start();
        const Web::Status status = web.syncToCloud();
        maxGapMs = std::max(maxGapMs, sinceTick.elapsed());
        ticker.stop();

        if (status != Web::StatusOk || !Records::journal().isEmpty()) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    state.counters["entries_per_second"] =
        benchmark::Counter(double(kEntries) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["max_tick_gap_ms"] = double(maxGapMs);
    state.counters["gaps_over_50ms"] = double(longGaps);
}
BENCHMARK(BM_UploadJournal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ARVOLIN_CLOUD_SERVER"))
        qputenv("ARVOLIN_CLOUD_SERVER", ARVOLIN_CLOUD_SERVER_SCRIPT);
    if (qEnvironmentVariableIsEmpty("ARVOLIN_TEST_FIXTURES"))
        qputenv("ARVOLIN_TEST_FIXTURES", ARVOLIN_FIXTURES_DIR);
    QTemporaryDir dir;
    if (!dir.isValid() || !Records::setUp(dir)) {
        fprintf(stderr, "the records layer could not be set up\n");
        return 1;
    }
    // As the application runs: no trace or debug lines.
    Debugging::setLoggingLevel(QsLogging::InfoLevel);
    CloudServer server;
    if (!server.start() || !server.script(QStringLiteral("/login"), {}, loginReply())) {
        fprintf(stderr, "%s\n", qPrintable(server.failure()));
        return 1;
    }
    g_server = &server;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
