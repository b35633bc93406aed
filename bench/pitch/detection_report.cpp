// pitch_detection_report: the application's detector over recordings made by
// sox (detached and legato lines, steps and leaps, sines and mildly harmonic
// tones from C3 to C6, a low line, claps in noise), one line per recording:
// notes found, missed, extra, off in pitch, late by more than 50 ms, and the
// median and worst onset error. Nothing is tuned to these figures.

#include "notedetectionrun.h"
#include "soxmelody.h"
#include "wavreader.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
using SoxMelody::Tone;

const double kOnTime = 0.050; // s
const double kEarliest = -0.15; // s: how early or late a note may be to count as that note
const double kLatest = 0.40;

struct Fixture
{
    const char* name;
    QVector<int> notes;
    double toneSeconds;
    double restSeconds;
    const char* wave;
};

// A capture begins before the sound: a rest first, so every note has an attack.
const double kLeadIn = 0.25; // s

QVector<Tone> tonesOf(const Fixture& fixture)
{
    QVector<Tone> tones{{-1, kLeadIn}};
    for (int midi : fixture.notes) {
        tones.append({midi, fixture.toneSeconds});
        if (fixture.restSeconds > 0)
            tones.append({-1, fixture.restSeconds});
    }
    return tones;
}

struct Row
{
    int expected = 0;
    int found = 0;
    int missed = 0;
    int extra = 0;
    int offPitch = 0;
    int late = 0;
    int right = 0; // on time and at the right pitch
    double median = 0.0;
    double worst = 0.0;
};

Row compare(const QVector<double>& expectedTimes, const QVector<int>& expectedMidi,
            const QVector<NoteDetectionRun::Event>& events, bool onsetsOnly)
{
    Row row;
    row.expected = expectedTimes.size();
    QVector<bool> used(expectedTimes.size(), false);
    QVector<double> errors;
    for (const NoteDetectionRun::Event& event : events) {
        if (!onsetsOnly && event.midi < 0)
            continue;
        int best = -1;
        for (int i = 0; i < expectedTimes.size(); ++i) {
            const double error = event.offset - expectedTimes.at(i);
            if (used.at(i) || error < kEarliest || error > (onsetsOnly ? kOnTime : kLatest))
                continue;
            if (best < 0 || std::fabs(error) < std::fabs(event.offset - expectedTimes.at(best)))
                best = i;
        }
        if (best < 0) {
            ++row.extra;
            continue;
        }
        used[best] = true;
        ++row.found;
        const double error = event.offset - expectedTimes.at(best);
        errors << std::fabs(error);
        if (!onsetsOnly && event.midi != expectedMidi.at(best))
            ++row.offPitch;
        if (std::fabs(error) > kOnTime)
            ++row.late;
        if (std::fabs(error) <= kOnTime && (onsetsOnly || event.midi == expectedMidi.at(best)))
            ++row.right;
    }
    row.missed = row.expected - row.found;
    if (!errors.isEmpty()) {
        std::sort(errors.begin(), errors.end());
        row.median = errors.at(errors.size() / 2);
        row.worst = errors.last();
    }
    return row;
}

// Notes found on time and at the right pitch against all expected and reported.
double fMeasure(const Row& row)
{
    const int reported = row.found + row.extra;
    return row.expected + reported > 0 ? 2.0 * row.right / (row.expected + reported) : 0.0;
}

void print(const char* name, const Row& row, const Row* blind = nullptr)
{
    printf("| %-34s | %3d | %3d | %3d | %3d | %3d | %3d | %5.0f | %5.0f | %4.2f | %4.2f |\n", name, row.expected,
           row.found, row.missed, row.extra, row.offPitch, row.late, row.median * 1000.0, row.worst * 1000.0,
           fMeasure(row), blind ? fMeasure(*blind) : fMeasure(row));
}

bool renderClaps(const QString& path, int count, double spacing, const QStringList& effects)
{
    QStringList arguments{"-R", "-n", "-r", "44100", "-b", "16", "-c", "1", path};
    arguments << "synth" << QString::number(kLeadIn) << "whitenoise" << "vol" << "0.01";
    for (int i = 0; i < count; ++i) {
        arguments << QStringLiteral(":");
        arguments << "synth" << "0.03" << "whitenoise" << "vol" << "0.8" << "fade" << "0" << "0.03" << "0.025" << ":"
                  << "synth" << QString::number(spacing - 0.03) << "whitenoise" << "vol" << "0.01";
    }
    arguments << effects;
    QProcess sox;
    sox.start(QStringLiteral("sox"), arguments);
    return sox.waitForFinished(120000) && sox.exitCode() == 0;
}
} // namespace

int main()
{
    QTemporaryDir dir;
    const QVector<int> steps{60, 62, 64, 65, 67, 69, 71, 72};
    const QVector<int> leaps{60, 67, 64, 72, 69, 65, 74, 67};
    const QVector<int> wide{48, 52, 55, 60, 64, 67, 72, 76, 79, 84};
    const QVector<Fixture> fixtures{
        {"detached steps, sine", steps, 0.40, 0.15, "sine"},
        {"legato steps, sine", steps, 0.45, 0.0, "sine"},
        {"detached leaps, sine", leaps, 0.40, 0.15, "sine"},
        {"legato leaps, sine", leaps, 0.45, 0.0, "sine"},
        {"detached steps, triangle", steps, 0.40, 0.15, "triangle"},
        {"legato leaps, triangle", leaps, 0.45, 0.0, "triangle"},
        {"C3 to C6 detached, sine", wide, 0.40, 0.15, "sine"},
        {"C3 to C6 detached, triangle", wide, 0.40, 0.15, "triangle"},
        {"low line A2 B2 C3 D3 E3 legato", {45, 47, 48, 50, 52}, 0.50, 0.0, "sine"},
        {"low line A2 C3 E3 legato", {45, 48, 52}, 0.60, 0.0, "sine"},
        {"C4 E4 G4 C5, 50 ms rests", {60, 64, 67, 72}, 0.45, 0.05, "sine"},
        {"C4 E4 G4 C5, 150 ms rests", {60, 64, 67, 72}, 0.45, 0.15, "sine"},
        {"repeated G3 G3 G3 A3, plucked", {55, 55, 55, 57, 57}, 0.35, 0.0, "pluck"},
        {"legato octaves C4 C5 C4 C3, triangle", {60, 72, 60, 48}, 0.5, 0.0, "triangle"},
        {"legato octaves C2 to C6, sawtooth", {36, 48, 60, 72, 84, 72, 60, 48}, 0.5, 0.0, "sawtooth"},
    };

    printf("| %-34s | exp | fnd | mis | xtr | off | >50 | med ms | max ms | F gd | F bl |\n",
           "recording (notes with expected list)");
    printf("|%s|-----|-----|-----|-----|-----|-----|-------|-------|------|------|\n", QByteArray(36, '-').constData());
    for (const Fixture& fixture : fixtures) {
        const QVector<Tone> tones = tonesOf(fixture);
        const QString path = dir.filePath(QStringLiteral("fixture.wav"));
        QVector<short> samples;
        QString error;
        if (!SoxMelody::render(path, tones, QString::fromLatin1(fixture.wave)) || !WavReader::read(path, samples, error)) {
            fprintf(stderr, "%s: sox failed %s\n", fixture.name, qPrintable(error));
            return 1;
        }
        const QList<PitchDetector::NoteInfo> expected = SoxMelody::expectedNotes(tones);
        QVector<double> times;
        QVector<int> midi;
        for (const PitchDetector::NoteInfo& note : expected) {
            times << note.offset;
            midi << Pitch::midiNote(note.note, note.octave);
        }
        const Row blind = compare(times, midi, NoteDetectionRun::run(samples, {}), false);
        print(fixture.name, compare(times, midi, NoteDetectionRun::run(samples, expected), false), &blind);
    }

    const QVector<QPair<const char*, QStringList>> clapSets{
        {"8 claps in noise (onsets only)", {}},
        {"8 claps in noise, reverb (onsets only)", {"reverb", "50", "50", "60"}},
    };
    for (const auto& set : clapSets) {
        const QString claps = dir.filePath(QStringLiteral("claps.wav"));
        QVector<short> samples;
        QString error;
        if (!renderClaps(claps, 8, 0.5, set.second) || !WavReader::read(claps, samples, error)) {
            fprintf(stderr, "claps: sox failed %s\n", qPrintable(error));
            return 1;
        }
        QVector<double> times;
        for (int i = 0; i < 8; ++i)
            times << kLeadIn + 0.5 * i;
        print(set.first, compare(times, QVector<int>(8, -1), NoteDetectionRun::run(samples, {}), true));
    }
    printf("\nfnd: found within %.0f ms early to %.0f ms late; >50: found more than 50 ms early or late; errors over found notes; F gd / F bl: note F with and without the expected list (claps: "
           "onset F).\n",
           -kEarliest * 1000, kLatest * 1000);
    return 0;
}
