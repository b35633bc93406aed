#include "dywapitchtracker.h"
#include "fakestrategies.h"
#include "periodcheck.h"
#include "waveletstrategy.h"

#include "debugging.h"

#include <QtTest>

#include <cmath>

namespace {
const double kRate = 44100.0;

QVector<double> sine(double frequency, int count, double amplitude = 0.5)
{
    QVector<double> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = amplitude * std::sin(2.0 * M_PI * frequency * i / kRate);
    return samples;
}

_dywapitchtracker tracker(double previous, int confidence)
{
    _dywapitchtracker t;
    t._prevPitch = previous;
    t._pitchConfidence = confidence;
    return t;
}
} // namespace

// The wavelet estimator, the tracker's smoothing and the strategy's windows.
class TestWaveletStrategy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Debugging::initialize(); }
    void rawEstimateOfSines_data();
    void rawEstimateOfSines();
    void rawEstimateWithTwoDipsPerPeriod_data();
    void rawEstimateWithTwoDipsPerPeriod();
    void rawEstimateWithoutPitch_data();
    void rawEstimateWithoutPitch();
    void smoothing_data();
    void smoothing();
    void heldPitchDecays();
    void smoothingSequence_data();
    void smoothingSequence();
    void integerHelpers();
    void windowsPerChunk_data();
    void windowsPerChunk();
    void shortChunkIsNeverReadPast();
    void periodCheck_data();
    void periodCheck();
};

void TestWaveletStrategy::rawEstimateOfSines_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("A3") << 220.0 << 1024 << 0.005;
    QTest::newRow("C4") << 261.63 << 1024 << 0.005;
    QTest::newRow("A4") << 440.0 << 1024 << 0.005;
    QTest::newRow("E5") << 659.26 << 1024 << 0.005;
    QTest::newRow("A5") << 880.0 << 1024 << 0.005;
    QTest::newRow("A2 in 1024") << 110.0 << 1024 << 0.02;
    // 1025 samples are floored to 1024, never read beyond.
    QTest::newRow("A4 in 1025") << 440.0 << 1025 << 0.005;
}

void TestWaveletStrategy::rawEstimateOfSines()
{
    QFETCH(double, frequency);
    QFETCH(int, count);
    QFETCH(double, tolerance);
    const QVector<double> samples = sine(frequency, count);
    const double estimate = _dywapitch_computeWaveletPitch(samples.constData(), 0, count);
    QVERIFY2(std::fabs(estimate - frequency) <= tolerance * frequency, qPrintable(QString::number(estimate)));
}

void TestWaveletStrategy::rawEstimateWithTwoDipsPerPeriod_data()
{
    QTest::addColumn<int>("separation"); // samples between the two dips
    QTest::addColumn<double>("second"); // depth of the second dip
    QTest::newRow("16 samples apart") << 16 << 0.8;
    QTest::newRow("24 samples apart") << 24 << 0.9;
    QTest::newRow("28 samples apart") << 28 << 0.8;
    QTest::newRow("36 samples apart") << 36 << 1.0;
}

// A reed's wave (D4, 293.66 Hz) can dip twice per period, as a clarinet's
// does: the distance between the dips is no period, and the estimate is the
// note itself, not a semitone above it.
void TestWaveletStrategy::rawEstimateWithTwoDipsPerPeriod()
{
    QFETCH(int, separation);
    QFETCH(double, second);
    const double frequency = 293.66;
    const double period = kRate / frequency;
    QVector<double> samples(1024);
    for (int i = 0; i < samples.size(); ++i) {
        const double phase = std::fmod(i, period);
        auto pulse = [phase](double centre) { return std::exp(-(phase - centre) * (phase - centre) / 30.0); };
        samples[i] = 0.3
            * (0.3 * std::sin(2.0 * M_PI * i / period) - pulse(40) - second * pulse(40 + separation) + 0.6 * pulse(110));
    }
    const double estimate = _dywapitch_computeWaveletPitch(samples.constData(), 0, samples.size());
    // Within 5 cents.
    QVERIFY2(std::fabs(1200.0 * std::log2(estimate / frequency)) <= 5.0, qPrintable(QString::number(estimate)));
}

void TestWaveletStrategy::rawEstimateWithoutPitch_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::newRow("A2 in 512") << sine(110.0, 512) << 0 << 512;
    QTest::newRow("one sample") << QVector<double>{0.5} << 0 << 1;
    QTest::newRow("no sample") << QVector<double>{0.5} << 0 << 0;
    QTest::newRow("silence") << QVector<double>(1024, 0.0) << 0 << 1024;
    QTest::newRow("constant") << QVector<double>(1024, 0.3) << 0 << 1024;
}

void TestWaveletStrategy::rawEstimateWithoutPitch()
{
    QFETCH(QVector<double>, samples);
    QFETCH(int, start);
    QFETCH(int, count);
    QCOMPARE(_dywapitch_computeWaveletPitch(samples.constData(), start, count), 0.0);
}

void TestWaveletStrategy::smoothing_data()
{
    QTest::addColumn<double>("previous");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("result");
    QTest::addColumn<double>("previousAfter");
    QTest::addColumn<int>("confidenceAfter");
    QTest::newRow("initial, no pitch") << -1.0 << -1 << 0.0 << 0.0 << -1.0 << -1;
    QTest::newRow("initial, first pitch") << -1.0 << -1 << 220.0 << 220.0 << 220.0 << 1;
    QTest::newRow("close estimate") << 220.0 << 1 << 221.0 << 221.0 << 221.0 << 2;
    QTest::newRow("confidence tops at 5") << 220.0 << 5 << 221.0 << 221.0 << 221.0 << 5;
    // Each fold costs two: a sound that stays an octave away is followed.
    QTest::newRow("octave up folded") << 220.0 << 3 << 440.0 << 220.0 << 220.0 << 1;
    QTest::newRow("octave down folded") << 440.0 << 5 << 220.0 << 440.0 << 440.0 << 3;
    QTest::newRow("octave needs confidence 3") << 220.0 << 2 << 440.0 << 220.0 << 220.0 << 1;
    QTest::newRow("stray estimate held") << 220.0 << 5 << 330.0 << 220.0 << 220.0 << 4;
    QTest::newRow("stray at last confidence") << 220.0 << 1 << 330.0 << 0.0 << 220.0 << 0;
    QTest::newRow("new pitch without confidence") << 220.0 << 0 << 330.0 << 330.0 << 330.0 << 1;
    QTest::newRow("silence held") << 220.0 << 3 << 0.0 << 220.0 << 220.0 << 2;
    QTest::newRow("silence forgets") << 220.0 << 0 << 0.0 << 0.0 << -1.0 << 0;
}

void TestWaveletStrategy::smoothing()
{
    QFETCH(double, previous);
    QFETCH(int, confidence);
    QFETCH(double, raw);
    QFETCH(double, result);
    QFETCH(double, previousAfter);
    QFETCH(int, confidenceAfter);
    _dywapitchtracker t = tracker(previous, confidence);
    QCOMPARE(_dywapitch_dynamicprocess(&t, raw), result);
    QCOMPARE(t._prevPitch, previousAfter);
    QCOMPARE(t._pitchConfidence, confidenceAfter);
}

// A steady tone at full confidence is still reported for four windows without pitch.
// Raw estimates window by window after a steady D4 (294 Hz, five windows):
// a stray estimate is replaced by the held pitch, a note that the windows
// agree on is not.
void TestWaveletStrategy::smoothingSequence_data()
{
    QTest::addColumn<QVector<double>>("raw");
    QTest::addColumn<QVector<double>>("results");
    QTest::newRow("one stray estimate") << QVector<double>{370.0, 294.0} << QVector<double>{294.0, 294.0};
    QTest::newRow("two different stray estimates")
        << QVector<double>{370.0, 800.0, 294.0} << QVector<double>{294.0, 294.0, 294.0};
    // F#4 a major third up, beyond the error the tracker accepts as the same note.
    QTest::newRow("F#4 in two windows in a row")
        << QVector<double>{370.0, 369.0, 370.0} << QVector<double>{294.0, 369.0, 370.0};
    QTest::newRow("F#4 after a window without pitch")
        << QVector<double>{0.0, 370.0, 369.0} << QVector<double>{294.0, 294.0, 369.0};
}

void TestWaveletStrategy::smoothingSequence()
{
    QFETCH(QVector<double>, raw);
    QFETCH(QVector<double>, results);
    _dywapitchtracker t;
    dywapitch_inittracking(&t);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(_dywapitch_dynamicprocess(&t, 294.0), 294.0);
    QVector<double> actual;
    for (double r : raw)
        actual << _dywapitch_dynamicprocess(&t, r);
    QCOMPARE(actual, results);
}

void TestWaveletStrategy::heldPitchDecays()
{
    _dywapitchtracker t;
    dywapitch_inittracking(&t);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(_dywapitch_dynamicprocess(&t, 220.0), 220.0);
    QVector<double> results;
    for (int i = 0; i < 6; ++i)
        results << _dywapitch_dynamicprocess(&t, 0.0);
    QCOMPARE(results, (QVector<double>{220.0, 220.0, 220.0, 220.0, 0.0, 0.0}));
    QCOMPARE(_dywapitch_dynamicprocess(&t, 330.0), 330.0);
}

void TestWaveletStrategy::integerHelpers()
{
    QVector<int> floors;
    for (int v : {0, 1, 2, 3, 4, 1023, 1024, 1025})
        floors << _floor_power2(v);
    QCOMPARE(floors, (QVector<int>{0, 1, 2, 2, 4, 512, 1024, 1024}));
    QVector<int> ceils;
    for (int v : {1, 3, 5, 1025})
        ceils << _ceil_power2(v);
    QCOMPARE(ceils, (QVector<int>{2, 4, 8, 2048}));
    QCOMPARE(_power2p(1), false);
    QCOMPARE(_power2p(6), false);
    QCOMPARE(dywapitch_neededsamplecount(50), 4096);
}

void TestWaveletStrategy::windowsPerChunk_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<unsigned>("subdivisions");
    QTest::addColumn<QVector<double>>("expected"); // 0 = no pitch
    // Each window gets its own half of the chunk, so a low A is seen in both.
    QTest::newRow("A2, two windows") << 110.0 << 2u << QVector<double>{110.0, 110.0};
    QTest::newRow("A4, two windows") << 440.0 << 2u << QVector<double>{440.0, 440.0};
    QTest::newRow("A4, four windows") << 440.0 << 4u << QVector<double>{440.0, 440.0, 440.0, 440.0};
    QTest::newRow("A4, one window") << 440.0 << 1u << QVector<double>{440.0};
    // Windows of under two samples give no pitch.
    QTest::newRow("more windows than samples") << 440.0 << 4096u << QVector<double>(4096, 0.0);
}

void TestWaveletStrategy::windowsPerChunk()
{
    QFETCH(double, frequency);
    QFETCH(unsigned, subdivisions);
    QFETCH(QVector<double>, expected);
    PitchDetector detector;
    WaveletStrategy strategy;
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    QVERIFY(detector.setChunkSize(2048));
    QVERIFY(detector.setSubdivisions(subdivisions));
    detector.setListener(&listener);
    detector.start();
    QVector<double> chunk = sine(frequency, 2048);
    detector.process(chunk);
    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), expected.size());
    for (int i = 0; i < notes.size(); ++i) {
        const double found = notes.at(i).frequency;
        QVERIFY2(expected.at(i) == 0.0 ? found == 0.0 : std::fabs(found - expected.at(i)) < 0.02 * expected.at(i),
                 qPrintable(QStringLiteral("window %1: %2 Hz").arg(i).arg(found)));
    }
}

void TestWaveletStrategy::shortChunkIsNeverReadPast()
{
    PitchDetector detector;
    WaveletStrategy strategy;
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    detector.setChunkSize(2048);
    detector.setSubdivisions(2);
    detector.setListener(&listener);
    detector.start();
    QVector<double> chunk = sine(440.0, 1000);
    detector.process(chunk);
    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), 2);
    QVERIFY(std::fabs(notes.at(0).frequency - 440.0) < 9.0);
}

void TestWaveletStrategy::periodCheck_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<double>("estimate");
    QTest::addColumn<double>("finest"); // samples
    QTest::addColumn<double>("expected"); // Hz; the estimate itself when it stands

    // A square wave of B5 (987.77 Hz, 44.65 samples) with every odd harmonic
    // below the Nyquist frequency.
    QVector<double> square(1024);
    for (int i = 0; i < square.size(); ++i) {
        for (int k = 1; k * 987.77 < kRate / 2.0; k += 2)
            square[i] += 0.3 * 4.0 / (M_PI * k) * std::sin(2.0 * M_PI * k * 987.77 * i / kRate);
    }
    QTest::newRow("a third of the pitch, the first level right") << square << 329.26 << 44.65 << 987.77;
    QTest::newRow("nothing confirmed, the first level right") << square << 0.0 << 44.65 << 987.77;
    QTest::newRow("an octave low, both levels alike") << square << 493.88 << 89.3 << 987.77;
    QTest::newRow("right") << square << 987.77 << 44.65 << 987.77;
    QTest::newRow("A4 sine, right") << sine(440.0, 1024) << 440.0 << 100.2 << 440.0;
    // White noise repeats at no lag: the estimate stands, whatever it is.
    QVector<double> noise(1024);
    quint32 seed = 7;
    for (double& x : noise) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<double>(seed >> 8) / (1u << 23) - 1.0;
    }
    QTest::newRow("noise") << noise << 300.0 << 60.0 << 300.0;
    QTest::newRow("noise, no estimate") << noise << 0.0 << 60.0 << 0.0;
    // E4 (329.63 Hz) whose even harmonics carry it: falling 3 dB a harmonic,
    // each odd one 12 dB under its neighbours, the fundamental 15 dB under
    // the second. At half its period it repeats only roughly.
    QVector<double> weak(1024);
    for (int i = 0; i < weak.size(); ++i) {
        for (int k = 1; k * 329.63 < kRate / 2.0; ++k) {
            const double db = k == 1 ? -18.0 : -3.0 * (k - 1) - (k % 2 == 1 ? 12.0 : 0.0);
            weak[i] += 0.3 * std::pow(10.0, db / 20.0) * std::sin(2.0 * M_PI * k * 329.63 * i / kRate + 0.7 * k * k);
        }
    }
    QTest::newRow("an octave high, both levels alike, the fundamental weak") << weak << 659.26 << 66.89 << 329.63;
    QTest::newRow("an octave high, nothing confirmed, the fundamental weak") << weak << 0.0 << 66.89 << 329.63;
    // The same dying away, its energy halved in each half window: a release,
    // where the tracker's reading stands.
    QVector<double> dying = weak;
    for (int i = 0; i < dying.size(); ++i)
        dying[i] *= std::exp(-i / 1477.0);
    QTest::newRow("an octave high, dying away") << dying << 659.26 << 66.89 << 659.26;
}

// A period the tracker got wrong gives way to the window's own, also where
// the window repeats clearly better at a multiple of it; a right one, or one
// in a window that repeats at no lag or is dying away, stands.
void TestWaveletStrategy::periodCheck()
{
    QFETCH(QVector<double>, samples);
    QFETCH(double, estimate);
    QFETCH(double, finest);
    QFETCH(double, expected);
    const double checked = PeriodCheck::check(samples.constData(), samples.size(), estimate, finest);
    if (expected == estimate)
        QCOMPARE(checked, estimate);
    else // within 10 cents
        QVERIFY2(std::fabs(1200.0 * std::log2(checked / expected)) <= 10.0, qPrintable(QString::number(checked)));
}

QTEST_GUILESS_MAIN(TestWaveletStrategy)
#include "tst_waveletstrategy.moc"
