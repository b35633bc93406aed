/*
 * Measures how fast MidiSynth renders a generated eight-bar MIDI file into an AudioBuffer. main
 * loads a soundfont found relative to the executable. It then writes the melody into a temporary
 * directory that lives until main returns and records its length in g_melodySeconds. Both globals
 * must be set before RunSpecifiedBenchmarks, since the benchmark reads them.
 */
#include "audiobuffer.h"
#include "midisynth.h"
#include "../../tests/audio/testmidifile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString g_melody;
double g_melodySeconds = 0.0;

// Eight 4/4 bars at 100 quarter notes per minute: a scale of eighths up and
// down over a held bass note per bar, on the piano.
void writeMelody(const QString& path)
{
    const int eighth = TestMidi::kTicksPerQuarter / 2;
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    QVector<TestMidi::Note> notes;
    for (int bar = 0; bar < 8; ++bar) {
        const int barStart = bar * 4 * TestMidi::kTicksPerQuarter;
        // The bass note lasts the whole bar on key 48, 50, 52 or 54, cycling every four bars.
        notes.append({barStart, 4 * TestMidi::kTicksPerQuarter, 48 + (bar % 4) * 2, 0});
        for (int i = 0; i < 8; ++i) {
            // Even bars climb the scale and odd bars descend it.
            const int key = (bar % 2 == 0) ? scale[i] : scale[7 - i];
            // Each eighth sounds for 4/5 of its length (integer division), leaving a gap before
            // the next.
            notes.append({barStart + i * eighth, eighth * 4 / 5, key, 0});
        }
    }
    // 600000 µs per quarter gives 100 quarters per minute.
    const int usPerQuarter = 600000;
    // 32 quarters, which at 0.6 s each is 19.2 s of music.
    const int end = 8 * 4 * TestMidi::kTicksPerQuarter;
    TestMidi::writeFile(path, TestMidi::standardMidiFile(notes, end, usPerQuarter, 0));
    g_melodySeconds = TestMidi::tickToSeconds(end, usPerQuarter);
}

void BM_RenderEightBars(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh buffer each iteration, so no render appends to an earlier one.
        AudioBuffer buffer;
        if (MidiSynth::instance()->renderToAudioBuffer(g_melody, buffer) != MidiSynth::StatusSuccess) {
            state.SkipWithError("rendering failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.getSamples().data());
    }
    // Seconds of music rendered per second.
    state.counters["realtime_x"] = benchmark::Counter(g_melodySeconds * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderEightBars)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Built into <build>/bench, beside <build>/Resources.
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
    const QString soundfont = QDir(exeDir).filePath(QStringLiteral("../Resources/TimGM6mb.sf2"));
    if (MidiSynth::instance()->initialize(soundfont) != MidiSynth::StatusSuccess) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(soundfont));
        return 1;
    }
    // The directory and the melody file are removed when dir is destroyed at the end of main.
    QTemporaryDir dir;
    g_melody = dir.filePath(QStringLiteral("melody.mid"));
    writeMelody(g_melody);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
