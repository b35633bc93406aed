#include "audiosequencer.h"
#include "debugging.h"
#include "midisynth.h"
#include "score.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// A melody of the given number of 4/4 measures in quarters, eighths,
// sixteenths, triplets and rests, spoken with counting syllables.
QString countedMelody(int measures)
{
    static const char* const bars[] = {
        "c1/4 d e f",
        "g/8 a b c2 d/4 c",
        "b1/16 a g f e/4 d/4 e/8 f",
        "c/12 d e f/4 _/4 g",
        "a/2 g/4 f#",
        "e/8 f# g a b/4 _",
    };
    QString gmn = "[ \\key<1> \\meter<\"4/4\"> \\countingOverlay ";
    for (int m = 0; m < measures; ++m) {
        gmn += bars[m % 6];
        gmn += m + 1 < measures ? " | " : " ";
    }
    return gmn + "]";
}

// Export, rendering through the soundfont, syllables and markers.
void sequence(benchmark::State& state)
{
    Score score;
    if (!score.setGMNCode(countedMelody(int(state.range(0))))) {
        state.SkipWithError("the score did not parse");
        return;
    }
    score.setMetronomeCountIn(state.range(1) != 0);
    score.setMetronomeScore(state.range(1) != 0);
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
    if (!score.setGMNCode(countedMelody(int(state.range(0))))) {
        state.SkipWithError("the score did not parse");
        return;
    }
    score.setMetronomeCountIn(true);
    score.setMetronomeScore(true);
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
    if (!score.setGMNCode(countedMelody(int(state.range(0))))) {
        state.SkipWithError("the score did not parse");
        return;
    }
    score.setMetronomeCountIn(true);
    score.setMetronomeScore(true);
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
