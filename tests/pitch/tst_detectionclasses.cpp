#include "detectorfactory.h"
#include "gmrecording.h"
#include "roomsounds.h"
#include "shortnotes.h"
#include "soxfixture.h"
#include "sungvoice.h"
#include "swellingvowel.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
struct Expected
{
    int midi;
    double onset; // s, where the recording's note begins
};

struct Heard
{
    int midi;
    double offset;
};

// 0.3 s of silence, then one tone per note of the given timbre, back to back.
QStringList recording(const QVector<Expected>& notes, double toneSeconds, const QString& wave,
                      const QStringList& shaping = {})
{
    QStringList arguments{"synth", "0.3", "sine", "100", "vol", "0"};
    for (const Expected& note : notes) {
        arguments << ":"
                  << "synth" << QString::number(toneSeconds) << wave
                  << QString::number(SoxFixture::midiFrequency(note.midi)) << "vol"
                  << "0.5";
        arguments << shaping;
    }
    return arguments;
}

// 0.3 s of silence, then tones of the given timbre (-1: silence) and lengths.
QStringList line(const QVector<QPair<int, double>>& tones, const QString& wave)
{
    QStringList arguments{"synth", "0.3", "sine", "100", "vol", "0"};
    for (const auto& tone : tones) {
        const bool rest = tone.first < 0;
        arguments << ":"
                  << "synth" << QString::number(tone.second) << (rest ? QStringLiteral("sine") : wave)
                  << QString::number(rest ? 100.0 : SoxFixture::midiFrequency(tone.first)) << "vol"
                  << (rest ? "0" : "0.5");
    }
    return arguments;
}

QVector<Expected> evenly(const QVector<int>& midi, double toneSeconds)
{
    QVector<Expected> notes;
    for (int i = 0; i < midi.size(); ++i)
        notes.append({midi.at(i), 0.3 + i * toneSeconds});
    return notes;
}

// The notes in the order of their onsets.
QList<PitchDetector::NoteInfo> expectedList(QVector<Expected> notes)
{
    std::sort(notes.begin(), notes.end(), [](const Expected& a, const Expected& b) { return a.onset < b.onset; });
    QList<PitchDetector::NoteInfo> list;
    for (const Expected& e : notes) {
        PitchDetector::NoteInfo note;
        note.note = static_cast<Pitch::Note>(e.midi % 12);
        note.octave = e.midi / 12 - 1;
        note.offset = e.onset;
        list.append(note);
    }
    return list;
}

// A bowed-like legato change, computed here: the first note sounds from 0.3 s,
// and at 1.1 s it dies away (exponentially, over decay seconds) while the
// second rises linearly over attack seconds, with no attack of its own to
// stand out: both notes have vibrato and a tremolo of the given depth, in
// faint steady noise. Triangle or sawtooth waves.
QVector<short> legatoChange(int from, int to, bool sawtooth, double decay, double attack, double tremolo)
{
    const double rate = 44100.0;
    const int lead = static_cast<int>(0.3 * rate);
    const int half = static_cast<int>(0.8 * rate);
    QVector<short> samples;
    samples.reserve(lead + 2 * half);
    quint32 seed = 12345;
    const auto noise = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return 0.002 * (static_cast<double>(seed >> 8) / (1u << 23) - 1.0);
    };
    const auto wave = [sawtooth](double phase) {
        const double x = phase - std::floor(phase);
        return sawtooth ? 2.0 * x - 1.0 : 4.0 * std::fabs(x - 0.5) - 1.0;
    };
    for (int i = 0; i < lead; ++i)
        samples.append(static_cast<short>(std::lround(noise() * 32767.0)));
    double phaseFrom = 0.0;
    double phaseTo = 0.0;
    for (int i = 0; i < 2 * half; ++i) {
        const double t = (i - half) / rate;
        const double fromGain = i < half ? 1.0 : std::exp(-t / decay);
        const double toGain = i < half ? 0.0 : std::min(1.0, t / attack);
        const double vibrato = 1.0 + 0.006 * std::sin(2.0 * M_PI * 5.5 * i / rate);
        const double swell = 1.0 + tremolo * std::sin(2.0 * M_PI * 6.1 * i / rate);
        const double x = 0.3 * swell * (fromGain * wave(phaseFrom) + toGain * wave(phaseTo)) + noise();
        samples.append(static_cast<short>(std::lround(std::max(-1.0, std::min(1.0, x)) * 32767.0)));
        phaseFrom += SoxFixture::midiFrequency(from) * vibrato / rate;
        phaseTo += SoxFixture::midiFrequency(to) * vibrato / rate;
    }
    return samples;
}

// A line of tones of six harmonics, one every 0.45 s from 0.5 s, each
// rising linearly over attack seconds (the first from silence over 5 ms) and
// released linearly over release seconds that end overlap seconds after the
// next note begins: the notes cross without a gap, as a wind or bowed line
// played legato. Each note is heard where its envelope has reached a tenth
// and outweighs the note before it.
QVector<short> crossingLine(const QVector<int>& midi, double attack, double release, double overlap,
                            QVector<Expected>* notes)
{
    const double rate = 44100.0;
    const double slot = 0.45;
    const int total = static_cast<int>((0.5 + midi.size() * slot + 0.6) * rate);
    const auto envelope = [&](int n, double t) {
        const double start = 0.5 + n * slot;
        if (n < 0 || t < start)
            return 0.0;
        const double rise = n == 0 ? 0.005 : attack;
        return std::min(1.0, (t - start) / rise) * std::max(0.0, std::min(1.0, (start + slot + overlap - t) / release));
    };
    QVector<double> mix(total, 0.0);
    for (int n = 0; n < midi.size(); ++n) {
        const double f = SoxFixture::midiFrequency(midi.at(n));
        const double start = 0.5 + n * slot;
        bool heard = false;
        for (int i = static_cast<int>(start * rate); i < total; ++i) {
            const double t = i / rate;
            const double gain = envelope(n, t);
            if (!heard && gain >= 0.1 && gain > envelope(n - 1, t)) {
                notes->append({midi.at(n), t});
                heard = true;
            }
            double x = 0.0;
            for (int h = 1; h <= 6; ++h)
                x += std::sin(2.0 * M_PI * h * f * (t - start)) / h;
            mix[i] += 0.1 * gain * x;
        }
    }
    QVector<short> samples(total);
    for (int i = 0; i < total; ++i)
        samples[i] = static_cast<short>(std::lround(std::max(-1.0, std::min(1.0, mix.at(i))) * 32767.0));
    return samples;
}

// A triangle tone held from 0.3 s, sounded again at 1.1 s without a rest, as
// a wind player tongues a repeat: its level falls to dip of what it held over
// 20 ms and stays there for 20 ms, then the attack rises to accent of it at
// 1.14 s and settles back over 100 ms; it ends at 1.9 s.
QVector<short> tonguedRepeat(int midi, double dip, double accent)
{
    const double rate = 44100.0;
    QVector<short> samples(static_cast<int>(2.2 * rate), 0);
    double phase = 0.0;
    for (int i = static_cast<int>(0.3 * rate); i < static_cast<int>(1.9 * rate); ++i) {
        const double t = i / rate;
        double gain = 1.0;
        if (t >= 1.1 && t < 1.12)
            gain = 1.0 - (1.0 - dip) * (t - 1.1) / 0.02;
        else if (t >= 1.12 && t < 1.14)
            gain = dip;
        else if (t >= 1.14 && t < 1.24)
            gain = accent - (accent - 1.0) * (t - 1.14) / 0.1;
        const double x = phase - std::floor(phase);
        const double fade = std::min(1.0, std::min(t - 0.3, 1.9 - t) / 0.005);
        samples[i] = static_cast<short>(std::lround(0.3 * gain * fade * (4.0 * std::fabs(x - 0.5) - 1.0) * 32767.0));
        phase += SoxFixture::midiFrequency(midi) / rate;
    }
    return samples;
}

// Detached notes of 0.4 s (faded in and out over 5 ms) with rests of 0.15 s,
// from 0.25 s on, in noise of a bit or two as a 16-bit recording's dither:
// the noise differs with the seed.
QVector<short> detachedLine(const QVector<int>& midi, bool triangle, quint32 seed)
{
    const double rate = 44100.0;
    const int lead = static_cast<int>(0.25 * rate);
    const int tone = static_cast<int>(0.4 * rate);
    const int rest = static_cast<int>(0.15 * rate);
    const int fade = static_cast<int>(0.005 * rate);
    QVector<short> samples(lead + midi.size() * (tone + rest), 0);
    for (int i = 0; i < midi.size(); ++i) {
        const int first = lead + i * (tone + rest);
        double phase = 0.0;
        for (int k = 0; k < tone; ++k) {
            const double x = phase - std::floor(phase);
            const double wave = triangle ? 4.0 * std::fabs(x - 0.5) - 1.0 : std::sin(2.0 * M_PI * x);
            const double gain = std::min(1.0, std::min(k, tone - 1 - k) / static_cast<double>(fade));
            samples[first + k] = static_cast<short>(std::lround(0.5 * gain * wave * 32767.0));
            phase += SoxFixture::midiFrequency(midi.at(i)) / rate;
        }
    }
    for (short& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<short>(sample + static_cast<int>(seed >> 30) - 1);
    }
    return samples;
}

// A melody as a student plays it on a keyboard instrument or sings it on
// "la": sine tones with 5 ms fades, each let go a little before the next
// (fast notes 40 % of their length, others up to 80 ms), from lead seconds
// on. (MIDI, length in seconds) per note.
QVector<short> detachedMelody(const QVector<QPair<int, double>>& melody, double lead, QVector<Expected>* notes)
{
    const double rate = 44100.0;
    double start = lead;
    double end = start;
    for (const auto& note : melody)
        end += note.second;
    QVector<short> samples(static_cast<int>((end + 0.5) * rate), 0);
    const int fade = static_cast<int>(0.005 * rate);
    for (const auto& note : melody) {
        notes->append({note.first, start});
        const double gap = note.second < 0.25 ? 0.4 * note.second : std::min(0.08, 0.2 * note.second);
        const int first = static_cast<int>(std::lround(start * rate));
        const int count = static_cast<int>(std::lround((note.second - gap) * rate));
        for (int k = 0; k < count; ++k) {
            const double gain = std::min(1.0, std::min(k, count - k) / static_cast<double>(fade));
            const double phase = SoxFixture::midiFrequency(note.first) * k / rate;
            samples[first + k] = static_cast<short>(std::lround(0.5 * gain * std::sin(2.0 * M_PI * phase) * 32767.0));
        }
        start += note.second;
    }
    return samples;
}

// A student singing quarter notes at 104 bpm from 0.5 s on (-1: a quarter's
// rest), computed with vowel formants, a scoop into each note, vibrato that
// sets in about 150 ms after it, breath, and pink noise at -42 dBFS RMS;
// each note where its pitch is first heard.
QVector<short> sungMelody(const QVector<int>& midi, const SungVoice::Style& style, QVector<Expected>* notes)
{
    const double quarter = 60.0 / 104.0;
    QVector<SungVoice::Note> sung;
    double start = 0.5;
    for (int m : midi) {
        if (m > 0)
            sung.append({m, start, quarter});
        start += quarter;
    }
    QVector<double> heard;
    QVector<short> samples = SungVoice::render(style, sung, start + 0.5, heard);
    for (int i = 0; i < sung.size(); ++i)
        notes->append({sung.at(i).midi, heard.at(i)});
    SungVoice::addPinkNoise(samples, -42.0, style.seed);
    return samples;
}

QString describe(const QVector<Heard>& heard)
{
    QStringList parts;
    for (const Heard& h : heard)
        parts << QStringLiteral("%1@%2").arg(h.midi).arg(h.offset, 0, 'f', 3);
    return parts.join(QLatin1Char(' '));
}
// Runs the factory's detector over the samples, guided by the expected notes
// when there are any, and says what it heard when that differs from the notes
// (each at its pitch and octave, within the given time of its onset); empty when not.
// The notes the factory's detector reports, guided by the expected notes when
// there are any; a note re-reported as it grows counts once.
QVector<Heard> detectNotes(const QVector<short>& samples, const QVector<Expected>& expected)
{
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    RecordingListener listener;
    detector->m_noiseFloor = 0.0;
    detector->setListener(&listener);
    detector->setExpectedNoteList(expectedList(expected));
    detector->start();
    SoxFixture::feed(*detector, samples);

    // Without expected notes a growing note is re-reported with its start and pitch.
    QVector<Heard> heard;
    for (const PitchDetector::NoteInfo& note : listener.notes()) {
        const Heard h{Pitch::midiNote(note.note, note.octave), note.offset};
        if (heard.isEmpty() || heard.last().midi != h.midi || heard.last().offset != h.offset)
            heard.append(h);
    }
    return heard;
}

QString heardAtOnsets(const QVector<short>& samples, const QVector<Expected>& notes, const QVector<Expected>& expected,
                      double within = 0.05)
{
    const QVector<Heard> heard = detectNotes(samples, expected);
    bool same = heard.size() == notes.size();
    for (int i = 0; same && i < notes.size(); ++i)
        same = heard.at(i).midi == notes.at(i).midi && std::fabs(heard.at(i).offset - notes.at(i).onset) <= within;
    if (same)
        return QString();
    return heard.isEmpty() ? QStringLiteral("no note") : describe(heard);
}

// The line the soundfont tests play and sing (steps, a leap of an octave,
// repeats, the last ending it), in semitones from its first note; a note
// every 0.45 s from 0.5 s on.
const QVector<int> kReportLine{0, 2, 4, 4, 5, 7, 7, 12, 0, 4, 2, 0, 0};
const double kReportSlot = 0.45;

// The samples in a small room with white noise of peak 100 (about -50 dBFS).
bool inSmallRoom(QVector<short>& samples, const QString& scratch, QString& error)
{
    return GmRecording::roomAndNoise(samples, {"reverb", "30", "50", "40"}, 100, scratch, error);
}

// The report line on a General MIDI program in a small room; each note where
// it is heard rendered alone.
bool soundfontLine(int program, int base, bool legato, const QString& scratch, QVector<short>& samples,
                   QVector<Expected>& notes, QString& error)
{
    const QString soundfont = GmRecording::findSoundfont();
    if (soundfont.isEmpty()) {
        error = QStringLiteral("no General MIDI soundfont is installed (scripts/setup.sh installs one)");
        return false;
    }
    const double slot = kReportSlot;
    const QVector<int>& line = kReportLine;
    QVector<GmRecording::Note> played;
    for (int n = 0; n < line.size(); ++n)
        played.append({base + line.at(n), 0.5 + n * slot, legato ? slot : 0.75 * slot});
    const QVector<double> heard = GmRecording::heardTimes(soundfont, program, played, error);
    if (heard.size() != line.size()
        || !GmRecording::render(soundfont, program, played, 0.5 + line.size() * slot + 0.5, samples, error))
        return false;
    GmRecording::scaleToPeak(samples, 16384);
    if (!inSmallRoom(samples, scratch, error))
        return false;
    notes.clear();
    for (int n = 0; n < line.size(); ++n)
        notes.append({base + line.at(n), heard.at(n)});
    return true;
}

// Runs the factory's detector over the samples and says where it found
// onsets unless it found one within 30 ms of each time and no other; empty
// when it did.
QString onsetsAt(const QVector<short>& samples, const QVector<double>& times)
{
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    detector->m_noiseFloor = 0.0;
    detector->start();
    SoxFixture::feed(*detector, samples);

    const QVector<PitchDetector::OnsetInfo> onsets = detector->getOnsets();
    bool same = onsets.size() == times.size();
    for (int i = 0; same && i < times.size(); ++i)
        same = std::fabs(onsets.at(i).offset - times.at(i)) <= 0.03;
    QStringList found;
    for (const PitchDetector::OnsetInfo& onset : onsets)
        found << QString::number(onset.offset, 'f', 3);
    return same ? QString() : QStringLiteral("onsets at: ") + found.join(QLatin1Char(' '));
}
} // namespace

Q_DECLARE_METATYPE(QVector<Expected>)
using Melody = QVector<QPair<int, double>>;
Q_DECLARE_METATYPE(Melody)

namespace {
// The final review's melody challenge at 75 bpm (a quarter lasts 0.8 s),
// mostly sixteenths with leaps such as C4 to C5: (MIDI, length in s) per note.
Melody melodyChallenge()
{
    const double q = 0.8;
    return {{67, q / 4}, {70, q / 4}, {65, q / 4}, {67, q / 4}, {72, q / 2}, {60, q / 4}, {68, q / 4},
            {65, 0.75 * q}, {60, q / 4}, {70, q / 2}, {62, q / 4}, {69, q / 4},
            {70, q / 4}, {68, q / 4}, {65, q / 4}, {63, q / 4}, {62, q}, {67, q}, {72, q / 2}, {65, q / 4},
            {70, q / 4}, {68, q / 4}, {62, q / 4}, {68, q / 2}, {62, q / 2}, {60, q / 2}, {65, q / 4},
            {60, q / 4}, {72, q / 2}, {67, q / 4}, {60, q / 4}, {63, q / 2},
            {69, 2 * q}, {71, q / 4}, {60, q / 4}, {67, q / 4}, {70, q / 4}, {65, q / 4}, {65, q / 4}, {60, q / 2}};
}
} // namespace

// Recordings by class, each with the notes it holds and where they begin:
// the factory's detector must report every note at its onset (within 50 ms)
// and at the pitch and octave it sounds, with and without expected notes,
// also when the expected notes hold one that the recording lacks.
class TestDetectionClasses : public QObject
{
    Q_OBJECT

private slots:
    void notesAtTheirOnsets_data();
    void notesAtTheirOnsets();
    void oneOnsetPerAttack_data();
    void oneOnsetPerAttack();
    void legatoChangeAtItsStart_data();
    void legatoChangeAtItsStart();
    void legatoLineWhereEachNoteOutweighs_data();
    void legatoLineWhereEachNoteOutweighs();
    void detachedNotesInDither_data();
    void detachedNotesInDither();
    void detachedMelody_data();
    void detachedMelody();
    void softStartAtItsOwnSound_data();
    void softStartAtItsOwnSound();
    void clapsInRoomNoise_data();
    void clapsInRoomNoise();
    void bandPassedClapsInRoomNoise_data();
    void bandPassedClapsInRoomNoise();
    void sungMelody_data();
    void sungMelody();
    void firstNoteSwellingIn_data();
    void firstNoteSwellingIn();
    void repeatsUnderLateVibrato_data();
    void repeatsUnderLateVibrato();
    void tonguedRepeats_data();
    void tonguedRepeats();
    void shortNotesAtTheirAttacks_data();
    void shortNotesAtTheirAttacks();
    void sungDetached_data();
    void sungDetached();
    void lowPluckAfterHeldNote_data();
    void lowPluckAfterHeldNote();
    void soundfontLines_data();
    void soundfontLines();
    void choirPitchComesAndGoes_data();
    void choirPitchComesAndGoes();
    void tonesDatedAtTheirStart_data();
    void tonesDatedAtTheirStart();
    void noteSaggingToTheBorder_data();
    void noteSaggingToTheBorder();
    void legatoRepeatsQuietInARoom_data();
    void legatoRepeatsQuietInARoom();

private:
    QTemporaryDir m_dir;
};

void TestDetectionClasses::notesAtTheirOnsets_data()
{
    QTest::addColumn<QStringList>("sox");
    QTest::addColumn<QVector<Expected>>("notes");
    QTest::addColumn<bool>("guided");
    QTest::addColumn<QVector<Expected>>("lost"); // expected, but missing from the sound

    const QVector<Expected> repeated = evenly({55, 55, 55, 57}, 0.35);
    const QVector<Expected> leaps = evenly({60, 72, 60, 48}, 0.5);
    const QVector<Expected> slow = evenly({57, 59, 60}, 0.6);
    const QVector<Expected> low = evenly({36, 38, 40, 43}, 0.5);
    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        // A plucked string repeated: each attack is a note of its own.
        QTest::addRow("plucked, repeated G3, %s", mode)
            << recording(repeated, 0.35, QStringLiteral("pluck")) << repeated << guided << QVector<Expected>();
        // Legato leaps of an octave: the octave the sound is in, from the attack on.
        QTest::addRow("legato octave leaps, %s", mode)
            << recording(leaps, 0.5, QStringLiteral("triangle")) << leaps << guided << QVector<Expected>();
        // A cello's or a bass voice's low line, below C3, where a window of
        // 1024 samples holds under three periods.
        QTest::addRow("low line C2 D2 E2 G2, %s", mode)
            << recording(low, 0.5, QStringLiteral("sawtooth")) << low << guided << QVector<Expected>();
        // A slow, sung-like attack: dated where it begins, not where its pitch settles.
        QTest::addRow("slow attacks, %s", mode)
            << recording(slow, 0.6, QStringLiteral("triangle"), {"fade", "q", "0.12", "0.6", "0.05"}) << slow
            << guided << QVector<Expected>();
    }
    // An expected note the student leaves out (here a rest) or that has no
    // attack of its own (a repeat held legato): the notes after it keep the
    // octaves they sound in, though the next expected note shares their class.
    QTest::newRow("a rest where C5 is expected, guided")
        << line({{60, 0.45}, {64, 0.45}, {67, 0.45}, {-1, 0.45}, {60, 0.45}, {64, 0.45}}, QStringLiteral("triangle"))
        << QVector<Expected>{{60, 0.3}, {64, 0.75}, {67, 1.2}, {60, 2.1}, {64, 2.55}} << true
        << QVector<Expected>{{72, 1.65}};
    QTest::newRow("a repeat held without its attack, guided")
        << line({{64, 0.9}, {67, 0.45}, {72, 0.45}, {60, 0.45}}, QStringLiteral("triangle"))
        << QVector<Expected>{{64, 0.3}, {67, 1.2}, {72, 1.65}, {60, 2.1}} << true << QVector<Expected>{{64, 0.75}};
}

void TestDetectionClasses::notesAtTheirOnsets()
{
    QFETCH(QStringList, sox);
    QFETCH(QVector<Expected>, notes);
    QFETCH(bool, guided);
    QFETCH(QVector<Expected>, lost);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("recording.wav"));
    QVERIFY2(SoxFixture::make(path, sox), "sox failed");
    const QVector<short> samples = SoxFixture::readSamples(path);
    QVERIFY(!samples.isEmpty());

    const QString fault = heardAtOnsets(samples, notes, guided ? notes + lost : QVector<Expected>());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::oneOnsetPerAttack_data()
{
    QTest::addColumn<QStringList>("sox");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QVector<double>>("claps");

    // Noise bursts of 30 ms every 0.5 s from 0.3 s on, in quiet steady noise
    // that runs from the first sample.
    QStringList claps{"synth", "0.3", "whitenoise", "vol", "0.01"};
    QVector<double> times;
    for (int i = 0; i < 8; ++i) {
        claps << ":"
              << "synth"
              << "0.03"
              << "whitenoise"
              << "vol"
              << "0.8"
              << "fade"
              << "0"
              << "0.03"
              << "0.025"
              << ":"
              << "synth"
              << "0.47"
              << "whitenoise"
              << "vol"
              << "0.01";
        times << 0.3 + 0.5 * i;
    }
    QTest::newRow("claps in noise") << claps << QStringList() << times;
    QTest::newRow("claps in noise, reverb") << claps << QStringList{"reverb", "50", "50", "60"} << times;
    QTest::newRow("steady noise") << QStringList{"synth", "3", "whitenoise", "vol", "0.02"} << QStringList()
                                  << QVector<double>();
}

void TestDetectionClasses::oneOnsetPerAttack()
{
    QFETCH(QStringList, sox);
    QFETCH(QStringList, effects);
    QFETCH(QVector<double>, claps);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("claps.wav"));
    QVERIFY2(SoxFixture::make(path, sox + effects), "sox failed");
    const QVector<short> samples = SoxFixture::readSamples(path);
    QVERIFY(!samples.isEmpty());

    const QString fault = onsetsAt(samples, claps);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::legatoChangeAtItsStart_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("sawtooth");
    QTest::addColumn<double>("decay");
    QTest::addColumn<double>("attack");
    QTest::addColumn<double>("tremolo");
    QTest::addColumn<bool>("guided");

    // Where the notes overlap, the windows hold sound but no pitch of their
    // own, and the tracker carries the first note's pitch over them: the
    // second note is dated where it begins, not where its pitch settles.
    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        QTest::addRow("C4 to E4, sawtooth, %s", mode) << 60 << 64 << true << 0.1 << 0.08 << 0.5 << guided;
        QTest::addRow("D4 to F#4, triangle, %s", mode) << 62 << 66 << false << 0.06 << 0.08 << 0.5 << guided;
        QTest::addRow("D4 to F#4, sawtooth, %s", mode) << 62 << 66 << true << 0.06 << 0.08 << 0.5 << guided;
    }
}

void TestDetectionClasses::legatoChangeAtItsStart()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, sawtooth);
    QFETCH(double, decay);
    QFETCH(double, attack);
    QFETCH(double, tremolo);
    QFETCH(bool, guided);
    const QVector<Expected> notes{{from, 0.3}, {to, 1.1}};

    const QString fault = heardAtOnsets(legatoChange(from, to, sawtooth, decay, attack, tremolo), notes,
                                        guided ? notes : QVector<Expected>());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::legatoLineWhereEachNoteOutweighs_data()
{
    QTest::addColumn<QVector<int>>("midi");
    QTest::addColumn<double>("attack");
    QTest::addColumn<double>("release");
    QTest::addColumn<double>("overlap");
    QTest::addColumn<bool>("guided");

    // The old note dies while the new one rises: the frames of the crossing
    // change most, but as a dying sound, and the new note's own rise peaks
    // 20-30 ms after it is heard.
    const QVector<int> steps{60, 62, 64, 65, 67, 65, 64, 62};
    const QVector<int> leaps{60, 67, 72, 60, 65, 72, 64, 60};
    const QVector<int> high{72, 74, 76, 77, 79, 84, 72, 76};
    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        QTest::addRow("steps, 60 ms attacks, %s", mode) << steps << 0.06 << 0.04 << 0.02 << guided;
        QTest::addRow("steps, 80 ms attacks, %s", mode) << steps << 0.08 << 0.06 << 0.03 << guided;
        QTest::addRow("leaps, %s", mode) << leaps << 0.06 << 0.04 << 0.02 << guided;
        QTest::addRow("C5 to C6, %s", mode) << high << 0.06 << 0.04 << 0.02 << guided;
    }
}

void TestDetectionClasses::legatoLineWhereEachNoteOutweighs()
{
    QFETCH(QVector<int>, midi);
    QFETCH(double, attack);
    QFETCH(double, release);
    QFETCH(double, overlap);
    QFETCH(bool, guided);

    QVector<Expected> notes;
    const QVector<short> samples = crossingLine(midi, attack, release, overlap, &notes);
    QCOMPARE(notes.size(), midi.size());
    const QString fault = heardAtOnsets(samples, notes, guided ? notes : QVector<Expected>(), 0.02);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::detachedNotesInDither_data()
{
    QTest::addColumn<bool>("triangle");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("guided");

    // In a rest the tracker also holds the last pitch over windows without
    // one, and a stray estimate from the noise may be taken as a pitch (with
    // this noise, in the rest before G5): no note starts in the rest.
    const quint32 seed = 35;
    for (bool guided : {false, true}) {
        QTest::addRow("sine, %s", guided ? "guided" : "blind") << false << seed << guided;
        QTest::addRow("triangle, %s", guided ? "guided" : "blind") << true << seed << guided;
    }
}

void TestDetectionClasses::detachedNotesInDither()
{
    QFETCH(bool, triangle);
    QFETCH(quint32, seed);
    QFETCH(bool, guided);
    const QVector<int> midi{48, 52, 55, 60, 64, 67, 72, 76, 79, 84};
    QVector<Expected> notes;
    for (int i = 0; i < midi.size(); ++i)
        notes.append({midi.at(i), 0.25 + 0.55 * i});

    const QString fault = heardAtOnsets(detachedLine(midi, triangle, seed), notes, guided ? notes : QVector<Expected>());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::detachedMelody_data()
{
    QTest::addColumn<Melody>("melody");

    // Melodies of the course at 75 bpm (a quarter lasts 0.8 s), guided as the
    // application runs. A repeated note played detached: the first tone's
    // release is an onset too, and the tracker holds its pitch over the
    // silence after it; the repeat begins at the next onset. Dated at the
    // release, it came early, and the detector, one expected note ahead, took
    // the repeat's tone for the next expected note and went on a note off
    // (twelve notes graded against their neighbours' pitches).
    const double q = 0.8;
    QTest::newRow("repeated eighths")
        << Melody{{60, q}, {67, q}, {60, q / 4}, {67, q / 4}, {60, q / 2}, {60, q / 2}, {71, q / 2}, {72, 2 * q}};
    QTest::newRow("grade 6 melody")
        << Melody{{60, q}, {67, q}, {60, q / 4}, {67, q / 4}, {60, q / 2}, {60, q / 2}, {71, q / 2},
                  {72, 2 * q}, {63, q / 2}, {71, q / 2}, {60, q / 2}, {71, q / 4}, {67, q / 4},
                  {68, q / 4}, {65, q / 4}, {72, q / 2}, {68, q / 2}, {67, q / 4}, {71, q / 4}, {72, q / 2}, {63, q / 2},
                  {72, q / 4}, {68, q / 4}, {67, q / 4}, {68, q / 4},
                  {63, q / 4}, {72, q / 4}, {65, q / 2}, {60, q / 4}, {62, q / 4}, {72, q / 4}, {62, q / 4}, {63, q / 4},
                  {67, q / 4}, {63, q / 4}, {60, q / 4}, {67, q / 2}, {71, q / 4}, {60, q / 4}};
    // Repeated sixteenths among others (C5 C5 twice in the last bar but one).
    QTest::newRow("grade 9 melody")
        << Melody{{60, 1.5 * q}, {62, q / 2}, {65, q / 4}, {72, q / 4}, {71, q / 2}, {63, q / 2}, {71, q / 4},
                  {72, q / 4}, {65, q}, {67, q}, {63, q}, {67, q / 4}, {72, q / 4}, {65, q / 2}, {63, 4 * q},
                  {68, q / 2}, {63, q / 2}, {62, q}, {65, q / 4}, {67, q / 4}, {68, q / 4}, {63, q / 4}, {71, q / 2},
                  {62, q / 2}, {68, q / 2}, {60, q / 2}, {63, q / 4}, {72, q / 4}, {72, q / 4}, {71, q / 4},
                  {68, q / 4}, {71, q / 4}, {72, q / 4}, {72, q / 4}, {67, q / 4}, {71, q / 4}, {68, q / 4},
                  {65, q / 4}, {60, 4 * q}};
    // A repeated sixteenth (F4 F4) that sounds at its level from its attack
    // to the gap before the closing C4: the gap was taken for the near
    // silence after a release, the repeat dated at the next note's attack and
    // lost, and guided the closing note with it.
    QTest::newRow("final review melody challenge") << melodyChallenge();
}

// At every phase of the melody against the detector's windows: a student's
// notes fall where they fall.
void TestDetectionClasses::detachedMelody()
{
    QFETCH(Melody, melody);
    for (int lead = 300; lead < 324; lead += 3) {
        QVector<Expected> notes;
        const QVector<short> samples = ::detachedMelody(melody, lead / 1000.0, &notes);
        const QString fault = heardAtOnsets(samples, notes, notes);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("from %1 ms: %2").arg(lead).arg(fault)));
    }
}

void TestDetectionClasses::softStartAtItsOwnSound_data()
{
    QTest::addColumn<QStringList>("sox"); // empty: the computed baritone
    QTest::addColumn<QVector<Expected>>("notes");
    QTest::addColumn<bool>("guided");

    // A note swelling in from silence gives no onset of its own; the last
    // onset before it (the release of the note before, a breath) lies across
    // the silence and is none of its sound.
    const QStringList rest{"synth", "0.4", "sine", "100", "vol", "0"};
    const QStringList release = QStringList{"synth", "0.3", "sine", "100", "vol", "0", ":", "synth", "0.4", "sine",
                                            "261.63", "vol", "0.5", "fade", "h", "0", "0.4", "0.08", ":"}
        + rest;
    const QStringList halfSineSwell{":", "synth", "0.8", "sine", "329.63", "vol", "0.5", "fade", "h", "0.2", "0.8", "0.05"};
    const QStringList breath{"synth", "0.5", "sine", "100", "vol", "0", ":", "synth", "0.15", "pinknoise", "vol", "0.3",
                             ":", "synth", "0.35", "sine", "100", "vol", "0"};
    const QStringList cutOff{"synth", "0.3", "sine", "100", "vol", "0", ":", "synth", "0.3", "sine", "261.63", "vol",
                             "0.5", "fade", "t", "0", "0.3", "0.005", ":", "synth", "0.5", "sine", "100", "vol", "0",
                             ":", "synth", "0.8", "sine", "329.63", "vol", "0.5", "fade", "t", "0.3", "0.8", "0.05"};
    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        QTest::addRow("C4, a rest, E4 swelling in, %s", mode)
            << release + halfSineSwell << QVector<Expected>{{60, 0.3}, {64, 1.1}} << guided;
        QTest::addRow("a breath, E4 swelling in, %s", mode)
            << breath + halfSineSwell << QVector<Expected>{{64, 1.0}} << guided;
        QTest::addRow("C4 cut off, a rest, E4 rising linearly, %s", mode)
            << cutOff << QVector<Expected>{{60, 0.3}, {64, 1.1}} << guided;
        QTest::addRow("a baritone's G3s with breaths between, %s", mode)
            << QStringList() << QVector<Expected>{{55, 0.312}, {55, 0.962}, {55, 1.612}, {55, 2.262}} << guided;
    }
}

// Each note dated within 30 ms of where it begins to sound.
void TestDetectionClasses::softStartAtItsOwnSound()
{
    QFETCH(QStringList, sox);
    QFETCH(QVector<Expected>, notes);
    QFETCH(bool, guided);
    QVector<short> samples;
    if (sox.isEmpty()) {
        QVector<double> heard;
        samples = RoomSounds::breathedRepeats(4, 0.65, 0.3, 7u, heard);
    } else {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("soft.wav"));
        QVERIFY2(SoxFixture::make(path, sox), "sox failed");
        samples = SoxFixture::readSamples(path);
    }
    QVERIFY(!samples.isEmpty());

    const QString fault = heardAtOnsets(samples, notes, guided ? notes : QVector<Expected>(), 0.03);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::clapsInRoomNoise_data()
{
    QTest::addColumn<double>("noiseRms");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<quint32>("seed");

    // Claps well above a room's steady noise (-30 dBFS RMS) are each heard
    // once; the noise alone, loud or near silence, gives no onset, from the
    // first sample on.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
        QTest::addRow("eighths at 90 bpm in -30 dBFS pink noise, seed %u", seed) << 0.0316 << 12 << 1.0 / 3.0 << seed;
    // Faster than the peak picker's memory: a clap's values still raised its
    // threshold when the next came, and a softer clap fell under it. (Seed
    // 1's 24th clap, one of the softest, lies under the threshold that the
    // noise and the loudest clap before it set.)
    for (quint32 seed : {2u, 3u, 4u, 5u, 6u, 7u, 8u})
        QTest::addRow("sixteenths at 120 bpm in -30 dBFS pink noise, seed %u", seed) << 0.0316 << 24 << 0.125 << seed;
    for (quint32 seed : {1u, 2u}) {
        QTest::addRow("pink noise at -30 dBFS, seed %u", seed) << 0.0316 << 0 << 0.0 << seed;
        QTest::addRow("pink noise at -60 dBFS, seed %u", seed) << 0.001 << 0 << 0.0 << seed;
    }
}

void TestDetectionClasses::clapsInRoomNoise()
{
    QFETCH(double, noiseRms);
    QFETCH(int, count);
    QFETCH(double, spacing);
    QFETCH(quint32, seed);
    QVector<double> placed;
    const QVector<short> samples = RoomSounds::clapsInPinkNoise(noiseRms, count, spacing, 0.5, seed, placed);
    QVector<double> times;
    for (int i = 0; i < count; ++i)
        times << 0.5 + i * spacing;

    const QString fault = onsetsAt(samples, times);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::bandPassedClapsInRoomNoise_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<quint32>("seed");

    // Claps band-passed to 0.8-4 kHz, -8 to -14 dBFS, over pink noise at -30
    // dBFS RMS: each rises 6 dB or more over the noise in its band, but the
    // noise's loudest spectral peaks lie low, and a soft clap's peaks were
    // not among the tracked ones (a soft clap just after a loud one least of
    // all). Each take held claps that were missed.
    for (quint32 seed : {1u, 2u, 4u, 6u})
        QTest::addRow("eighths at 90 bpm, seed %u", seed) << 36 << 1.0 / 3.0 << seed;
    for (quint32 seed : {1u, 2u, 3u, 4u, 7u})
        QTest::addRow("sixteenths at 120 bpm, seed %u", seed) << 48 << 0.125 << seed;
}

void TestDetectionClasses::bandPassedClapsInRoomNoise()
{
    QFETCH(int, count);
    QFETCH(double, spacing);
    QFETCH(quint32, seed);
    QVector<double> claps;
    QVector<double> peaksDb;
    const QVector<short> samples = RoomSounds::bandClapsInPinkNoise(0.0316, count, spacing, 0.5, seed, claps, peaksDb);
    QCOMPARE(claps.size(), count);

    const QString fault = onsetsAt(samples, claps);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::sungMelody_data()
{
    QTest::addColumn<QVector<int>>("midi");
    QTest::addColumn<bool>("legato");
    QTest::addColumn<double>("detune");
    QTest::addColumn<unsigned>("seed");

    // A voice whose vibrato sets in after the attack: the partials begin to
    // move, which shows as an onset inside the held note; taken for the
    // note sung again, it gave an extra note, and guided, every note after
    // it was heard against the expected note before it (an octave leap
    // then moved to the wrong octave, the last note lost).
    const QVector<int> baritone{55, 55, 55, 52, 53, 53, 53, 50, 43, 55, 43};
    const QVector<int> steps{76, 74, -1, 76, 74, 72, 72};
    const QVector<int> thirds{60, 64, 64, 62, 66, 60};
    const QVector<int> repeats{60, 60, 60, 62, 60};
    QTest::newRow("baritone G3 G3 G3 E3 | F3 F3 F3 D3 | G2 G3 G2 on la") << baritone << false << -10.0 << 1u;
    QTest::newRow("baritone G3 G3 G3 E3 | F3 F3 F3 D3 | G2 G3 G2 on la, another take") << baritone << false << -10.0
                                                                                       << 9u;
    QTest::newRow("baritone G3 G3 G3 E3 | F3 F3 F3 D3 | G2 G3 G2 legato") << baritone << true << 0.0 << 5u;
    // Sung a little sharp, E3's vibrato reaches F3 for a few windows; guided,
    // F3 counts double and won the vote while E3 still sounded, dated there.
    QTest::newRow("baritone G3 G3 G3 E3 | F3 F3 F3 D3 | G2 G3 G2 legato, sharp") << baritone << true << 10.0 << 11u;
    QTest::newRow("E5 D5 | E5 D5 C5 C5 on la") << steps << false << 0.0 << 2u;
    QTest::newRow("E5 D5 | E5 D5 C5 C5 legato") << steps << true << 0.0 << 2u;
    QTest::newRow("C4 E4 E4 D4 F#4 C4 on la") << thirds << false << -10.0 << 3u;
    QTest::newRow("C4 E4 E4 D4 F#4 C4 legato") << thirds << true << 10.0 << 4u;
    QTest::newRow("C4 C4 C4 D4 C4 on la") << repeats << false << 5.0 << 5u;
    QTest::newRow("C4 C4 C4 D4 C4 legato") << repeats << true << -5.0 << 6u;
}

// Every note at the pitch and octave sung, where it is first heard, blind and
// guided alike: guidance finds at least what the blind detector finds.
void TestDetectionClasses::sungMelody()
{
    QFETCH(QVector<int>, midi);
    QFETCH(bool, legato);
    QFETCH(double, detune);
    QFETCH(unsigned, seed);

    QVector<Expected> notes;
    const QVector<short> samples = ::sungMelody(midi, {legato, detune, seed}, &notes);
    const QString blind = heardAtOnsets(samples, notes, {});
    QVERIFY2(blind.isEmpty(), qPrintable(QStringLiteral("blind: ") + blind));
    const QString guided = heardAtOnsets(samples, notes, notes);
    QVERIFY2(guided.isEmpty(), qPrintable(QStringLiteral("guided: ") + guided));
}

Q_DECLARE_METATYPE(SwellingVowel::Vowel)
enum class Room { Silence, PinkNoise, Hum };
Q_DECLARE_METATYPE(Room)

void TestDetectionClasses::firstNoteSwellingIn_data()
{
    QTest::addColumn<SwellingVowel::Vowel>("vowel");
    QTest::addColumn<QVector<int>>("midi"); // the first note 0.8 s, the others 0.4 s
    QTest::addColumn<double>("shift"); // s, how far the expected onsets lie from the sound's, either way
    QTest::addColumn<Room>("room");

    // A student who begins softly: the first note swells in from silence
    // over 300 ms and gives no onset; the notes after it have 30 ms attacks.
    // Guided, with nothing taken yet and no onset in reach, it was dropped.
    using V = SwellingVowel::Vowel;
    const struct
    {
        V vowel;
        QVector<int> midi;
    } takes[] = {
        {V::Ah, {60}}, {V::Oh, {64}}, {V::Ee, {67}}, {V::Oo, {69}}, {V::Ah, {74}}, {V::Ee, {62}},
        {V::Ah, {60, 62, 64, 65, 67}}, {V::Oh, {64, 64, 62, 60}}, {V::Ee, {67, 64, 60, 64, 67}},
        {V::Oo, {60, 64, 67, 72}}, {V::Ah, {62, 64, 65, 67}}, {V::Oh, {72, 71, 69, 67}},
        {V::Ee, {62, 62, 69, 69}}, {V::Oo, {65, 64, 62, 60}},
    };
    const char* const vowels[] = {"ah", "oh", "ee", "oo"};
    for (const auto& take : takes) {
        QStringList names;
        for (int m : take.midi)
            names << QString::number(m);
        for (double shift : {-0.03, 0.03})
            QTest::addRow("%s %s, expected %+.0f ms", vowels[take.vowel], qPrintable(names.join(QLatin1Char(' '))),
                          shift * 1000.0)
                << take.vowel << take.midi << shift << Room::Silence;
    }
    // Swelling out of a room's noise, about 20 dB under the held vowel, rather than silence.
    QTest::newRow("ah 60 62 67 in pink noise at -30 dBFS") << V::Ah << QVector<int>{60, 62, 67} << 0.03
                                                           << Room::PinkNoise;
    QTest::newRow("ee 64 62 67 in pink noise at -30 dBFS") << V::Ee << QVector<int>{64, 62, 67} << -0.03
                                                           << Room::PinkNoise;
    // A steady hum is no note of the student's, though its pitch is heard
    // from the first sample: guided, the first note is still the one sung.
    QTest::newRow("ah 60 62 64 over a mains hum at -50 dBFS") << V::Ah << QVector<int>{60, 62, 64} << 0.0 << Room::Hum;
}

// Every note at its pitch and where it begins to sound, within 50 ms; in
// noise the first note is heard where its swell rises out of the noise,
// somewhere in its 300 ms (and every note within 150 ms). Blind and guided
// alike; over a hum only guided, since blind the hum is a note too.
void TestDetectionClasses::firstNoteSwellingIn()
{
    QFETCH(SwellingVowel::Vowel, vowel);
    QFETCH(QVector<int>, midi);
    QFETCH(double, shift);
    QFETCH(Room, room);

    QVector<SwellingVowel::Note> sung;
    QVector<Expected> notes;
    QVector<Expected> expected;
    double start = 0.3;
    for (int i = 0; i < midi.size(); ++i) {
        const double seconds = i == 0 ? 0.8 : 0.4;
        sung.append({midi.at(i), start, seconds, i == 0 ? 0.3 : 0.03});
        notes.append({midi.at(i), i == 0 && room == Room::PinkNoise ? start + 0.15 : start});
        expected.append({midi.at(i), start + (i % 2 == 0 ? shift : -shift)});
        start += seconds;
    }
    QVector<short> samples = SwellingVowel::render(vowel, sung, start + 0.5);
    if (room == Room::PinkNoise)
        SungVoice::addPinkNoise(samples, -30.0, 3u);
    if (room == Room::Hum) {
        // 100 Hz and its next two harmonics, as a 50 Hz supply's rectifier hums.
        const double scale = 0.00316 / std::sqrt((1.0 + 0.25 + 0.09) / 2.0);
        for (int i = 0; i < samples.size(); ++i) {
            const double t = i / 44100.0;
            const double hum = std::sin(2.0 * M_PI * 100.0 * t) + 0.5 * std::sin(2.0 * M_PI * 200.0 * t)
                + 0.3 * std::sin(2.0 * M_PI * 300.0 * t);
            samples[i] = static_cast<short>(std::lround(samples.at(i) + scale * hum * 32767.0));
        }
    }
    const double within = room == Room::PinkNoise ? 0.15 : 0.05;
    if (room != Room::Hum) {
        const QString blind = heardAtOnsets(samples, notes, {}, within);
        QVERIFY2(blind.isEmpty(), qPrintable(QStringLiteral("blind: ") + blind));
    }
    const QString guided = heardAtOnsets(samples, notes, expected, within);
    QVERIFY2(guided.isEmpty(), qPrintable(QStringLiteral("guided: ") + guided));
}

void TestDetectionClasses::repeatsUnderLateVibrato_data()
{
    QTest::addColumn<QVector<int>>("midi");
    QTest::addColumn<bool>("legato");
    QTest::addColumn<double>("cents");
    QTest::addColumn<unsigned>("seed");

    // Wide vibrato (5.5 Hz) from 150 ms into each note moves the partials,
    // and the detection values it gives raised the onset threshold: sung
    // again from a dip, the repeat's rise stayed under what the dip's own
    // fall added to it, and the repeat was lost. At E5 the vibrato sweeps the
    // partials across the vowel's first formant and the level swings by some
    // 3 dB: the onset that shows within the held note is no repeat (guided,
    // it used up the expected repeat, and the real one was lost).
    for (int midi = 48; midi <= 79; midi += 2) {
        const char* name = Pitch::noteToStr(static_cast<Pitch::Note>(midi % 12));
        const unsigned seed = static_cast<unsigned>(midi);
        QTest::addRow("%s%d three times, ah from a dip, 50 cents", name, midi / 12 - 1)
            << QVector<int>{midi, midi, midi} << true << 50.0 << seed;
        QTest::addRow("%s%d three times, on la, 40 cents", name, midi / 12 - 1)
            << QVector<int>{midi, midi, midi} << false << 40.0 << seed;
    }
    // Other takes of E5, whose swings show as onsets in all three notes.
    QTest::newRow("E5 three times, ah from a dip, 50 cents, another take")
        << QVector<int>{76, 76, 76} << true << 50.0 << 533u;
    QTest::newRow("E5 three times, on la, 40 cents, another take")
        << QVector<int>{76, 76, 76} << false << 40.0 << 533u;
    QTest::newRow("C4 E4 E4 D4 F#4 C4, ah, 50 cents") << QVector<int>{60, 64, 64, 62, 66, 60} << true << 50.0 << 60u;
    QTest::newRow("C4 E4 E4 D4 F#4 C4, on la, 50 cents")
        << QVector<int>{60, 64, 64, 62, 66, 60} << false << 50.0 << 60u;
}

// Every note heard once at its pitch, blind and guided. A repeat from a dip
// may be dated where the dip begins, up to 60 ms before its attack.
void TestDetectionClasses::repeatsUnderLateVibrato()
{
    QFETCH(QVector<int>, midi);
    QFETCH(bool, legato);
    QFETCH(double, cents);
    QFETCH(unsigned, seed);

    SungVoice::Style style{legato, 0.0, seed};
    style.vibratoCents = cents;
    style.vibratoHz = 5.5;
    QVector<Expected> notes;
    const QVector<short> samples = ::sungMelody(midi, style, &notes);
    const QString blind = heardAtOnsets(samples, notes, {}, 0.06);
    QVERIFY2(blind.isEmpty(), qPrintable(QStringLiteral("blind: ") + blind));
    const QString guided = heardAtOnsets(samples, notes, notes, 0.06);
    QVERIFY2(guided.isEmpty(), qPrintable(QStringLiteral("guided: ") + guided));
}

void TestDetectionClasses::tonguedRepeats_data()
{
    QTest::addColumn<int>("midi");
    QTest::addColumn<double>("dip");
    QTest::addColumn<double>("accent");

    QTest::newRow("A4, dip 0.9, accent 1.3") << 69 << 0.9 << 1.3;
    QTest::newRow("A4, dip 0.9, accent 1.5") << 69 << 0.9 << 1.5;
    QTest::newRow("D4, dip 0.95, accent 1.3") << 62 << 0.95 << 1.3;
    QTest::newRow("D4, dip 0.7, accent 1.0") << 62 << 0.7 << 1.0;
}

// A repeat tongued without a rest keeps its attack though its dip is
// shallow: it falls below the level the note held or rises above it, unlike
// a vowel's swing under vibrato. Both notes heard, blind and guided.
void TestDetectionClasses::tonguedRepeats()
{
    QFETCH(int, midi);
    QFETCH(double, dip);
    QFETCH(double, accent);

    const QVector<short> samples = tonguedRepeat(midi, dip, accent);
    const QVector<Expected> notes{{midi, 0.3}, {midi, 1.14}};
    const QString blind = heardAtOnsets(samples, notes, {}, 0.06);
    QVERIFY2(blind.isEmpty(), qPrintable(QStringLiteral("blind: ") + blind));
    const QString guided = heardAtOnsets(samples, notes, notes, 0.06);
    QVERIFY2(guided.isEmpty(), qPrintable(QStringLiteral("guided: ") + guided));
}

Q_DECLARE_METATYPE(ShortNotes::Take)

void TestDetectionClasses::shortNotesAtTheirAttacks_data()
{
    QTest::addColumn<ShortNotes::Take>("take");

    // Sixteenths from 75 to 100 bpm, detached by short and long gaps, let go
    // abruptly or slowly: every note sounds for 90 ms or more.
    for (const int bpm : {75, 90, 100}) {
        for (const double gap : {0.02, 0.06}) {
            for (const double release : {0.005, 0.03, 0.1}) {
                for (const int interval : {0, 2, 5, 7, 12}) {
                    for (const ShortNotes::Timbre timbre : {ShortNotes::Bright, ShortNotes::Mellow}) {
                        const ShortNotes::Take take{bpm, gap, release, interval, timbre};
                        QTest::addRow("%d bpm, gap %d ms, release %d ms, +%d, %s", bpm, qRound(gap * 1000),
                                      qRound(release * 1000), interval,
                                      timbre == ShortNotes::Bright ? "bright" : "mellow")
                            << take;
                    }
                }
            }
        }
    }
}

// Each note at its pitch within 50 ms of its attack and nothing else, blind and guided.
void TestDetectionClasses::shortNotesAtTheirAttacks()
{
    QFETCH(ShortNotes::Take, take);

    QVector<Expected> notes;
    for (int i = 0; i < ShortNotes::kNotes; ++i)
        notes.append({ShortNotes::midiOf(take, i), ShortNotes::onsetOf(take, i)});
    const QVector<short> samples = ShortNotes::render(take);
    const QString blind = heardAtOnsets(samples, notes, {});
    const QString guided = heardAtOnsets(samples, notes, notes);
    QVERIFY2(blind.isEmpty() && guided.isEmpty(),
             qPrintable(QStringLiteral("blind: %1\nguided: %2").arg(blind, guided)));
}

void TestDetectionClasses::sungDetached_data()
{
    QTest::addColumn<double>("vibratoCents");
    QTest::addColumn<double>("detuneCents");
    QTest::addColumn<unsigned>("seed");

    QTest::newRow("straight") << 0.0 << 0.0 << 3u;
    QTest::newRow("vibrato") << 30.0 << 0.0 << 5u;
    QTest::newRow("wide vibrato, a little sharp") << 50.0 << 20.0 << 8u;
    QTest::newRow("a little flat") << 30.0 << -25.0 << 11u;
}

// The final review's melody challenge sung detached, each note stopped 60 ms
// before the next: every note at its pitch and its attack, blind and guided.
void TestDetectionClasses::sungDetached()
{
    QFETCH(double, vibratoCents);
    QFETCH(double, detuneCents);
    QFETCH(unsigned, seed);

    QVector<SungVoice::Note> sung;
    double start = 0.5;
    for (const auto& note : melodyChallenge()) {
        sung.append({note.first, start, note.second});
        start += note.second;
    }
    SungVoice::Style style{false, detuneCents, seed, vibratoCents};
    style.gap = 0.06;
    QVector<double> heard;
    QVector<short> samples = SungVoice::render(style, sung, start + 0.5, heard);
    SungVoice::addPinkNoise(samples, -42.0, seed);
    QVector<Expected> notes;
    for (int i = 0; i < sung.size(); ++i)
        notes.append({sung.at(i).midi, heard.at(i)});
    const QString blind = heardAtOnsets(samples, notes, {});
    QVERIFY2(blind.isEmpty(), qPrintable(QStringLiteral("blind: ") + blind));
    const QString guided = heardAtOnsets(samples, notes, notes);
    QVERIFY2(guided.isEmpty(), qPrintable(QStringLiteral("guided: ") + guided));
}

void TestDetectionClasses::lowPluckAfterHeldNote_data()
{
    QTest::addColumn<QString>("held");

    QTest::newRow("triangle") << "triangle";
    QTest::newRow("sine") << "sine";
    QTest::newRow("sawtooth") << "sawtooth";
}

// A held E3, a plucked E2 of 0.3 s, then E2 held: each note at its attack,
// blind and guided (the pluck rings low, where a window holds few periods).
void TestDetectionClasses::lowPluckAfterHeldNote()
{
    QFETCH(QString, held);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pluck.wav"));
    const QString e2 = QString::number(SoxFixture::midiFrequency(40));
    const QStringList arguments{"synth", "0.3", "sine", "100", "vol", "0",
                                ":", "synth", "1.0", held, QString::number(SoxFixture::midiFrequency(52)), "vol", "0.5",
                                ":", "synth", "0.3", "pluck", e2, "vol", "0.5",
                                ":", "synth", "1.0", held, e2, "vol", "0.5"};
    QVERIFY(SoxFixture::make(path, arguments));
    const QVector<short> samples = SoxFixture::readSamples(path);
    const QVector<Expected> notes{{52, 0.3}, {40, 1.3}, {40, 1.6}};
    const QString blind = heardAtOnsets(samples, notes, {});
    QVERIFY2(blind.isEmpty(), qPrintable(QStringLiteral("blind: ") + blind));
    const QString guided = heardAtOnsets(samples, notes, notes);
    QVERIFY2(guided.isEmpty(), qPrintable(QStringLiteral("guided: ") + guided));
}

void TestDetectionClasses::soundfontLines_data()
{
    QTest::addColumn<int>("program"); // General MIDI
    QTest::addColumn<int>("base"); // MIDI note of the line's first
    QTest::addColumn<bool>("legato"); // else each note is let go after three quarters of it
    QTest::addColumn<QVector<int>>("lost"); // notes of the line the sound does not carry
    QTest::addColumn<bool>("guided");

    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        // A string damped as it is let go dies away: no attack.
        QTest::addRow("nylon guitar from G3, %s", mode) << 24 << 55 << false << QVector<int>() << guided;
        QTest::addRow("nylon guitar from C3, %s", mode) << 24 << 48 << false << QVector<int>() << guided;
        // The leap from C5 down to C4, the last note ringing: the first
        // windows of C4 hear C5 and are folded onto it; no repeat of C5.
        QTest::addRow("piano from C4, %s", mode) << 0 << 60 << false << QVector<int>() << guided;
        // G4 to C5 legato: as one gives way to the other the two repeat
        // together at C3, which is no note.
        QTest::addRow("trumpet from C4, %s", mode) << 56 << 60 << true << QVector<int>() << guided;
        // C3 down to C2, the first windows of C2 an octave off: folded onto
        // C3 where the bow is lifted between, heard as C3 where it is not.
        QTest::addRow("cello from C2, %s", mode) << 42 << 36 << false << QVector<int>() << guided;
        // Bowed on without a new attack, the repeats are not heard.
        QTest::addRow("cello from C2 legato, %s", mode) << 42 << 36 << true << QVector<int>{3, 6} << guided;
    }
}

// A line with steps, leaps of an octave and repeats played on a soundfont's
// instrument in a small room, each note at a slot of 0.45 s: each heard at
// its attack, where it is heard rendered alone.
void TestDetectionClasses::soundfontLines()
{
    QFETCH(int, program);
    QFETCH(int, base);
    QFETCH(bool, legato);
    QFETCH(QVector<int>, lost);
    QFETCH(bool, guided);

    QVector<short> samples;
    QVector<Expected> notes;
    QString error;
    QVERIFY2(soundfontLine(program, base, legato, m_dir.path(), samples, notes, error), qPrintable(error));
    QVector<Expected> sounding;
    for (int n = 0; n < notes.size(); ++n) {
        if (!lost.contains(n))
            sounding.append(notes.at(n));
    }
    const QString fault = heardAtOnsets(samples, sounding, guided ? notes : QVector<Expected>());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::choirPitchComesAndGoes_data()
{
    QTest::addColumn<bool>("guided");
    QTest::newRow("blind") << false;
    QTest::newRow("guided") << true;
}

// A low choir's "aah" ending the line B2 A2 A2 legato: B2's pitch is heard
// for a few windows, then for a while as no pitch or an octave up while the
// sound goes on. A note reported from B2 on is at the time and pitch of a
// note of the line, and A2 after it is heard.
void TestDetectionClasses::choirPitchComesAndGoes()
{
    QFETCH(bool, guided);
    QVector<short> samples;
    QVector<Expected> notes;
    QString error;
    QVERIFY2(soundfontLine(52, 45, true, m_dir.path(), samples, notes, error), qPrintable(error));
    const int b2 = 10;
    QCOMPARE(notes.at(b2).midi, 47);
    QCOMPARE(notes.at(b2 + 1).midi, 45);
    const QVector<Heard> heard = detectNotes(samples, guided ? notes : QVector<Expected>());
    bool a2 = false;
    for (const Heard& h : heard) {
        if (h.offset < notes.at(b2).onset - 0.1)
            continue;
        bool atANote = false;
        for (int n = b2; n < notes.size(); ++n)
            atANote = atANote || (h.midi == notes.at(n).midi && std::fabs(h.offset - notes.at(n).onset) <= 0.05);
        QVERIFY2(atANote, qPrintable(describe(heard)));
        a2 = a2 || (h.midi == 45 && std::fabs(h.offset - notes.at(b2 + 1).onset) <= 0.05);
    }
    QVERIFY2(a2, qPrintable(describe(heard)));
}

void TestDetectionClasses::tonesDatedAtTheirStart_data()
{
    QTest::addColumn<int>("harmonics");
    QTest::addColumn<double>("fade"); // s, the rise at each tone's start
    QTest::addColumn<bool>("guided");

    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        QTest::addRow("sine, 5 ms rise, %s", mode) << 1 << 0.005 << guided;
        QTest::addRow("six harmonics, 5 ms rise, %s", mode) << 6 << 0.005 << guided;
        QTest::addRow("six harmonics, 1 ms rise, %s", mode) << 6 << 0.001 << guided;
    }
}

// Twenty tones of 0.2 s by step, one every 0.25 s, each rising in over a few
// ms from silence: each dated within 3 ms of where it begins. A tone's attack
// shows sooner in the frames than a clap's, whose dating would put every
// sung note some 6 ms late.
void TestDetectionClasses::tonesDatedAtTheirStart()
{
    QFETCH(int, harmonics);
    QFETCH(double, fade);
    QFETCH(bool, guided);

    const double rate = 44100.0;
    const QVector<int> line{60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 62, 64, 65, 67, 69};
    QVector<short> samples(static_cast<int>((0.5 + line.size() * 0.25 + 0.5) * rate), 0);
    QVector<Expected> notes;
    for (int n = 0; n < line.size(); ++n) {
        const double start = 0.5 + n * 0.25;
        notes.append({line.at(n), start});
        const double f = SoxFixture::midiFrequency(line.at(n));
        const int first = static_cast<int>(std::lround(start * rate));
        const int count = static_cast<int>(0.2 * rate);
        for (int k = 0; k < count; ++k) {
            const double t = k / rate;
            const double gain = std::min({1.0, t / fade, (0.2 - t) / 0.005});
            double x = 0.0;
            for (int h = 1; h <= harmonics; ++h)
                x += std::sin(2.0 * M_PI * h * f * t) / h;
            samples[first + k] = static_cast<short>(std::lround(12000.0 * gain * x / harmonics));
        }
    }
    const QString fault = heardAtOnsets(samples, notes, guided ? notes : QVector<Expected>(), 0.003);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::noteSaggingToTheBorder_data()
{
    QTest::addColumn<int>("midi");
    QTest::addColumn<double>("sag"); // cents below the note, held after its attack
    QTest::addColumn<double>("held"); // s, how long it stays there
    QTest::addColumn<bool>("below"); // the sag is the semitone below, sung
    QTest::addColumn<bool>("guided");

    // A voice (or a sampled choir) that finds its note and then sags flat,
    // about halfway to the semitone below, before it settles: heard blind
    // as that semitone for as long as it sags, and reported so.
    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        QTest::addRow("A2, 52 cents for 120 ms, %s", mode) << 45 << 52.0 << 0.12 << false << guided;
        QTest::addRow("A2, 56 cents for 150 ms, %s", mode) << 45 << 56.0 << 0.15 << false << guided;
        QTest::addRow("D3, 54 cents for 120 ms, %s", mode) << 50 << 54.0 << 0.12 << false << guided;
        QTest::addRow("C4, 52 cents for 150 ms, %s", mode) << 60 << 52.0 << 0.15 << false << guided;
        QTest::addRow("G4, 55 cents for 120 ms, %s", mode) << 67 << 55.0 << 0.12 << false << guided;
        // Well past the midpoint and held: the semitone below, sung sharp.
        QTest::addRow("A2, G#2 30 cents sharp for 600 ms, %s", mode) << 45 << 70.0 << 0.6 << true << guided;
    }
}

// Two notes of a vowel-like tone (eight harmonics, 20 ms attack from
// silence, 30 ms release, 0.1 s apart): the first holds its pitch for 70 ms,
// glides down to sag cents below it over 20 ms, stays there for the held
// time and glides back over 20 ms, then holds its pitch to 0.9 s; the second
// is a whole tone above. Each note is heard at its own pitch where it begins;
// a sag that is the semitone below is heard where the glides cross the
// midpoint between the two.
void TestDetectionClasses::noteSaggingToTheBorder()
{
    QFETCH(int, midi);
    QFETCH(double, sag);
    QFETCH(double, held);
    QFETCH(bool, below);
    QFETCH(bool, guided);

    const double rate = 44100.0;
    const double length = 0.9;
    QVector<short> samples(static_cast<int>((0.5 + 2 * (length + 0.1) + 0.4) * rate), 0);
    const auto cents = [&](double t) {
        const double down = std::min(1.0, std::max(0.0, (t - 0.07) / 0.02));
        const double up = std::min(1.0, std::max(0.0, (t - 0.09 - held) / 0.02));
        return -sag * (down - up);
    };
    QVector<Expected> notes{{midi, 0.5}};
    if (below) {
        const double crossing = 0.02 * 50.0 / sag;
        notes.append({midi - 1, 0.5 + 0.07 + crossing});
        notes.append({midi, 0.5 + 0.09 + held + 0.02 - crossing});
    }
    notes.append({midi + 2, 0.5 + length + 0.1});
    for (int n = 0; n < 2; ++n) {
        const double start = 0.5 + n * (length + 0.1);
        const double f = SoxFixture::midiFrequency(midi + 2 * n);
        const int first = static_cast<int>(std::lround(start * rate));
        double phase = 0.0;
        for (int k = 0; k < static_cast<int>(length * rate); ++k) {
            const double t = k / rate;
            const double gain = std::min({1.0, t / 0.02, (length - t) / 0.03});
            phase += f * std::pow(2.0, (n == 0 ? cents(t) : 0.0) / 1200.0) / rate;
            double x = 0.0;
            for (int h = 1; h <= 8; ++h)
                x += std::sin(2.0 * M_PI * h * phase) / h;
            samples[first + k] = static_cast<short>(std::lround(3000.0 * gain * x));
        }
    }
    SungVoice::addPinkNoise(samples, -50.0, 7u);
    const QString fault = heardAtOnsets(samples, notes, guided ? notes : QVector<Expected>());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDetectionClasses::legatoRepeatsQuietInARoom_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<double>("detune");
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("guided");

    // Sung softly into a room, "ah-ah": the level dips some 7 dB between the
    // two, and the repeat's gentle rise above the room's noise gave values
    // that raised the picker's threshold over their own peak.
    for (bool guided : {false, true}) {
        const char* mode = guided ? "guided" : "blind";
        QTest::addRow("C3, a little flat, %s", mode) << 48 << -12.0 << 1u << guided;
        QTest::addRow("G2, a little sharp, %s", mode) << 43 << 10.0 << 3u << guided;
        QTest::addRow("E3, in tune, %s", mode) << 52 << 0.0 << 5u << guided;
    }
}

// The report line sung legato from base, peaking 28 dB below full scale (as
// the soundfont's choir renders), in the small room: each note at its pitch
// within 50 ms of where the voice begins it.
void TestDetectionClasses::legatoRepeatsQuietInARoom()
{
    QFETCH(int, base);
    QFETCH(double, detune);
    QFETCH(unsigned, seed);
    QFETCH(bool, guided);

    const QVector<int>& line = kReportLine;
    QVector<SungVoice::Note> sung;
    for (int n = 0; n < line.size(); ++n)
        sung.append({base + line.at(n), 0.5 + n * kReportSlot, kReportSlot});
    QVector<double> heard;
    QVector<short> samples =
        SungVoice::render({true, detune, seed}, sung, 0.5 + line.size() * kReportSlot + 0.5, heard);
    QCOMPARE(heard.size(), line.size());
    GmRecording::scaleToPeak(samples, 1300);
    QString error;
    QVERIFY2(inSmallRoom(samples, m_dir.path(), error), qPrintable(error));
    QVector<Expected> notes;
    for (int n = 0; n < line.size(); ++n)
        notes.append({base + line.at(n), heard.at(n)});
    const QString fault = heardAtOnsets(samples, notes, guided ? notes : QVector<Expected>());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestDetectionClasses)
#include "tst_detectionclasses.moc"
