#include "detectorfactory.h"
#include "fakestrategies.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {
const double kRate = 44100.0;
const double kToneStart = 0.25; // s
const double kToneSeconds = 0.8;
const double kTail = 0.2; // s of silence after the tone

enum class Shape { Sine, Triangle, Square, Sawtooth };

// The plain wave forms as a synthesiser makes them for a recording at 44100
// Hz: every harmonic below the Nyquist frequency, none above it. A square's
// odd harmonics and a sawtooth's fall off only as 1/k, so the wave rings at
// each of its steps, sample against sample.
double harmonicWeight(Shape shape, int k)
{
    switch (shape) {
    case Shape::Sine:
        return k == 1 ? 1.0 : 0.0;
    case Shape::Triangle:
        return k % 2 == 0 ? 0.0 : (k % 4 == 1 ? 8.0 : -8.0) / (M_PI * M_PI * k * k);
    case Shape::Square:
        return k % 2 == 0 ? 0.0 : 4.0 / (M_PI * k);
    case Shape::Sawtooth:
        return 2.0 / (M_PI * k);
    }
    return 0.0;
}

// Silence, then the tone at full scale, then silence.
QVector<double> steadyTone(Shape shape, int midi)
{
    const double frequency = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    const int first = static_cast<int>(kToneStart * kRate);
    const int count = static_cast<int>(kToneSeconds * kRate);
    QVector<double> samples(first + count + static_cast<int>(kTail * kRate), 0.0);
    const int harmonics = static_cast<int>(std::ceil(kRate / 2.0 / frequency)) - 1;
    QVector<double> weights(harmonics + 1);
    for (int k = 1; k <= harmonics; ++k)
        weights[k] = harmonicWeight(shape, k);
    for (int i = 0; i < count; ++i) {
        // sin(k x) by the recurrence sin((k + 1) x) = 2 cos x sin(k x) - sin((k - 1) x)
        const double x = 2.0 * M_PI * frequency * i / kRate;
        const double twiceCos = 2.0 * std::cos(x);
        double previous = 0.0;
        double current = std::sin(x);
        double sum = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            sum += weights.at(k) * current;
            const double next = twiceCos * current - previous;
            previous = current;
            current = next;
        }
        samples[first + i] = sum;
    }
    return samples;
}

// Tones whose waveform repeats only roughly at half its period: harmonic
// spectra of a known fundamental where the even harmonics dominate, a voice's
// formants lift some harmonic far above the fundamental, or random phases
// leave no plain shape to lock on to.
enum class Rich { WeakFundamental10, WeakFundamental15, WeakFundamental20, Ah, Oh, Oo, Ee, RandomPhases };

struct Lcg
{
    quint32 state;
    double next() // in [0, 1)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

// A 10 ms rise at the tone's start, so that it begins without a click.
double fadeIn(int i)
{
    const double fade = 0.01 * kRate;
    return i < fade ? 0.5 - 0.5 * std::cos(M_PI * i / fade) : 1.0;
}

// Every harmonic below the Nyquist frequency at its amplitude and phase (rad),
// for the tone's length after kToneStart of silence, peak at full scale.
QVector<double> harmonicTone(double frequency, const QVector<double>& amplitudes, const QVector<double>& phases)
{
    const int first = static_cast<int>(kToneStart * kRate);
    const int count = static_cast<int>(kToneSeconds * kRate);
    QVector<double> samples(first + count + static_cast<int>(kTail * kRate), 0.0);
    for (int k = 1; k < amplitudes.size(); ++k) {
        const double step = 2.0 * M_PI * k * frequency / kRate;
        // A rotating phasor: one complex product a sample instead of a sine.
        double re = std::cos(phases.at(k));
        double im = std::sin(phases.at(k));
        const double c = std::cos(step);
        const double s = std::sin(step);
        for (int i = 0; i < count; ++i) {
            samples[first + i] += amplitudes.at(k) * im;
            const double r = re * c - im * s;
            im = re * s + im * c;
            re = r;
        }
    }
    double peak = 0.0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples.at(first + i)));
    for (int i = 0; i < count; ++i)
        samples[first + i] *= fadeIn(i) / peak;
    return samples;
}

double decibels(double db)
{
    return std::pow(10.0, db / 20.0);
}

// A two-pole resonance at a formant's centre and width (Hz), unity gain at
// 0 Hz, run over the samples in place.
void resonate(QVector<double>& samples, double centre, double width)
{
    const double c = -std::exp(-2.0 * M_PI * width / kRate);
    const double b = 2.0 * std::exp(-M_PI * width / kRate) * std::cos(2.0 * M_PI * centre / kRate);
    const double a = 1.0 - b - c;
    double y1 = 0.0;
    double y2 = 0.0;
    for (double& x : samples) {
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        x = y;
    }
}

QVector<double> richTone(Rich kind, int midi, quint32 seed)
{
    const double frequency = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    const int harmonics = static_cast<int>(std::ceil(kRate / 2.0 / frequency)) - 1;
    QVector<double> amplitudes(harmonics + 1, 0.0);
    QVector<double> phases(harmonics + 1, 0.0);
    Lcg random{seed};
    switch (kind) {
    case Rich::WeakFundamental10:
    case Rich::WeakFundamental15:
    case Rich::WeakFundamental20: {
        // Falling 3 dB a harmonic, each odd one 12 dB under its even
        // neighbours, the fundamental 10 to 20 dB under the second; random phases.
        const double under = kind == Rich::WeakFundamental10 ? 10.0 : kind == Rich::WeakFundamental15 ? 15.0 : 20.0;
        for (int k = 1; k <= harmonics; ++k)
            amplitudes[k] = decibels(k == 1 ? -3.0 - under : -3.0 * (k - 1) - (k % 2 == 1 ? 12.0 : 0.0));
        for (int k = 1; k <= harmonics; ++k)
            phases[k] = 2.0 * M_PI * random.next();
        return harmonicTone(frequency, amplitudes, phases);
    }
    case Rich::RandomPhases:
        for (int k = 1; k <= harmonics; ++k) {
            amplitudes[k] = 1.0 / k;
            phases[k] = 2.0 * M_PI * random.next();
        }
        return harmonicTone(frequency, amplitudes, phases);
    default:
        break;
    }
    // A sung vowel: the glottis's flow (Rosenberg's pulse: open for 60% of
    // the period, two thirds of that opening), radiated from the lips (a
    // difference), through the vowel's first three formants (centres in Hz).
    static const double formants[][3] = {{730.0, 1090.0, 2440.0},
                                         {570.0, 840.0, 2410.0},
                                         {300.0, 870.0, 2240.0},
                                         {270.0, 2290.0, 3010.0}};
    const double* vowel = formants[static_cast<int>(kind) - static_cast<int>(Rich::Ah)];
    const int first = static_cast<int>(kToneStart * kRate);
    const int count = static_cast<int>(kToneSeconds * kRate);
    QVector<double> samples(first + count + static_cast<int>(kTail * kRate), 0.0);
    const double opening = 0.4;
    const double closing = 0.2;
    double previous = 0.0;
    for (int i = 0; i < count; ++i) {
        const double phase = std::fmod(frequency * i / kRate, 1.0);
        const double flow = phase < opening ? 0.5 - 0.5 * std::cos(M_PI * phase / opening)
                            : phase < opening + closing ? std::cos(0.5 * M_PI * (phase - opening) / closing)
                                                        : 0.0;
        samples[first + i] = fadeIn(i) * flow - previous;
        previous = fadeIn(i) * flow;
    }
    const double widths[] = {50.0, 60.0, 90.0}; // Hz
    for (int f = 0; f < 3; ++f)
        resonate(samples, vowel[f], widths[f]);
    double peak = 0.0;
    for (double x : samples)
        peak = std::max(peak, std::fabs(x));
    for (double& x : samples)
        x /= peak;
    return samples;
}

// The tone at the level (of full scale) in 16-bit samples.
QVector<double> atLevel(const QVector<double>& tone, double level)
{
    QVector<double> samples(tone.size());
    for (int i = 0; i < tone.size(); ++i)
        samples[i] = std::round(level * tone.at(i) * 32767.0) / 32768.0;
    return samples;
}

struct Heard
{
    int midi;
    double offset;
};

// The factory's detector over the samples, chunk by chunk on this thread.
QVector<Heard> detect(const QVector<double>& samples, int expectedMidi)
{
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    RecordingListener listener;
    detector->setListener(&listener);
    if (expectedMidi > 0) {
        PitchDetector::NoteInfo expected;
        expected.note = static_cast<Pitch::Note>(expectedMidi % 12);
        expected.octave = expectedMidi / 12 - 1;
        expected.offset = kToneStart;
        detector->setExpectedNoteList({expected});
    }
    detector->start();
    const int chunkSize = static_cast<int>(detector->getChunkSize());
    QVector<double> chunk(chunkSize);
    for (int from = 0; from + chunkSize <= samples.size(); from += chunkSize) {
        std::copy(samples.constBegin() + from, samples.constBegin() + from + chunkSize, chunk.begin());
        detector->process(chunk);
    }
    // A growing note is re-reported with its start and pitch.
    QVector<Heard> heard;
    for (const PitchDetector::NoteInfo& note : listener.notes()) {
        const Heard h{Pitch::midiNote(note.note, note.octave), note.offset};
        if (heard.isEmpty() || heard.last().midi != h.midi || heard.last().offset != h.offset)
            heard.append(h);
    }
    return heard;
}

QString describe(const QVector<Heard>& heard)
{
    QStringList parts;
    for (const Heard& h : heard)
        parts << QStringLiteral("%1@%2").arg(h.midi).arg(h.offset, 0, 'f', 3);
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QLatin1Char(' '));
}

// Each level and mode, blind and with the note expected, where the tone is
// not heard as exactly its own note from where it begins.
QStringList faultsHearing(const QVector<double>& tone, int midi, std::initializer_list<double> levels)
{
    QStringList faults;
    for (double level : levels) {
        const QVector<double> samples = atLevel(tone, level);
        for (bool guided : {false, true}) {
            const QVector<Heard> heard = detect(samples, guided ? midi : 0);
            const bool right = heard.size() == 1 && heard.first().midi == midi
                && std::fabs(heard.first().offset - kToneStart) <= 0.03;
            if (!right)
                faults << QStringLiteral("at %1, %2: %3")
                              .arg(level)
                              .arg(guided ? QStringLiteral("guided") : QStringLiteral("blind"))
                              .arg(describe(heard));
        }
    }
    return faults;
}
} // namespace

Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Rich)

// A steady tone of a plain wave form, anywhere in the course's range and at
// any usual level, is heard as exactly its own note from where it begins,
// with and without the note expected; so is a tone whose wave repeats
// roughly at half its period or less, at its own octave.
class TestSteadyTones : public QObject
{
    Q_OBJECT

private slots:
    void eachToneIsItsOwnNote_data();
    void eachToneIsItsOwnNote();
    void richToneIsAtItsOwnOctave_data();
    void richToneIsAtItsOwnOctave();
};

void TestSteadyTones::eachToneIsItsOwnNote_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("midi");

    const struct
    {
        Shape shape;
        const char* name;
    } shapes[] = {{Shape::Sine, "sine"}, {Shape::Triangle, "triangle"}, {Shape::Square, "square"},
                  {Shape::Sawtooth, "sawtooth"}};
    for (const auto& shape : shapes) {
        for (int midi = 43; midi <= 84; ++midi) // G2 to C6
            QTest::addRow("%s %d", shape.name, midi) << shape.shape << midi;
    }
}

// At a soft, a middle and a loud level, blind and with the note expected.
void TestSteadyTones::eachToneIsItsOwnNote()
{
    QFETCH(Shape, shape);
    QFETCH(int, midi);

    const QStringList faults = faultsHearing(steadyTone(shape, midi), midi, {0.1, 0.35, 0.7});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestSteadyTones::richToneIsAtItsOwnOctave_data()
{
    QTest::addColumn<Rich>("kind");
    QTest::addColumn<int>("midi");
    QTest::addColumn<quint32>("seed"); // of the random phases

    const struct
    {
        Rich kind;
        const char* name;
        int step; // semitones from G2
    } kinds[] = {{Rich::WeakFundamental10, "fundamental 10 dB under", 3},
                 {Rich::WeakFundamental15, "fundamental 15 dB under", 3},
                 {Rich::WeakFundamental20, "fundamental 20 dB under", 3},
                 {Rich::Ah, "sung ah", 2},
                 {Rich::Oh, "sung oh", 2},
                 {Rich::Oo, "sung oo", 2},
                 {Rich::Ee, "sung ee", 2},
                 {Rich::RandomPhases, "random phases 1/h", 3}};
    for (const auto& kind : kinds) {
        for (int midi = 43; midi <= 84; midi += kind.step) // G2 to C6
            QTest::addRow("%s %d", kind.name, midi)
                << kind.kind << midi << static_cast<quint32>(midi * 7919 + static_cast<int>(kind.kind));
    }
    // High and bright, at phases where the few periods that end nearest a
    // whole sample (3 of A#5's 47.3, 7 of C6's 42.1) repeat far better than
    // the whole lag nearest one period.
    QTest::addRow("random phases 1/h 82, other phases") << Rich::RandomPhases << 82 << 7039u;
    QTest::addRow("random phases 1/h 84, other phases") << Rich::RandomPhases << 84 << 7083u;
}

// At a soft and a loud level, blind and with the note expected.
void TestSteadyTones::richToneIsAtItsOwnOctave()
{
    QFETCH(Rich, kind);
    QFETCH(int, midi);
    QFETCH(quint32, seed);

    const QStringList faults = faultsHearing(richTone(kind, midi, seed), midi, {0.1, 0.5});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TestSteadyTones)
#include "tst_steadytones.moc"
