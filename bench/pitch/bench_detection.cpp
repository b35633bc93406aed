// Costs of the microphone detection per chunk of 2048 samples: the wavelet
// strategy, the onset strategy and the heuristic chain each alone, the whole
// detector, and the detect_notes run over a minute of melody.

#include "defaultonsetdetectionstrategy.h"
#include "detectorfactory.h"
#include "notedetectionrun.h"
#include "pitchdetectionstrategy.h"
#include "soxmelody.h"
#include "waveletstrategy.h"
#include "wavreader.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
const int kChunk = 2048;

// The minute of melody, rendered once per process.
const QVector<short>& melodySamples()
{
    static QVector<short> samples = [] {
        QVector<short> read;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("minute.wav"));
        QString error;
        if (!SoxMelody::render(path, SoxMelody::minuteOfMelody()) || !WavReader::read(path, read, error))
            fprintf(stderr, "bench_detection: no melody: %s\n", qPrintable(error));
        return read;
    }();
    return samples;
}

// The same minute with steady pink noise added (sox -R: the same every run),
// the kind of input on which the onset stage has hundreds of spectral maxima.
const QVector<short>& noisyMelodySamples()
{
    static QVector<short> samples = [] {
        QVector<short> read;
        QTemporaryDir dir;
        const QString clean = dir.filePath(QStringLiteral("minute.wav"));
        const QString noise = dir.filePath(QStringLiteral("noise.wav"));
        const QString noisy = dir.filePath(QStringLiteral("noisy.wav"));
        QString error;
        if (SoxMelody::render(clean, SoxMelody::minuteOfMelody())) {
            QProcess sox;
            sox.start(QStringLiteral("sox"), QStringList{"-R", clean, noise, "synth", "pinknoise", "vol", "0.1"});
            QProcess mix;
            if (sox.waitForFinished(120000) && sox.exitCode() == 0) {
                mix.start(QStringLiteral("sox"), QStringList{"-R", "-m", clean, noise, noisy});
                if (mix.waitForFinished(120000) && mix.exitCode() == 0)
                    WavReader::read(noisy, read, error);
            }
        }
        if (read.isEmpty())
            fprintf(stderr, "bench_detection: no noisy melody: %s\n", qPrintable(error));
        return read;
    }();
    return samples;
}

QVector<QVector<double>> chunksOf(const QVector<short>& samples)
{
    QVector<QVector<double>> chunks;
    for (int start = 0; start + kChunk <= samples.size(); start += kChunk) {
        QVector<double> chunk(kChunk);
        for (int i = 0; i < kChunk; ++i)
            chunk[i] = samples.at(start + i) / 32768.0;
        chunks.append(chunk);
    }
    return chunks;
}

QVector<QVector<double>> melodyChunks()
{
    return chunksOf(melodySamples());
}

// Replays recorded strategy results, so that only the chain is timed.
class ReplayStrategy : public PitchDetectionStrategy
{
public:
    void reset() override { m_next = 0; }
    void process(QVector<double>&, PitchDetector* detector) override
    {
        for (int i = 0; i < 2; ++i)
            detector->submitPitch(frequencies.value(m_next++ % std::max(1, frequencies.size())));
    }
    QVector<double> frequencies;

private:
    int m_next = 0;
};

class ReplayOnsets : public OnsetDetectionStrategy
{
public:
    void reset() override { m_chunk = 0; }
    void process(QVector<double>&, PitchDetector* detector) override
    {
        for (unsigned long position : onsets.value(m_chunk))
            detector->submitOnset(position);
        ++m_chunk;
    }
    void skip(quint64 samples) override { m_chunk += static_cast<int>(samples / kChunk); }
    QVector<QVector<unsigned long>> onsets;

private:
    int m_chunk = 0;
};

// Runs a detector over every chunk, from a fresh start, once per iteration.
void runOverChunks(benchmark::State& state, PitchDetector& detector, QVector<QVector<double>> chunks)
{
    for (auto _ : state) {
        state.PauseTiming();
        detector.start();
        state.ResumeTiming();
        for (QVector<double>& chunk : chunks)
            detector.process(chunk);
    }
    state.SetItemsProcessed(state.iterations() * chunks.size());
    state.counters["us_per_chunk"] = benchmark::Counter(
        static_cast<double>(state.iterations() * chunks.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

void BM_WaveletStrategyPerChunk(benchmark::State& state)
{
    PitchDetector detector;
    WaveletStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    detector.setChunkSize(kChunk);
    detector.setSubdivisions(2);
    runOverChunks(state, detector, melodyChunks());
}
BENCHMARK(BM_WaveletStrategyPerChunk)->Unit(benchmark::kMillisecond);

void onsetStrategyOver(benchmark::State& state, const QVector<short>& samples)
{
    PitchDetector detector;
    DefaultOnsetDetectionStrategy strategy(2048, 512, 44100);
    detector.setOnsetDetectionStrategy(&strategy);
    detector.setChunkSize(kChunk);
    detector.setSubdivisions(2);
    runOverChunks(state, detector, chunksOf(samples));
}

void BM_OnsetStrategyPerChunk(benchmark::State& state)
{
    onsetStrategyOver(state, melodySamples());
}
BENCHMARK(BM_OnsetStrategyPerChunk)->Unit(benchmark::kMillisecond);

// In noise a frame has hundreds of spectral maxima for the peak tracking to rank.
void BM_OnsetStrategyPerChunkInNoise(benchmark::State& state)
{
    onsetStrategyOver(state, noisyMelodySamples());
}
BENCHMARK(BM_OnsetStrategyPerChunkInNoise)->Unit(benchmark::kMillisecond);

// The factory's chain alone, fed with what the strategies found in the melody.
void BM_HeuristicChainPerChunk(benchmark::State& state)
{
    std::unique_ptr<PitchDetector> recorded(DetectorFactory::createPitchDetector());
    QList<PitchDetector::NoteInfo> expected = SoxMelody::expectedNotes(SoxMelody::minuteOfMelody());
    QVector<QVector<double>> chunks = melodyChunks();

    ReplayStrategy pitches;
    ReplayOnsets onsets;
    {
        PitchDetector probe;
        WaveletStrategy wavelet;
        DefaultOnsetDetectionStrategy onsetStrategy(2048, 512, 44100);
        probe.setPitchDetectionStrategy(&wavelet);
        probe.setOnsetDetectionStrategy(&onsetStrategy);
        probe.setChunkSize(kChunk);
        probe.setSubdivisions(2);
        probe.start();
        for (QVector<double>& chunk : chunks) {
            const int before = probe.getOnsets().size();
            probe.process(chunk);
            QVector<unsigned long> positions;
            for (int i = before; i < probe.getOnsets().size(); ++i)
                positions << static_cast<unsigned long>(probe.getOnsets().at(i).offset * 44100.0 + 0.5);
            onsets.onsets << positions;
        }
        for (const PitchDetector::NoteInfo& note : probe.getSubmittedNotes())
            pitches.frequencies << (note.note == Pitch::NONE ? 0.0 : note.frequency);
    }
    PitchDetector* detector = recorded.get();
    PitchDetectionStrategy* ownWavelet = detector->getPitchDetectionStrategy();
    OnsetDetectionStrategy* ownOnsets = detector->getOnsetDetectionStrategy();
    detector->setPitchDetectionStrategy(&pitches);
    detector->setOnsetDetectionStrategy(&onsets);
    detector->setExpectedNoteList(expected);
    runOverChunks(state, *detector, melodyChunks());
    detector->setPitchDetectionStrategy(ownWavelet);
    detector->setOnsetDetectionStrategy(ownOnsets);
}
BENCHMARK(BM_HeuristicChainPerChunk)->Unit(benchmark::kMillisecond);

void BM_FactoryDetectorPerChunk(benchmark::State& state)
{
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    detector->setExpectedNoteList(SoxMelody::expectedNotes(SoxMelody::minuteOfMelody()));
    runOverChunks(state, *detector, melodyChunks());
}
BENCHMARK(BM_FactoryDetectorPerChunk)->Unit(benchmark::kMillisecond);

// detect_notes' run: the live intake, the worker and the chain over a minute
// of melody; realtime_factor is audio seconds per CPU second of the process.
// The whole detector through its live intake; realtime_factor is audio time
// over the process's CPU time (the goal: at least 200).
void detectNotes(benchmark::State& state, const QVector<short>& samples)
{
    const QList<PitchDetector::NoteInfo> expected = SoxMelody::expectedNotes(SoxMelody::minuteOfMelody());
    double cpu = 0.0;
    int notes = 0;
    for (auto _ : state) {
        double seconds = 0.0;
        const QVector<NoteDetectionRun::Event> events = NoteDetectionRun::run(samples, expected, &seconds);
        cpu += seconds;
        notes = 0;
        for (const NoteDetectionRun::Event& event : events)
            notes += event.midi >= 0;
    }
    const double audio = samples.size() / 44100.0;
    state.counters["realtime_factor"] = cpu > 0 ? audio * state.iterations() / cpu : 0.0;
    state.counters["notes"] = notes;
    state.counters["expected"] = expected.size();
}

void BM_DetectNotesMinuteOfMelody(benchmark::State& state)
{
    detectNotes(state, melodySamples());
}
BENCHMARK(BM_DetectNotesMinuteOfMelody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DetectNotesMinuteOfMelodyInNoise(benchmark::State& state)
{
    detectNotes(state, noisyMelodySamples());
}
BENCHMARK(BM_DetectNotesMinuteOfMelodyInNoise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
