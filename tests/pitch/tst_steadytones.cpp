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
} // namespace

Q_DECLARE_METATYPE(Shape)

// A steady tone of a plain wave form, anywhere in the course's range and at
// any usual level, is heard as exactly its own note from where it begins,
// with and without the note expected.
class TestSteadyTones : public QObject
{
    Q_OBJECT

private slots:
    void eachToneIsItsOwnNote_data();
    void eachToneIsItsOwnNote();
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

    const QVector<double> tone = steadyTone(shape, midi);
    QStringList faults;
    for (double level : {0.1, 0.35, 0.7}) {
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
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TestSteadyTones)
#include "tst_steadytones.moc"
