#include "audiosequencer.h"
#include "benchmelody.h"
#include "debugging.h"
#include "midisynth.h"
#include "score.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// The counted melody of state.range(0) measures, with or without the
// metronome; false (the run marked failed) when it does not parse.
bool load(Score& score, benchmark::State& state, bool metronome)
{
    if (!score.setGMNCode(benchMelody(int(state.range(0)), false))) {
        state.SkipWithError("the score did not parse");
        return false;
    }
    score.setMetronomeCountIn(metronome);
    score.setMetronomeScore(metronome);
    return true;
}

// Export, rendering through the soundfont, syllables and markers.
void sequence(benchmark::State& state)
{
    Score score;
    if (!load(score, state, state.range(1) != 0))
        return;
    AudioSequencer sequencer;
    for (auto _ : state) {
        sequencer.reset();
        score.sequence(sequencer, 0.0);
    }
    state.counters["notes"] = double(score.noteInfoList().size());
    state.counters["regions"] = double(sequencer.outputRegions().size());
    state.counters["seconds"] = sequencer.duration();
}

// The same time line without the music: clicks and silence only.
void sequenceWithoutMusic(benchmark::State& state)
{
    Score score;
    if (!load(score, state, true))
        return;
    score.setPlaybackEnabled(false);
    AudioSequencer sequencer;
    for (auto _ : state) {
        sequencer.reset();
        score.sequence(sequencer, 0.0);
    }
}

// What play() does before the stream opens: sequence, then sort and mix.
void prepare(benchmark::State& state)
{
    Score score;
    if (!load(score, state, true))
        return;
    for (auto _ : state) {
        if (!score.prepare())
            state.SkipWithError("nothing was sequenced");
    }
}

} // namespace

BENCHMARK(sequence)->Args({ 32, 0 })->Args({ 32, 1 })->Unit(benchmark::kMillisecond);
BENCHMARK(sequenceWithoutMusic)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(prepare)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    // The build tree's layout: bench/ beside Resources/.
    const QString resources = QCoreApplication::applicationDirPath() + "/../Resources";
    Score::initialize(resources + "/score", false);
    if (Score::m_rhythmSyllables.size() != 13
        || MidiSynth::instance()->initialize(resources + "/TimGM6mb.sf2") != MidiSynth::StatusSuccess) {
        fprintf(stderr, "the syllable sounds or the soundfont are missing under %s\n", qPrintable(resources));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
