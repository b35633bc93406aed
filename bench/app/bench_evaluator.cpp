// Grading captured notes against a 200-note answer, and the coloured text
// the input score is given after every graded note.

#include "debugging.h"
#include "evaluator.h"
#include "qguidopainter.h"
#include "score.h"

#include <QGuiApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kNotes = 200;
Score* g_answer = nullptr;

// 25 bars of eight eighths at 30 bpm: note i starts at i seconds. Every
// fifth note has its octave written, the rest carry it.
QString answerText()
{
    const QStringList names{"c", "d", "e", "f", "g", "a", "b"};
    QStringList tokens{"[", "\\meter<\"4/4\">", "\\bpm<30>"};
    for (int i = 0; i < kNotes; ++i) {
        QString token = names.at(i % 7);
        if (i % 5 == 0)
            token += QString::number(1 + (i / 5) % 2);
        if (i == 0)
            token += "/8";
        tokens << token;
        if (i % 8 == 7 && i + 1 < kNotes)
            tokens << "|";
    }
    tokens << "]";
    return tokens.join(' ');
}

Pitch::Note expectedNote(int i)
{
    return g_answer->noteInfoList().at(i).note;
}

int expectedOctave(int i)
{
    return Pitch::gmnToMidiOctave(g_answer->noteInfoList().at(i).octave);
}

// One tap per iteration, in order, each matched to its note; a new attempt
// after the last.
void BM_RhythmTapInOrder(benchmark::State& state)
{
    Evaluator evaluator(*g_answer);
    evaluator.setMode(Evaluator::RHYTHM);
    int next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluator.evaluate(Pitch::C, 4, next + 0.01));
        if (++next == kNotes) {
            evaluator.reset();
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RhythmTapInOrder);

// A tap that matches nothing: every entry is looked at three times.
void BM_RhythmTapIgnored(benchmark::State& state)
{
    Evaluator evaluator(*g_answer);
    evaluator.setMode(Evaluator::RHYTHM);
    evaluator.evaluate(Pitch::C, 4, 0.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.evaluate(Pitch::C, 4, 0.4));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RhythmTapIgnored);

// One sung note per iteration, every other one wrong, so that both colours
// and re-pitched notes are written.
void BM_PitchNoteInOrder(benchmark::State& state)
{
    Evaluator evaluator(*g_answer);
    evaluator.setMode(Evaluator::PITCH);
    int next = 0;
    for (auto _ : state) {
        const int octave = expectedOctave(next) + (next % 2);
        benchmark::DoNotOptimize(evaluator.evaluate(expectedNote(next), octave, next));
        if (++next == kNotes) {
            evaluator.reset();
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PitchNoteInOrder);

// What the engine does per graded note in the pitch modes: grade it, then
// take the coloured text (here with half of the notes coloured on average).
void BM_PitchNoteAndColouredText(benchmark::State& state)
{
    Evaluator evaluator(*g_answer);
    evaluator.setMode(Evaluator::PITCH);
    int next = 0;
    for (auto _ : state) {
        const int octave = expectedOctave(next) + (next % 2);
        evaluator.evaluate(expectedNote(next), octave, next);
        benchmark::DoNotOptimize(evaluator.getGmnBasedOnInput());
        if (++next == kNotes) {
            evaluator.reset();
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PitchNoteAndColouredText);

// The coloured text of an answer whose 200 notes are all graded.
void BM_ColouredText(benchmark::State& state)
{
    Evaluator evaluator(*g_answer);
    evaluator.setMode(Evaluator::PITCH);
    for (int i = 0; i < kNotes; ++i)
        evaluator.evaluate(expectedNote(i), expectedOctave(i) + (i % 2), i);
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.getGmnBasedOnInput());
    state.SetBytesProcessed(state.iterations() * evaluator.getGmnBasedOnInput().size() * 2);
}
BENCHMARK(BM_ColouredText);

// Building an evaluator: the note list copied, the text scanned and mapped.
void BM_Construction(benchmark::State& state)
{
    for (auto _ : state) {
        Evaluator evaluator(*g_answer);
        benchmark::DoNotOptimize(&evaluator);
    }
}
BENCHMARK(BM_Construction);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::ErrorLevel);
    QGuidoPainter::startGuidoEngine();

    std::unique_ptr<Score> answer(new Score);
    // The score reads the notes of its first page: make it hold all of them.
    GuidoPageFormat page = answer->guidoPageFormat();
    page.height *= 4;
    answer->setGuidoPageFormat(page);
    if (!answer->setGMNCode(answerText()) || answer->noteInfoList().size() != kNotes) {
        fprintf(stderr, "answer score not read as %d notes (%d)\n", kNotes, int(answer->noteInfoList().size()));
        return 1;
    }
    g_answer = answer.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
