// pitch_detection_report: the application's detector over two sets of
// recordings, one line per recording: notes found, missed, extra, off in
// pitch, off in time by more than 50 ms, the median and worst onset error,
// and note F with and without the expected notes. The synthesised set is made
// by sox (detached and legato lines, steps and leaps, repeated notes, octave
// leaps, sines, triangles, plucked and sawtooth tones from C2 to C6, claps in
// noise, notes swelling in after another sound), with recordings computed
// here (a baritone breathing between repeated notes, claps in a room's
// noise, a first note swelling in from silence); the recorded set is
// rendered from a General MIDI soundfont that Debian installs (instruments,
// voices, hand claps) in a room with noise, and is also scored per set and
// per class of note. Between them: steady tones of four wave forms from G2
// to C6, melodies sung by the computed singer with vibrato after each
// attack, repeats sung under wide vibrato, and computed sixteenths, detached,
// at 75 to 100 bpm. Nothing is tuned to these figures.

#include "gmrecording.h"
#include "notedetectionrun.h"
#include "roomsounds.h"
#include "seededrandom.h"
#include "shortnotes.h"
#include "soxmelody.h"
#include "sungvoice.h"
#include "swellingvowel.h"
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
    double systematic = 0.0; // mean signed error of the found, s
    double spread = 0.0; // standard deviation of the signed errors, s
    QVector<bool> rightNotes; // per expected note
    double median = 0.0;
    double worst = 0.0;
};

Row compare(const QVector<double>& expectedTimes, const QVector<int>& expectedMidi,
            const QVector<NoteDetectionRun::Event>& events, bool onsetsOnly)
{
    Row row;
    row.expected = expectedTimes.size();
    QVector<bool> used(expectedTimes.size(), false);
    row.rightNotes = QVector<bool>(expectedTimes.size(), false);
    QVector<double> errors;
    QVector<double> signedErrors;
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
        signedErrors << error;
        if (std::fabs(error) <= kOnTime && (onsetsOnly || event.midi == expectedMidi.at(best))) {
            ++row.right;
            row.rightNotes[best] = true;
        }
    }
    row.missed = row.expected - row.found;
    if (!errors.isEmpty()) {
        double sum = 0.0;
        for (double error : signedErrors)
            sum += error;
        row.systematic = sum / signedErrors.size();
        double squares = 0.0;
        for (double error : signedErrors)
            squares += (error - row.systematic) * (error - row.systematic);
        row.spread = std::sqrt(squares / signedErrors.size());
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
    // Effects after the last ':' would reach only the last chain, the quiet
    // after the last clap: the room is a second pass over the whole take.
    const QString dry = effects.isEmpty() ? path : path + QStringLiteral(".dry.wav");
    QStringList arguments{"-R", "-n", "-r", "44100", "-b", "16", "-c", "1", dry};
    arguments << "synth" << QString::number(kLeadIn) << "whitenoise" << "vol" << "0.01";
    for (int i = 0; i < count; ++i) {
        arguments << QStringLiteral(":");
        arguments << "synth" << "0.03" << "whitenoise" << "vol" << "0.8" << "fade" << "0" << "0.03" << "0.025" << ":"
                  << "synth" << QString::number(spacing - 0.03) << "whitenoise" << "vol" << "0.01";
    }
    QProcess sox;
    sox.start(QStringLiteral("sox"), arguments);
    if (!sox.waitForFinished(120000) || sox.exitCode() != 0)
        return false;
    if (effects.isEmpty())
        return true;
    QProcess room;
    room.start(QStringLiteral("sox"), QStringList{"-R", dry, path} + effects);
    return room.waitForFinished(120000) && room.exitCode() == 0;
}

QList<PitchDetector::NoteInfo> expectedOf(const QVector<double>& times, const QVector<int>& midi)
{
    QList<PitchDetector::NoteInfo> expected;
    for (int i = 0; i < times.size(); ++i) {
        PitchDetector::NoteInfo note;
        note.note = static_cast<Pitch::Note>(midi.at(i) % 12);
        note.octave = midi.at(i) / 12 - 1;
        note.offset = times.at(i);
        expected.append(note);
    }
    return expected;
}

// Notes begun softly (no onset of their own) after an unrelated sound, each
// dated where it begins to sound; claps over a room's steady pink noise, and
// that noise alone.
bool reportSoftStartsAndRoomClaps(const QString& scratch)
{
    const QStringList c4Released{"synth", "0.3", "sine", "100", "vol", "0", ":", "synth", "0.4", "sine", "261.63", "vol",
                                 "0.5", "fade", "h", "0", "0.4", "0.08", ":", "synth", "0.4", "sine", "100", "vol", "0"};
    const QStringList e4HalfSine{":", "synth", "0.8", "sine", "329.63", "vol", "0.5", "fade", "h", "0.2", "0.8", "0.05"};
    const QStringList breath{"synth", "0.5", "sine", "100", "vol", "0", ":", "synth", "0.15", "pinknoise", "vol", "0.3",
                             ":", "synth", "0.35", "sine", "100", "vol", "0"};
    const QStringList c4CutE4Linear{"synth", "0.3", "sine", "100", "vol", "0", ":", "synth", "0.3", "sine", "261.63",
                                    "vol", "0.5", "fade", "t", "0", "0.3", "0.005", ":", "synth", "0.5", "sine", "100",
                                    "vol", "0", ":", "synth", "0.8", "sine", "329.63", "vol", "0.5", "fade", "t", "0.3",
                                    "0.8", "0.05"};
    const struct
    {
        const char* name;
        QStringList sox;
        QVector<double> times;
        QVector<int> midi;
    } soft[] = {
        {"C4, rest, E4 swelling in (half sine)", c4Released + e4HalfSine, {0.3, 1.1}, {60, 64}},
        {"breath, E4 swelling in (half sine)", breath + e4HalfSine, {1.0}, {64}},
        {"C4 cut off, rest, E4 rising linearly", c4CutE4Linear, {0.3, 1.1}, {60, 64}},
    };
    const QString path = scratch + QStringLiteral("/soft.wav");
    for (const auto& recording : soft) {
        QProcess sox;
        sox.start(QStringLiteral("sox"), QStringList{"-R", "-n", "-r", "44100", "-b", "16", "-c", "1", path} + recording.sox);
        QVector<short> samples;
        QString error;
        if (!sox.waitForFinished(120000) || sox.exitCode() != 0 || !WavReader::read(path, samples, error)) {
            fprintf(stderr, "%s: sox failed %s\n", recording.name, qPrintable(error));
            return false;
        }
        const Row blind = compare(recording.times, recording.midi, NoteDetectionRun::run(samples, {}), false);
        const Row guided = compare(recording.times, recording.midi,
                                   NoteDetectionRun::run(samples, expectedOf(recording.times, recording.midi)), false);
        print(recording.name, guided, &blind);
    }
    QVector<double> heard;
    const QVector<short> baritone = RoomSounds::breathedRepeats(6, 0.65, 0.3, 11u, heard);
    const QVector<int> g3s(heard.size(), 55);
    const Row blind = compare(heard, g3s, NoteDetectionRun::run(baritone, {}), false);
    const Row guided = compare(heard, g3s, NoteDetectionRun::run(baritone, expectedOf(heard, g3s)), false);
    print("baritone G3 x6, breaths between", guided, &blind);

    const struct
    {
        const char* name;
        int count;
        double spacing;
    } claps[] = {{"48 claps, 8ths at 90 bpm, room noise", 48, 1.0 / 3.0},
                 {"56 claps, 16ths at 120 bpm, room noise", 56, 0.125}};
    for (const auto& take : claps) {
        QVector<double> times;
        const QVector<short> samples = RoomSounds::clapsInPinkNoise(0.0316, take.count, take.spacing, 0.5, 5u, times);
        print(take.name, compare(times, QVector<int>(times.size(), -1), NoteDetectionRun::run(samples, {}), true));
    }
    // Claps band-passed to 0.8-4 kHz, down to 6 dB softer, whose band may lie
    // under the noise's tracked peaks.
    const struct
    {
        const char* name;
        int count;
        double spacing;
    } bandClaps[] = {{"144 claps 0.8-4 kHz, 8ths at 90 bpm", 144, 1.0 / 3.0},
                     {"192 claps 0.8-4 kHz, 16ths, 120 bpm", 192, 0.125}};
    for (const auto& take : bandClaps) {
        QVector<double> times;
        QVector<double> peaksDb;
        const QVector<short> samples =
            RoomSounds::bandClapsInPinkNoise(0.0316, take.count, take.spacing, 0.5, 5u, times, peaksDb);
        print(take.name, compare(times, QVector<int>(times.size(), -1), NoteDetectionRun::run(samples, {}), true));
    }
    for (double rms : {0.0316, 0.001}) {
        QVector<double> none;
        const QVector<short> samples = RoomSounds::clapsInPinkNoise(rms, 0, 0.0, 3.0, 6u, none);
        const Row row = compare(none, {}, NoteDetectionRun::run(samples, {}), true);
        printf("| %-34s |   0 |   0 |   0 | %3d |     |     |       |       |    - |    - |\n",
               rms > 0.01 ? "pink noise alone, -30 dBFS, 3.5 s" : "pink noise alone, -60 dBFS, 3.5 s", row.extra);
    }
    return true;
}

// A first note begun softly: a vowel swelling in from silence over 300 ms
// (no onset of its own), alone and then going on with notes of 30 ms
// attacks; guided, each expected onset moved by up to 30 ms either way.
void reportFirstNotesSwellingIn()
{
    using V = SwellingVowel::Vowel;
    const struct
    {
        const char* name;
        V vowel;
        QVector<int> midi; // the first note 0.8 s, the others 0.4 s
    } takes[] = {
        {"C4 ah swelling in, alone", V::Ah, {60}},
        {"E4 oh swelling in, alone", V::Oh, {64}},
        {"G4 ee swelling in, alone", V::Ee, {67}},
        {"A4 oo swelling in, alone", V::Oo, {69}},
        {"D5 ah swelling in, alone", V::Ah, {74}},
        {"G3 ee swelling in, alone", V::Ee, {55}},
        {"C4 ah swelling in, D4 E4 F4 G4", V::Ah, {60, 62, 64, 65, 67}},
        {"E4 oh swelling in, E4 D4 C4", V::Oh, {64, 64, 62, 60}},
        {"G4 ee swelling in, E4 C4 E4 G4", V::Ee, {67, 64, 60, 64, 67}},
        {"C4 oo swelling in, E4 G4 C5", V::Oo, {60, 64, 67, 72}},
        {"D4 ah swelling in, E4 F4 G4", V::Ah, {62, 64, 65, 67}},
        {"C5 oh swelling in, B4 A4 G4", V::Oh, {72, 71, 69, 67}},
        {"D4 ee swelling in, D4 A4 A4", V::Ee, {62, 62, 69, 69}},
        {"F4 oo swelling in, E4 D4 C4", V::Oo, {65, 64, 62, 60}},
    };
    SeededRandom random{44u};
    for (const auto& take : takes) {
        QVector<SwellingVowel::Note> sung;
        QVector<double> times;
        QVector<double> moved;
        double start = 0.3;
        for (int i = 0; i < take.midi.size(); ++i) {
            const double seconds = i == 0 ? 0.8 : 0.4;
            sung.append({take.midi.at(i), start, seconds, i == 0 ? 0.3 : 0.03});
            times << start;
            moved << start + 0.03 * random.next();
            start += seconds;
        }
        const QVector<short> samples = SwellingVowel::render(take.vowel, sung, start + 0.5);
        const Row blind = compare(times, take.midi, NoteDetectionRun::run(samples, {}), false);
        const Row guided =
            compare(times, take.midi, NoteDetectionRun::run(samples, expectedOf(moved, take.midi)), false);
        print(take.name, guided, &blind);
    }
}

// Where each sound's attack begins: the first sample that reaches a tenth of
// the loudest one in its slot (from its note-on until the next). A drum
// sample may open with a few ms of near silence, so its note-on is not when
// it is heard.
QVector<double> attacksOf(const QVector<short>& dry, const QVector<double>& noteOns, double slot)
{
    QVector<double> attacks;
    for (double noteOn : noteOns) {
        const int from = static_cast<int>(std::lround(noteOn * 44100.0));
        const int to = std::min(dry.size(), from + static_cast<int>(slot * 44100.0));
        int peak = 0;
        for (int i = from; i < to; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(dry.at(i))));
        int first = from;
        while (first < to && 10 * std::abs(static_cast<int>(dry.at(first))) < peak)
            ++first;
        attacks << first / 44100.0;
    }
    return attacks;
}

struct Instrument
{
    const char* name;
    int program; // General MIDI; -1: a sung voice computed here
    int base; // MIDI note the melody is built on
    bool legato;
    bool voice;
    SungVoice::Style sung = {false, 0.0, 0u};
};

// Steps, repeated notes, a leap of a fifth and one of an octave.
const int kMelody[] = {0, 2, 4, 4, 5, 7, 7, 12, 0, 4, 2, 0, 0};
const double kNoteSeconds = 0.45;
const double kGmLeadIn = 0.5;
const int kRecordedPeak = 16384; // -6 dB of full scale
const int kSoundfontVoicePeak = 1300; // the soundfont's choir as it renders, -28 dB

enum NoteClass { Low, Repeated, OctaveLeap, Legato, Voiced, ClassCount };
const char* const kClassNames[ClassCount] = {"low (A2 and below)", "repeated", "after an octave leap", "legato",
                                             "voice"};

struct Tally
{
    int notes = 0;
    int guided = 0;
    int blind = 0;
};

struct SetTally
{
    Row guided;
    Row blind;
    Row atNoteOns; // guided
    Row quiet; // guided
    void add(const Row& g, const Row& b, const Row& on = Row(), const Row& q = Row())
    {
        for (Row* sum : {&guided, &blind, &atNoteOns, &quiet}) {
            const Row& r = sum == &guided ? g : sum == &blind ? b : sum == &atNoteOns ? on : q;
            sum->expected += r.expected;
            sum->found += r.found;
            sum->extra += r.extra;
            sum->right += r.right;
        }
    }
};

// The recorded set: a melody per instrument and voice rendered from a General
// MIDI soundfont, in a small room with a little noise; then hand claps.
int reportSoundfontSet(const QString& scratch)
{
    const QString soundfont = GmRecording::findSoundfont();
    if (soundfont.isEmpty()) {
        printf("\nNo General MIDI soundfont installed: the recorded set is left out.\n");
        return 0;
    }
    const QVector<Instrument> instruments{
        {"piano", 0, 60, false, false},          {"nylon guitar", 24, 43, false, false},
        {"violin", 40, 67, true, false},         {"cello", 42, 36, true, false},
        {"flute", 73, 72, true, false},          {"clarinet", 71, 62, true, false},
        {"trumpet", 56, 60, true, false},        {"recorder", 74, 72, true, false},
        {"choir aahs", 52, 57, true, true},      {"voice oohs", 53, 57, true, true},
        {"choir aahs, low", 52, 45, true, true},
        {"sung ah, legato, C3 (computed)", -1, 48, true, true, {true, -12.0, 1u}},
        {"sung la, D4 (computed)", -1, 62, false, true, {false, 12.0, 2u}},
        {"sung ah, legato, G2 (computed)", -1, 43, true, true, {true, 10.0, 3u}},
        {"sung la, A4 (computed)", -1, 69, false, true, {false, -10.0, 4u}},
    };
    const QStringList room{"reverb", "30", "50", "40"};
    const int noisePeak = 100; // about -50 dB of full scale
    printf("\nRecorded set: %s, sox %s, white noise of peak %d\n\n", qPrintable(soundfont), qPrintable(room.join(' ')),
           noisePeak);
    printf("Each note is dated where it is heard: rendered alone, where it has reached a tenth of its peak and "
           "outweighs the note before it (heard: mean ms after the note-ons); F on: guided, dated at the note-ons; F qt: "
           "guided, at the soundfont's own level (peak 23 to 30 dB below full scale, the noise 12 to 21 dB below the "
           "sound's RMS) instead of a peak of %d.\n\n", kRecordedPeak);
    printf("| %-34s | exp | fnd | mis | xtr | off | >50 | med ms | max ms | F gd | F bl | heard | F on | F qt | x rt |\n",
           "instrument");
    printf("|%s|-----|-----|-----|-----|-----|-----|-------|-------|------|------|-------|------|------|------|\n",
           QByteArray(36, '-').constData());
    Tally classes[ClassCount];
    SetTally sets[3]; // instruments, the soundfont's voices, the computed ones
    double slowest = 1e9;
    for (const Instrument& instrument : instruments) {
        QVector<GmRecording::Note> notes;
        QVector<double> times;
        QVector<int> midi;
        QList<PitchDetector::NoteInfo> expected;
        const int count = static_cast<int>(sizeof(kMelody) / sizeof(kMelody[0]));
        for (int i = 0; i < count; ++i) {
            const double start = kGmLeadIn + i * kNoteSeconds;
            const int m = instrument.base + kMelody[i];
            notes.append({m, start, instrument.legato ? kNoteSeconds : kNoteSeconds * 0.75});
            times << start;
            midi << m;
            PitchDetector::NoteInfo note;
            note.note = static_cast<Pitch::Note>(m % 12);
            note.octave = m / 12 - 1;
            note.offset = start;
            expected.append(note);
        }
        QString error;
        const QVector<double> noteOns = times;
        const double length = kGmLeadIn + count * kNoteSeconds + 0.5;
        QVector<short> samples;
        if (instrument.program < 0) {
            QVector<SungVoice::Note> sung;
            for (const GmRecording::Note& note : notes)
                sung.append({note.midi, note.start, note.seconds});
            samples = SungVoice::render(instrument.sung, sung, length, times);
        } else {
            times = GmRecording::heardTimes(soundfont, instrument.program, notes, error);
            if (times.isEmpty() || !GmRecording::render(soundfont, instrument.program, notes, length, samples, error)) {
                fprintf(stderr, "%s: %s\n", instrument.name, qPrintable(error));
                return 1;
            }
        }
        double heardAfter = 0.0;
        for (int i = 0; i < count; ++i)
            heardAfter += (times.at(i) - noteOns.at(i)) / count;
        QVector<short> quiet = samples;
        // The computed voices' quiet copy as loud as the soundfont's choir.
        if (instrument.program < 0)
            GmRecording::scaleToPeak(quiet, kSoundfontVoicePeak);
        GmRecording::scaleToPeak(samples, kRecordedPeak);
        if (!GmRecording::roomAndNoise(samples, room, noisePeak, scratch, error)
            || !GmRecording::roomAndNoise(quiet, room, noisePeak, scratch, error)) {
            fprintf(stderr, "%s: %s\n", instrument.name, qPrintable(error));
            return 1;
        }
        // The fastest of three runs: the machine's other load only slows a run down.
        double cpu = 1e9;
        for (int run = 0; run < 2; ++run) {
            double seconds = 0.0;
            NoteDetectionRun::run(samples, expected, &seconds);
            cpu = std::min(cpu, seconds);
        }
        double seconds = 0.0;
        const QVector<NoteDetectionRun::Event> guidedEvents = NoteDetectionRun::run(samples, expected, &seconds);
        const Row guided = compare(times, midi, guidedEvents, false);
        const Row guidedAtNoteOns = compare(noteOns, midi, guidedEvents, false);
        cpu = std::min(cpu, seconds);
        const Row blind = compare(times, midi, NoteDetectionRun::run(samples, {}), false);
        const Row quietGuided = compare(times, midi, NoteDetectionRun::run(quiet, expected), false);
        const double factor = cpu > 0.0 ? samples.size() / 44100.0 / cpu : 0.0;
        slowest = std::min(slowest, factor);
        printf("| %-34s | %3d | %3d | %3d | %3d | %3d | %3d | %5.0f | %5.0f | %4.2f | %4.2f | %5.0f | %4.2f | %4.2f | %4.0f |\n",
               instrument.name, guided.expected, guided.found, guided.missed, guided.extra, guided.offPitch,
               guided.late, guided.median * 1000.0, guided.worst * 1000.0, fMeasure(guided), fMeasure(blind),
               heardAfter * 1000.0, fMeasure(guidedAtNoteOns), fMeasure(quietGuided), factor);
        sets[instrument.program < 0 ? 2 : instrument.voice ? 1 : 0].add(guided, blind, guidedAtNoteOns, quietGuided);
        for (int i = 0; i < count; ++i) {
            bool in[ClassCount] = {midi.at(i) <= 45, i > 0 && midi.at(i) == midi.at(i - 1),
                                   i > 0 && std::abs(midi.at(i) - midi.at(i - 1)) == 12, instrument.legato && i > 0,
                                   instrument.voice};
            for (int c = 0; c < ClassCount; ++c) {
                if (!in[c])
                    continue;
                ++classes[c].notes;
                classes[c].guided += guided.rightNotes.at(i) ? 1 : 0;
                classes[c].blind += blind.rightNotes.at(i) ? 1 : 0;
            }
        }
    }
    printf("\n| set | F guided | F blind | F guided at note-ons | F guided, quiet |\n|-----|------|------|------|------|\n");
    const char* const setNames[] = {"instruments", "voices (soundfont)", "sung (computed)"};
    for (int set = 0; set < 3; ++set)
        printf("| %s | %4.2f | %4.2f | %4.2f | %4.2f |\n", setNames[set], fMeasure(sets[set].guided),
               fMeasure(sets[set].blind), fMeasure(sets[set].atNoteOns), fMeasure(sets[set].quiet));
    printf("\n| class | notes | right guided | right blind |\n|-----|-----|-----|-----|\n");
    for (int c = 0; c < ClassCount; ++c)
        printf("| %s | %d | %d | %d |\n", kClassNames[c], classes[c].notes, classes[c].guided, classes[c].blind);

    // Hand claps of the drum kit (key 39), every 0.5 s: dry, in noise, and in the room and its noise.
    QVector<GmRecording::Note> claps;
    QVector<double> noteOns;
    for (int i = 0; i < 16; ++i) {
        claps.append({39, kGmLeadIn + 0.5 * i, 0.1});
        noteOns << kGmLeadIn + 0.5 * i;
    }
    QVector<short> dry;
    QString error;
    if (!GmRecording::render(soundfont, -1, claps, kGmLeadIn + 8.5, dry, error)) {
        fprintf(stderr, "claps: %s\n", qPrintable(error));
        return 1;
    }
    const QVector<double> times = attacksOf(dry, noteOns, 0.5);
    double lead = 0.0;
    for (int i = 0; i < times.size(); ++i)
        lead += times.at(i) - noteOns.at(i);
    printf("\nHand claps, each dated at its audible attack: where the dry rendering first reaches a tenth of that "
           "clap's peak, %.1f ms after its note-on on average (the sample opens with near silence).\n\n",
           lead / times.size() * 1000.0);
    printf("| hand claps | claps | found | extra | onset F | systematic ms | sd ms | median ms |\n"
           "|-----|-----|-----|-----|-----|-----|-----|-----|\n");
    const struct
    {
        const char* name;
        QStringList effects;
        int noisePeak;
    } clapRooms[] = {{"dry", {}, 0}, {"noise", {}, noisePeak}, {"room and noise", room, noisePeak}};
    for (const auto& clapRoom : clapRooms) {
        QVector<short> samples = dry;
        if (!GmRecording::roomAndNoise(samples, clapRoom.effects, clapRoom.noisePeak, scratch, error)) {
            fprintf(stderr, "claps: %s\n", qPrintable(error));
            return 1;
        }
        double cpu = 1e9;
        for (int run = 0; run < 2; ++run) {
            double seconds = 0.0;
            NoteDetectionRun::run(samples, {}, &seconds);
            cpu = std::min(cpu, seconds);
        }
        double seconds = 0.0;
        const Row row =
            compare(times, QVector<int>(times.size(), -1), NoteDetectionRun::run(samples, {}, &seconds), true);
        cpu = std::min(cpu, seconds);
        const double factor = cpu > 0.0 ? samples.size() / 44100.0 / cpu : 0.0;
        slowest = std::min(slowest, factor);
        printf("| %s | %d | %d | %d | %4.2f | %+.1f | %.1f | %.1f |\n", clapRoom.name, row.expected, row.found,
               row.extra, fMeasure(row), row.systematic * 1000.0, row.spread * 1000.0, row.median * 1000.0);
    }
    printf("\nslowest file: %.0fx real time (one detector and its worker thread, CPU time of the process, fastest of "
           "three runs)\n",
           slowest);
    return 0;
}
// Steady tones of four wave forms, every semitone from G2 to C6, as sox makes
// them (a square's and a sawtooth's harmonics up to the top of the band),
// each alone with its own note expected; and melodies sung by the computed
// singer (vibrato setting in after each attack) in pink noise.
void reportTonesAndSungLines(const QString& scratch)
{
    printf("\n| steady tones G2 to C6, 0.35 of full scale | tones | right blind | right guided |\n"
           "|-----|-----|-----|-----|\n");
    for (const char* wave : {"sine", "triangle", "square", "sawtooth"}) {
        int blindRight = 0;
        int guidedRight = 0;
        int tones = 0;
        for (int midi = 43; midi <= 84; ++midi) {
            const QString path = scratch + QStringLiteral("/tone.wav");
            const double frequency = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
            QProcess sox;
            sox.start(QStringLiteral("sox"), {"-R", "-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "1.0",
                                              wave, QString::number(frequency), "vol", "0.35", "pad", "0.3", "0.5"});
            QVector<short> samples;
            QString error;
            if (!sox.waitForFinished(60000) || sox.exitCode() != 0 || !WavReader::read(path, samples, error)) {
                fprintf(stderr, "%s %d: sox failed %s\n", wave, midi, qPrintable(error));
                return;
            }
            PitchDetector::NoteInfo note;
            note.note = static_cast<Pitch::Note>(midi % 12);
            note.octave = midi / 12 - 1;
            note.offset = 0.3;
            const auto right = [midi](const QVector<NoteDetectionRun::Event>& events) {
                QVector<NoteDetectionRun::Event> notes;
                for (const NoteDetectionRun::Event& event : events) {
                    if (event.midi >= 0)
                        notes << event;
                }
                return notes.size() == 1 && notes.first().midi == midi && std::fabs(notes.first().offset - 0.3) <= 0.03;
            };
            blindRight += right(NoteDetectionRun::run(samples, {})) ? 1 : 0;
            guidedRight += right(NoteDetectionRun::run(samples, {note})) ? 1 : 0;
            ++tones;
        }
        printf("| %s | %d | %d | %d |\n", wave, tones, blindRight, guidedRight);
    }

    struct Line
    {
        const char* name;
        QVector<int> midi; // quarters at 104 bpm; -1: a quarter's rest
        SungVoice::Style style;
    };
    const QVector<int> baritone{55, 55, 55, 52, 53, 53, 53, 50, 43, 55, 43};
    const QVector<Line> lines{
        {"baritone G3 G3 G3 E3 F3 F3 F3 D3 G2 G3 G2, la", baritone, {false, -10.0, 1u}},
        {"baritone G3 G3 G3 E3 F3 F3 F3 D3 G2 G3 G2, ah", baritone, {true, 0.0, 5u}},
        {"E5 D5, E5 D5 C5 C5, la", {76, 74, -1, 76, 74, 72, 72}, {false, 0.0, 2u}},
        {"E5 D5, E5 D5 C5 C5, ah", {76, 74, -1, 76, 74, 72, 72}, {true, 0.0, 2u}},
        {"C4 E4 E4 D4 F#4 C4, la", {60, 64, 64, 62, 66, 60}, {false, -10.0, 3u}},
        {"C4 E4 E4 D4 F#4 C4, ah", {60, 64, 64, 62, 66, 60}, {true, 10.0, 4u}},
        {"C4 C4 C4 D4 C4, la", {60, 60, 60, 62, 60}, {false, 5.0, 5u}},
        {"C4 C4 C4 D4 C4, ah", {60, 60, 60, 62, 60}, {true, -5.0, 6u}},
    };
    printf("\nSung by the computed singer, vibrato from 150 ms into each note, breath, pink noise at -42 dBFS; each "
           "note dated where its pitch is first heard.\n\n");
    printf("| %-34s | exp | fnd | mis | xtr | off | >50 | med ms | max ms | F gd | F bl |\n", "sung line");
    printf("|%s|-----|-----|-----|-----|-----|-----|-------|-------|------|------|\n", QByteArray(36, '-').constData());
    for (const Line& line : lines) {
        const double quarter = 60.0 / 104.0;
        QVector<SungVoice::Note> sung;
        QList<PitchDetector::NoteInfo> expected;
        QVector<int> midi;
        double start = 0.5;
        for (int m : line.midi) {
            if (m > 0) {
                sung.append({m, start, quarter});
                PitchDetector::NoteInfo note;
                note.note = static_cast<Pitch::Note>(m % 12);
                note.octave = m / 12 - 1;
                note.offset = start;
                expected.append(note);
                midi << m;
            }
            start += quarter;
        }
        QVector<double> heard;
        QVector<short> samples = SungVoice::render(line.style, sung, start + 0.5, heard);
        SungVoice::addPinkNoise(samples, -42.0, line.style.seed);
        const Row blind = compare(heard, midi, NoteDetectionRun::run(samples, {}), false);
        const Row guided = compare(heard, midi, NoteDetectionRun::run(samples, expected), false);
        print(line.name, guided, &blind);
    }
}
// Steady tones whose wave repeats only roughly at half its period or less,
// each alone for a second at 0.35 of full scale (16 bits), blind and with its
// own note expected: harmonics falling 3 dB each, every odd one 12 dB under
// its even neighbours and the fundamental 10, 15 or 20 dB under the second,
// at random phases; sung vowels (the glottis's flow as Rosenberg's pulse,
// radiated from the lips, through the vowel's first three formants); and
// bright tones whose harmonics fall as 1/h at random phases.
enum RichKind { Weak10, Weak15, Weak20, Ah, Oh, Oo, Ee, RandomPhases };

// count samples of the tone from first on, in total samples, peak at 0.35.
QVector<double> richTone(RichKind kind, double frequency, unsigned seed, int first, int count, int total)
{
    const double rate = 44100.0;
    QVector<double> tone(total, 0.0);
    if (kind >= Ah && kind <= Ee) {
        // Open for 60% of the period, rising for two thirds of that.
        const auto flow = [frequency, rate](int n) {
            const double t = std::fmod(frequency * n / rate, 1.0);
            return t < 0.4   ? 0.5 - 0.5 * std::cos(M_PI * t / 0.4)
                   : t < 0.6 ? std::cos(0.5 * M_PI * (t - 0.4) / 0.2)
                             : 0.0;
        };
        for (int i = 0; i < count; ++i)
            tone[first + i] = flow(i) - (i > 0 ? flow(i - 1) : 0.0);
        // Formant centres and widths (Hz), each a two-pole resonance of gain 1 at 0 Hz.
        const double vowels[][3][2] = {{{730.0, 50.0}, {1090.0, 60.0}, {2440.0, 90.0}},
                                       {{570.0, 50.0}, {840.0, 60.0}, {2410.0, 90.0}},
                                       {{300.0, 50.0}, {870.0, 60.0}, {2240.0, 90.0}},
                                       {{270.0, 50.0}, {2290.0, 60.0}, {3010.0, 90.0}}};
        for (const auto& formant : vowels[kind - Ah]) {
            const double c = -std::exp(-2.0 * M_PI * formant[1] / rate);
            const double b = 2.0 * std::exp(-M_PI * formant[1] / rate) * std::cos(2.0 * M_PI * formant[0] / rate);
            double y1 = 0.0;
            double y2 = 0.0;
            for (double& x : tone) {
                const double y = (1.0 - b - c) * x + b * y1 + c * y2;
                y2 = y1;
                y1 = y;
                x = y;
            }
        }
    } else {
        SeededRandom random{seed};
        const double under = kind == Weak10 ? 10.0 : kind == Weak15 ? 15.0 : 20.0;
        for (int k = 1; k * frequency < rate / 2.0; ++k) {
            const double db = k == 1 ? -3.0 - under : -3.0 * (k - 1) - (k % 2 == 1 ? 12.0 : 0.0);
            const double amplitude = kind == RandomPhases ? 1.0 / k : std::pow(10.0, db / 20.0);
            const double phase = M_PI * random.next();
            for (int i = 0; i < count; ++i)
                tone[first + i] += amplitude * std::sin(2.0 * M_PI * k * frequency * i / rate + phase);
        }
    }
    double peak = 0.0;
    for (double x : tone)
        peak = std::max(peak, std::fabs(x));
    for (double& x : tone)
        x *= 0.35 / peak;
    return tone;
}

void reportRichTones()
{
    const struct
    {
        RichKind kind;
        const char* name;
        int step; // semitones, from G2 to C6
        int draws; // of the phases, each over the whole range
    } rows[] = {{Weak10, "fundamental 10 dB under, every 3rd", 3, 1},
                {Weak15, "fundamental 15 dB under, every 3rd", 3, 1},
                {Weak20, "fundamental 20 dB under, every 3rd", 3, 1},
                {Ah, "sung ah, every 2nd", 2, 1},
                {Oh, "sung oh, every 2nd", 2, 1},
                {Oo, "sung oo, every 2nd", 2, 1},
                {Ee, "sung ee, every 2nd", 2, 1},
                {RandomPhases, "1/h at random phases, 4 draws", 1, 4}};
    const double lead = 0.3; // s of silence before each tone, 0.5 after it
    printf("\n| tones G2 to C6 repeating roughly at part of their period | tones | right blind | right guided |\n"
           "|-----|-----|-----|-----|\n");
    for (const auto& row : rows) {
        int tones = 0;
        int blindRight = 0;
        int guidedRight = 0;
        for (int step = 0; step < row.draws * 42; step += row.step) {
            const int midi = 43 + step % 42;
            const int first = static_cast<int>(lead * 44100.0);
            const QVector<double> tone = richTone(row.kind, 440.0 * std::pow(2.0, (midi - 69) / 12.0),
                                                  1000u * row.kind + step, first, 44100, first + 66150);
            QVector<short> samples(tone.size());
            for (int i = 0; i < tone.size(); ++i)
                samples[i] = static_cast<short>(std::lround(32767.0 * tone.at(i)));
            PitchDetector::NoteInfo note;
            note.note = static_cast<Pitch::Note>(midi % 12);
            note.octave = midi / 12 - 1;
            note.offset = lead;
            const auto right = [midi, lead](const QVector<NoteDetectionRun::Event>& events) {
                QVector<NoteDetectionRun::Event> notes;
                for (const NoteDetectionRun::Event& event : events) {
                    if (event.midi >= 0)
                        notes << event;
                }
                return notes.size() == 1 && notes.first().midi == midi
                    && std::fabs(notes.first().offset - lead) <= 0.03;
            };
            blindRight += right(NoteDetectionRun::run(samples, {})) ? 1 : 0;
            guidedRight += right(NoteDetectionRun::run(samples, {note})) ? 1 : 0;
            ++tones;
        }
        printf("| %s | %d | %d | %d |\n", row.name, tones, blindRight, guidedRight);
    }
}

// Three notes of one pitch sung with wide vibrato (5.5 Hz) that sets in
// 150 ms into each, every second semitone from C3 to G5, two takes each:
// the second and third are repeats. A repeat is heard when a note of its
// pitch is reported within 150 ms early to 400 ms late of it.
void reportRepeatsUnderVibrato()
{
    printf("\n| repeats under vibrato from 150 ms, 5.5 Hz, C3 to G5 | repeats | lost blind | lost guided | extra blind "
           "| extra guided | F bl | F gd |\n|-----|-----|-----|-----|-----|-----|------|------|\n");
    const double quarter = 60.0 / 104.0;
    for (const bool legato : {true, false}) {
        for (const double cents : {40.0, 50.0}) {
            int repeats = 0;
            int lost[2] = {};
            int extra[2] = {};
            Row rows[2];
            for (int midi = 48; midi <= 79; midi += 2) {
                for (unsigned take = 1; take <= 2; ++take) {
                    QVector<SungVoice::Note> sung;
                    QList<PitchDetector::NoteInfo> expected;
                    for (int i = 0; i < 3; ++i) {
                        sung.append({midi, 0.5 + i * quarter, quarter});
                        PitchDetector::NoteInfo note;
                        note.note = static_cast<Pitch::Note>(midi % 12);
                        note.octave = midi / 12 - 1;
                        note.offset = 0.5 + i * quarter;
                        expected.append(note);
                    }
                    SungVoice::Style style{legato, 0.0, static_cast<unsigned>(midi) * 7u + take};
                    style.vibratoCents = cents;
                    style.vibratoHz = 5.5;
                    QVector<double> heard;
                    QVector<short> samples = SungVoice::render(style, sung, 0.5 + 3 * quarter + 0.5, heard);
                    SungVoice::addPinkNoise(samples, -42.0, style.seed);
                    repeats += 2;
                    for (int guided = 0; guided < 2; ++guided) {
                        const QVector<NoteDetectionRun::Event> events =
                            NoteDetectionRun::run(samples, guided ? expected : QList<PitchDetector::NoteInfo>());
                        QVector<bool> used(events.size(), false);
                        int notes = 0;
                        int found = 0;
                        for (const NoteDetectionRun::Event& event : events)
                            notes += event.midi >= 0 ? 1 : 0;
                        for (int i = 0; i < heard.size(); ++i) {
                            int match = -1;
                            for (int e = 0; e < events.size() && match < 0; ++e) {
                                const double error = events.at(e).offset - heard.at(i);
                                if (!used.at(e) && events.at(e).midi == midi && error >= kEarliest && error <= kLatest)
                                    match = e;
                            }
                            if (match >= 0) {
                                used[match] = true;
                                ++found;
                            } else if (i > 0) {
                                ++lost[guided];
                            }
                        }
                        extra[guided] += notes - found;
                        const Row row = compare(heard, QVector<int>(3, midi), events, false);
                        rows[guided].expected += row.expected;
                        rows[guided].found += row.found;
                        rows[guided].extra += row.extra;
                        rows[guided].right += row.right;
                    }
                }
            }
            printf("| %s, %.0f cents | %d | %d | %d | %d | %d | %4.2f | %4.2f |\n",
                   legato ? "ah, sung again from a dip" : "on la", cents, repeats, lost[0], lost[1], extra[0], extra[1],
                   fMeasure(rows[0]), fMeasure(rows[1]));
        }
    }
}
// Sixteenths computed here (sixteen notes alternating C4 with C4, a step, a
// fourth, a fifth or an octave above; gaps of 20 and 60 ms; releases of 5, 30
// and 100 ms; two timbres), summed per tempo: notes heard at their pitch
// within 50 ms of their attack, and notes reported besides.
void reportShortNotes()
{
    printf("\n| sixteenths, detached | notes | right guided | right blind | extra guided | extra blind | F gd | F bl "
           "|\n|-----|-----|-----|-----|-----|-----|------|------|\n");
    for (const int bpm : {75, 90, 100}) {
        Row rows[2];
        for (const double gap : {0.02, 0.06}) {
            for (const double release : {0.005, 0.03, 0.1}) {
                for (const int interval : {0, 2, 5, 7, 12}) {
                    for (const ShortNotes::Timbre timbre : {ShortNotes::Bright, ShortNotes::Mellow}) {
                        const ShortNotes::Take take{bpm, gap, release, interval, timbre};
                        QVector<double> times;
                        QVector<int> midi;
                        for (int i = 0; i < ShortNotes::kNotes; ++i) {
                            times << ShortNotes::onsetOf(take, i);
                            midi << ShortNotes::midiOf(take, i);
                        }
                        const QVector<short> samples = ShortNotes::render(take);
                        for (int guided = 0; guided < 2; ++guided) {
                            const Row row = compare(
                                times, midi,
                                NoteDetectionRun::run(samples, guided ? expectedOf(times, midi)
                                                                      : QList<PitchDetector::NoteInfo>()),
                                false);
                            rows[guided].expected += row.expected;
                            rows[guided].found += row.found;
                            rows[guided].extra += row.extra;
                            rows[guided].right += row.right;
                        }
                    }
                }
            }
        }
        printf("| %d bpm (a note every %.0f ms) | %d | %d | %d | %d | %d | %4.2f | %4.2f |\n", bpm, 15000.0 / bpm,
               rows[1].expected, rows[1].right, rows[0].right, rows[1].extra, rows[0].extra, fMeasure(rows[1]),
               fMeasure(rows[0]));
    }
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
        {"legato octaves C2 to C6, triangle", {36, 48, 60, 72, 84, 72, 60, 48}, 0.5, 0.0, "triangle"},
        // sox's sawtooth is not band-limited: above C5 it aliases into no pitch at all.
        {"legato octaves C2 to C5, sawtooth", {36, 48, 60, 72, 60, 48}, 0.5, 0.0, "sawtooth"},
    };

    SetTally synthesised;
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
        const Row guided = compare(times, midi, NoteDetectionRun::run(samples, expected), false);
        print(fixture.name, guided, &blind);
        synthesised.add(guided, blind);
    }
    printf("| %-34s |     |     |     |     |     |     |       |       | %4.2f | %4.2f |\n", "synthesised set",
           fMeasure(synthesised.guided), fMeasure(synthesised.blind));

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
    if (!reportSoftStartsAndRoomClaps(dir.path()))
        return 1;
    reportFirstNotesSwellingIn();
    printf("\nfnd: found within %.0f ms early to %.0f ms late; >50: found more than 50 ms early or late; errors over found notes; F gd / F bl: note F with and without the expected list (claps: "
           "onset F).\n",
           -kEarliest * 1000, kLatest * 1000);
    reportTonesAndSungLines(dir.path());
    reportRichTones();
    reportRepeatsUnderVibrato();
    reportShortNotes();
    return reportSoundfontSet(dir.path());
}
