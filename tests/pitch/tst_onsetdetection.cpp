#include "burg.h"
#include "complexodf.h"
#include "defaultonsetdetectionstrategy.h"
#include "energyodf.h"
#include "fakestrategies.h"
#include "lpcomplexodf.h"
#include "lpenergyodf.h"
#include "lpspectraldifferenceodf.h"
#include "modalexception.h"
#include "mqpeaks.h"
#include "peakampdifferenceodf.h"
#include "realfft.h"
#include "rtonsetdetection.h"
#include "spectraldifferenceodf.h"
#include "unmatchedpeaksodf.h"

#include "debugging.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {
const double kRate = 44100.0;

struct Partial
{
    double frequency;
    double amplitude;
};

std::vector<double> tone(const QVector<Partial>& partials, int count, int offset = 0)
{
    std::vector<double> samples(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; ++i) {
        for (const Partial& p : partials)
            samples[static_cast<size_t>(i)] += p.amplitude * std::sin(2.0 * M_PI * p.frequency * (i + offset) / kRate);
    }
    return samples;
}

std::vector<std::complex<long double>> directDft(const std::vector<double>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<long double>> bins(n / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k) {
        std::complex<long double> sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const long double angle = -2.0L * M_PI * static_cast<long double>((k * i) % n) / static_cast<long double>(n);
            sum += static_cast<long double>(x[i]) * std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        bins[k] = sum;
    }
    return bins;
}

// The onset strategy over chunks of 2048 samples, its onsets recorded.
struct OnsetRig
{
    OnsetRig()
    {
        detector.setOnsetDetectionStrategy(&strategy);
        detector.setChunkSize(2048);
        detector.setListener(&listener);
    }

    PitchDetector detector;
    DefaultOnsetDetectionStrategy strategy{2048, 512, 44100};
    RecordingListener listener;
};

// Whole chunks of 2048 samples; a shorter tail is left out.
void processInChunks(PitchDetector& detector, const std::vector<double>& signal)
{
    for (size_t i = 0; i + 2048 <= signal.size(); i += 2048) {
        QVector<double> chunk(signal.begin() + static_cast<std::ptrdiff_t>(i),
                              signal.begin() + static_cast<std::ptrdiff_t>(i + 2048));
        detector.process(chunk);
    }
}

QVector<double> frameValues(OnsetDetectionFunction& odf, const QVector<std::vector<double>>& frames)
{
    QVector<double> values;
    for (std::vector<double> frame : frames)
        values << odf.process_frame(static_cast<int>(frame.size()), frame.data());
    return values;
}
} // namespace

// The transform, the peak analysis, the detection functions, the peak picker
// and the onset strategy over chunks.
class TestOnsetDetection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Debugging::initialize(); }
    void fftMatchesADirectDft_data();
    void fftMatchesADirectDft();
    void hannWindow();
    void peakPicker_data();
    void peakPicker();
    void anAttackOverLeavesTheThreshold_data();
    void anAttackOverLeavesTheThreshold();
    void aFallOverLeavesTheThreshold_data();
    void aFallOverLeavesTheThreshold();
    void aRiseFromADipIsMeasuredFromItsFoot_data();
    void aRiseFromADipIsMeasuredFromItsFoot();
    void medianAndMean();
    void peakOdfOverFrames();
    void onlyTheLoudestPeaksTakePart();
    void peaksAreLinkedWithinTheMatchingInterval_data();
    void peaksAreLinkedWithinTheMatchingInterval();
    void aFrameOfAnotherSizeReconfigures();
    void peakListHelpers();
    void burgAndPrediction();
    void linearPredictionFunctions();
    void spectralFunctions();
    void batchProcessThrowsBeforeWritingPastItsOutput();
    void strategyFindsTheOnsetAndRestartsFromZero();
    void onsetsAreDatedAtTheirAttack_data();
    void onsetsAreDatedAtTheirAttack();
};

void TestOnsetDetection::fftMatchesADirectDft_data()
{
    QTest::addColumn<int>("size");
    for (int size : {1, 2, 3, 4, 5, 6, 9, 16, 100, 512, 2047, 2048})
        QTest::addRow("%d", size) << size;
}

void TestOnsetDetection::fftMatchesADirectDft()
{
    QFETCH(int, size);
    std::mt19937 random(size);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(size));
    for (double& v : x)
        v = uniform(random);
    RealFft fft(size);
    QCOMPARE(fft.binCount(), size / 2 + 1);
    std::vector<std::complex<double>> bins(static_cast<size_t>(fft.binCount()) + 1, {1e9, 1e9});
    fft.transform(x.data(), bins.data());
    const std::vector<std::complex<long double>> expected = directDft(x);
    long double worst = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        const std::complex<long double> got(bins[k].real(), bins[k].imag());
        worst = std::max(worst, std::abs(got - expected[k]));
    }
    QVERIFY2(worst < 2e-11L, qPrintable(QString::number(static_cast<double>(worst))));
    QCOMPARE(bins.back(), std::complex<double>(1e9, 1e9)); // nothing past the last bin
}

void TestOnsetDetection::hannWindow()
{
    double four[] = {1, 1, 1, 1};
    hann_window(4, four);
    QCOMPARE(four[0], 0.0);
    QVERIFY(std::fabs(four[1] - 0.75) < 1e-15 && std::fabs(four[2] - 0.75) < 1e-15);
    QVERIFY(std::fabs(four[3]) < 1e-15);
    double one[] = {0.5};
    hann_window(1, one);
    QCOMPARE(one[0], 0.5);
}

void TestOnsetDetection::peakPicker_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<int>>("onsets"); // indexes of the calls that report one
    QTest::addColumn<int>("minimumGap");
    // Where the last onset's peak lies, in values after the one that peaked:
    // the vertex of the parabola through it and its neighbours.
    QTest::addColumn<double>("peakOffset");
    QTest::newRow("silence") << QVector<double>(30, 0.0) << QVector<int>() << 0 << 0.0;
    // The history begins with the first value: a level already there is no attack.
    QTest::newRow("steady level from the first value")
        << QVector<double>{3, 2.9, 3, 3.1, 2.9, 3} << QVector<int>() << 0 << 0.0;
    QTest::newRow("a peak after a steady level")
        << (QVector<double>(10, 1.0) + QVector<double>{9, 1, 1}) << QVector<int>{11} << 0 << 0.0;
    // One attack seen in overlapping frames: a second peak within the gap is the same attack.
    QTest::newRow("second peak within the gap")
        << QVector<double>{0, 0, 5, 1, 4, 1, 0, 0, 0, 0} << QVector<int>{3} << 4 << 1.0 / 18.0;
    // (0, 6, 1): 0.5 x (0 - 1) / (0 - 12 + 1) = 1/22.
    QTest::newRow("second peak after the gap")
        << QVector<double>{0, 0, 5, 1, 0, 0, 0, 6, 1} << QVector<int>{3, 8} << 4 << 1.0 / 22.0;
    QTest::newRow("without a gap both") << QVector<double>{0, 0, 5, 1, 4, 1, 0, 0, 0, 0} << QVector<int>{3, 5} << 0
                                        << 0.0;
    // (0, 5, 1): 0.5 x (0 - 1) / (0 - 10 + 1) = 1/18.
    QTest::newRow("0 0 5 1") << QVector<double>{0, 0, 5, 1} << QVector<int>{3} << 0 << 1.0 / 18.0;
    // (1, 5, 1): a symmetric peak lies on its value.
    QTest::newRow("1 5 1") << QVector<double>{0, 1, 5, 1} << QVector<int>{3} << 0 << 0.0;
    // (4, 5, 1): 0.5 x (4 - 1) / (4 - 10 + 1) = -0.3, towards the earlier neighbour.
    QTest::newRow("4 5 1") << QVector<double>{0, 4, 5, 1} << QVector<int>{3} << 0 << -0.3;
    QTest::newRow("a peak followed by 0") << QVector<double>{0, 0, 5, 0} << QVector<int>() << 0 << 0.0;
    QTest::newRow("a plateau is no peak") << QVector<double>{0, 0, 5, 5, 1} << QVector<int>() << 0 << 0.0;
    // After a peak of 5, the threshold holds 0.05 x 5 on top of the mean of
    // the window: a later peak of 0.8 passes once the 5 left the window, 0.2
    // never. (0.1, 0.8, 0.1) is symmetric.
    QTest::newRow("the loudest peak raises the floor")
        << (QVector<double>{0, 0, 5, 1} + QVector<double>(10, 0.0) + QVector<double>{0.2, 0.1, 0.8, 0.1})
        << QVector<int>{3, 17} << 0 << 0.0;
}

void TestOnsetDetection::peakPicker()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<int>, onsets);
    QFETCH(int, minimumGap);
    QFETCH(double, peakOffset);
    RTOnsetDetection picker;
    picker.setMinimumGap(minimumGap);
    QVector<int> found;
    for (int i = 0; i < values.size(); ++i) {
        if (picker.is_onset(values.at(i)))
            found << i;
    }
    QCOMPARE(found, onsets);
    QVERIFY2(std::fabs(picker.peak_offset() - peakOffset) < 1e-12, qPrintable(QString::number(picker.peak_offset())));
}

void TestOnsetDetection::anAttackOverLeavesTheThreshold_data()
{
    QTest::addColumn<bool>("over"); // the sound is back after the call that follows the first onset
    QTest::addColumn<QVector<int>>("onsets");

    // A level of 1, an attack of 10 (reported at call 11), the level again,
    // and a second attack of 4 at call 15, while the 10 is in the window.
    // Held: 1 + 1.35 x 1.9 + 0.05 x 10 = 4.065 hides it. Over, the 10 counts
    // as the level before it (1): 1 + 1.35 + 0.5 = 2.85.
    QTest::newRow("attack held in the window") << false << QVector<int>{11};
    QTest::newRow("attack over") << true << QVector<int>{11, 16};
}

void TestOnsetDetection::anAttackOverLeavesTheThreshold()
{
    QFETCH(bool, over);
    QFETCH(QVector<int>, onsets);
    const QVector<double> values = QVector<double>(10, 1.0) + QVector<double>{10, 1, 1, 1, 1, 4, 1, 1};
    RTOnsetDetection picker;
    QVector<int> found;
    for (int i = 0; i < values.size(); ++i) {
        if (picker.is_onset(values.at(i)))
            found << i;
        if (over && i == 12)
            picker.attackOver();
    }
    QCOMPARE(found, onsets);
}

void TestOnsetDetection::aFallOverLeavesTheThreshold_data()
{
    QTest::addColumn<double>("level"); // the fall counts at most as this before the rise (negative: not called)
    QTest::addColumn<QVector<int>>("onsets");

    // A level of 1, a fall's six values of 3 (none a maximum), and a rise of
    // 4 reported at call 17. Held, the fall hides it: median 3, mean 2.2,
    // 3 + 1.35 x 2.2 = 5.97. Over, the fall counts as the level before it
    // (1): 1 + 1.35 = 2.35. A level above the fall's values lowers nothing.
    QTest::newRow("fall held in the window") << -1.0 << QVector<int>{};
    QTest::newRow("fall over") << 1.0 << QVector<int>{17};
    QTest::newRow("fall over at a level above it") << 5.0 << QVector<int>{};
}

void TestOnsetDetection::aFallOverLeavesTheThreshold()
{
    QFETCH(double, level);
    QFETCH(QVector<int>, onsets);
    const QVector<double> values = QVector<double>(10, 1.0) + QVector<double>(6, 3.0) + QVector<double>{4, 1};
    RTOnsetDetection picker;
    QVector<int> found;
    for (int i = 0; i < values.size(); ++i) {
        if (i == 16 && level >= 0.0)
            picker.fallOver(6, level);
        if (picker.is_onset(values.at(i)))
            found << i;
    }
    QCOMPARE(found, onsets);
}

void TestOnsetDetection::aRiseFromADipIsMeasuredFromItsFoot_data()
{
    QTest::addColumn<bool>("dip"); // the fall was a dip a note rises from again
    QTest::addColumn<int>("after"); // values of the level between the fall and the rise
    QTest::addColumn<QVector<int>>("onsets");

    // A level of 1, a fall's six values of 3 (over, they count as 1), then a
    // gentle rise 2.6, 2.8, 2.9 to a peak of 3 reported at the call after it.
    // Its own values raise the threshold to 1 + 1.35 x (8.3 + 7) / 10 = 3.07
    // over the peak; measured from its foot, 1 + 1.35 = 2.35.
    QTest::newRow("rise from a dip") << true << 0 << QVector<int>{20};
    QTest::newRow("rise after a release") << false << 0 << QVector<int>{};
    QTest::newRow("rise a window after the dip") << true << 10 << QVector<int>{};
}

void TestOnsetDetection::aRiseFromADipIsMeasuredFromItsFoot()
{
    QFETCH(bool, dip);
    QFETCH(int, after);
    QFETCH(QVector<int>, onsets);
    const QVector<double> values = QVector<double>(10, 1.0) + QVector<double>(6, 3.0) + QVector<double>(after, 1.0)
        + QVector<double>{2.6, 2.8, 2.9, 3.0, 1};
    RTOnsetDetection picker;
    QVector<int> found;
    for (int i = 0; i < values.size(); ++i) {
        if (i == 16)
            picker.fallOver(6, 1.0, dip);
        if (picker.is_onset(values.at(i)))
            found << i - after;
    }
    QCOMPARE(found, onsets);
}

void TestOnsetDetection::medianAndMean()
{
    double values[] = {9, 3, 7, 1, 5, 10, 2, 8, 4, 6};
    QCOMPARE(median(values, 10), 5.0);
    double three[] = {3, 1, 2};
    QCOMPARE(median(three, 3), 2.0);
    QCOMPARE(median(nullptr, 0), 0.0);
    QCOMPARE(mean(nullptr, 0), 0.0);
    const double some[] = {1, 2, 6};
    QCOMPARE(mean(some, 3), 3.0);
}

// Zeros, S, S, zeros, S: no peak gives 0; an unchanged frame nearly 0; peaks
// after a frame without any count whole again.
void TestOnsetDetection::peakOdfOverFrames()
{
    const std::vector<double> zeros(2048, 0.0);
    const std::vector<double> s = tone({{440.0, 0.5}, {1320.0, 0.25}}, 2048);
    PeakAmpDifferenceODF odf;
    odf.set_frame_size(2048);
    const QVector<double> values = frameValues(odf, {zeros, s, s, zeros, s});
    QCOMPARE(values.at(0), 0.0);
    QVERIFY(values.at(1) > 100.0);
    QVERIFY2(values.at(2) < 1e-6 * values.at(1), qPrintable(QString::number(values.at(2))));
    QCOMPARE(values.at(3), 0.0);
    QVERIFY(std::fabs(values.at(4) - values.at(1)) < 1e-9 * values.at(1));

    UnmatchedPeaksODF unmatched;
    unmatched.set_frame_size(2048);
    const QVector<double> fresh = frameValues(unmatched, {s, s});
    QVERIFY(std::fabs(fresh.at(0) - values.at(1)) < 1e-9 * values.at(1));
    QCOMPARE(fresh.at(1), 0.0);
    QCOMPARE(odf.max_odf_value(), 20.0);
}

void TestOnsetDetection::onlyTheLoudestPeaksTakePart()
{
    QVector<Partial> partials;
    for (int i = 0; i < 30; ++i)
        partials.append({300.0 + 200.0 * i, 0.01 + 0.01 * ((i * 7) % 30)});
    const std::vector<double> frame = tone(partials, 2048);

    MQParameters all{};
    all.frameSize = 2048;
    all.maxPeaks = 100;
    all.peakThreshold = 0.1;
    all.matchingInterval = 200.0;
    init_mq(&all);
    PeakList* every = find_peaks(2048, frame.data(), &all);
    QVERIFY(peak_list_length(every) >= 30);

    MQParameters twenty = all;
    twenty.maxPeaks = 20;
    init_mq(&twenty);
    PeakList* loudest = find_peaks(2048, frame.data(), &twenty);
    QCOMPARE(peak_list_length(loudest), 20);
    float quietestKept = 1e9f;
    float previousFrequency = 0.0f;
    for (PeakList* node = loudest; node; node = node->next) {
        quietestKept = std::min(quietestKept, node->peak->amplitude);
        QVERIFY(node->peak->frequency > previousFrequency);
        previousFrequency = node->peak->frequency;
    }
    int louder = 0;
    for (PeakList* node = every; node; node = node->next)
        louder += node->peak->amplitude >= quietestKept;
    QCOMPARE(louder, 20);
    delete_peak_list(every);
    delete_peak_list(loudest);
    destroy_mq(&all);
    destroy_mq(&twenty);
}

void TestOnsetDetection::peaksAreLinkedWithinTheMatchingInterval_data()
{
    QTest::addColumn<double>("move");
    QTest::addColumn<bool>("linked");
    QTest::newRow("100 Hz") << 100.0 << true;
    QTest::newRow("190 Hz") << 190.0 << true;
    QTest::newRow("250 Hz") << 250.0 << false;
}

void TestOnsetDetection::peaksAreLinkedWithinTheMatchingInterval()
{
    QFETCH(double, move);
    QFETCH(bool, linked);
    PeakAmpDifferenceODF odf;
    odf.set_frame_size(2048);
    const std::vector<double> before = tone({{1000.0, 0.5}}, 2048);
    const std::vector<double> after = tone({{1000.0 + move, 0.5}}, 2048);
    const QVector<double> values = frameValues(odf, {before, after});
    // A linked peak of equal amplitude adds little; a new one counts whole.
    QCOMPARE(values.at(1) > 0.5 * values.at(0), !linked);
}

void TestOnsetDetection::aFrameOfAnotherSizeReconfigures()
{
    PeakAmpDifferenceODF odf;
    QCOMPARE(odf.get_frame_size(), 512);
    std::vector<double> frame = tone({{440.0, 0.5}}, 1024);
    const double first = odf.process_frame(1024, frame.data());
    QCOMPARE(odf.get_frame_size(), 1024);
    QVERIFY(first > 0.0);
    QCOMPARE(odf.process_frame(0, frame.data()), 0.0);
    QCOMPARE(odf.get_frame_size(), 1024);
}

// Worked by hand: two values a, b give one coefficient -2ab / (a^2 + b^2).
namespace {

Peak* makePeak(float amplitude, float frequency)
{
    return new Peak{amplitude, frequency, 0.0f, 0, nullptr, nullptr};
}

// "amplitude@frequency" of every node, checking the back links on the way.
QString describe(const PeakList* list)
{
    QStringList nodes;
    const PeakList* previous = nullptr;
    for (const PeakList* node = list; node && node->peak; node = node->next) {
        if (node->previous != previous)
            return "broken back link";
        nodes << QString("%1@%2").arg(double(node->peak->amplitude)).arg(double(node->peak->frequency));
        previous = node;
    }
    return nodes.join(' ');
}

} // namespace

void TestOnsetDetection::peakListHelpers()
{
    QCOMPARE(get_magnitude(3.0, -4.0), 5.0);
    QCOMPARE(get_phase(0.0, 2.0), M_PI / 2);
    QCOMPARE(get_phase(-1.0, 0.0), M_PI);

    // Descending amplitude; an equal one goes before the first that is not louder.
    PeakList* list = nullptr;
    list = add_peak(makePeak(0.5f, 300), list);
    list = add_peak(makePeak(0.9f, 200), list);
    list = add_peak(makePeak(0.5f, 100), list);
    list = add_peak(makePeak(0.1f, 100), list);
    QCOMPARE(describe(list), QString("0.9@200 0.5@100 0.5@300 0.1@100"));

    // Ascending frequency, equal frequencies in their earlier order.
    list = sort_peaks_by_frequency(list, peak_list_length(list));
    QCOMPARE(describe(list), QString("0.5@100 0.1@100 0.9@200 0.5@300"));
    PeakList* empty = new_peak_list();
    QCOMPARE(sort_peaks_by_frequency(empty, 0), empty);

    PeakList* other = add_peak(makePeak(0.7f, 150), nullptr);
    list = merge(list, other);
    QCOMPARE(describe(list), QString("0.5@100 0.1@100 0.7@150 0.9@200 0.5@300"));

    // The closest free peak inside the interval; a linked one is passed over.
    const Peak probe{1.0f, 190, 0.0f, 0, nullptr, nullptr};
    QCOMPARE(double(find_closest_match(&probe, list, 200, false)->frequency), 200.0);
    Peak* at200 = list->next->next->next->peak;
    Peak linked{1.0f, 200, 0.0f, 0, at200, nullptr};
    at200->previous = &linked;
    QCOMPARE(double(find_closest_match(&probe, list, 200, false)->frequency), 150.0);
    QCOMPARE(double(find_closest_match(&probe, list, 200, true)->frequency), 200.0);
    QVERIFY(!find_closest_match(&probe, list, 30, false));

    // The peak below a node goes, and nothing keeps pointing at it.
    free_peak_below(list->next->next);
    QCOMPARE(describe(list), QString("0.5@100 0.1@100 0.7@150 0.5@300"));
    QVERIFY(!linked.next);
    PeakList* last = list->next->next->next;
    free_peak_below(last);
    free_peak_below(nullptr);
    QCOMPARE(describe(list), QString("0.5@100 0.1@100 0.7@150 0.5@300"));
    delete_peak_list(list);
    delete_peak_list(empty);
}

void TestOnsetDetection::burgAndPrediction()
{
    const double x[] = {1.0, 2.0};
    double coefficients[2] = {9, 9};
    burg(2, x, 2, 2, coefficients);
    QCOMPARE(coefficients[0], -0.8);
    QCOMPARE(coefficients[1], 0.0);
    double predicted[2];
    linear_prediction(2, x, 2, coefficients, 2, predicted);
    QCOMPARE(predicted[0], 1.6);
    QVERIFY(std::fabs(predicted[1] - 1.28) < 1e-15);

    const double zeros[] = {0, 0, 0};
    double none[3] = {9, 9, 9};
    burg(3, zeros, 3, 3, none);
    QCOMPARE(QVector<double>(none, none + 3), QVector<double>(3, 0.0));
}

// Order 2, worked by hand: energies 1, 2, 4 give 1, 2 and 4 - 1.6; an unchanged
// frame is predicted exactly once two are known.
void TestOnsetDetection::linearPredictionFunctions()
{
    LPEnergyODF energy;
    energy.set_order(2);
    energy.set_frame_size(1);
    QCOMPARE(energy.get_order(), 2);
    const QVector<double> energies = frameValues(energy, {{1.0}, {std::sqrt(2.0)}, {2.0}});
    QCOMPARE(energies.at(0), 1.0);
    QVERIFY(std::fabs(energies.at(1) - 2.0) < 1e-12);
    QVERIFY(std::fabs(energies.at(2) - 2.4) < 1e-12);

    const std::vector<double> s = tone({{440.0, 0.5}}, 512);
    LPSpectralDifferenceODF spectral;
    spectral.set_order(2);
    const QVector<double> magnitudes = frameValues(spectral, {s, s, s});
    QVERIFY(magnitudes.at(0) > 10.0);
    QCOMPARE(magnitudes.at(1), magnitudes.at(0));
    QVERIFY(magnitudes.at(2) < 1e-9 * magnitudes.at(0));

    LPComplexODF complex;
    complex.set_order(2);
    const QVector<double> changes = frameValues(complex, {s, s, s});
    QVERIFY(std::fabs(changes.at(0) - magnitudes.at(0)) < 1e-9 * magnitudes.at(0));
    QCOMPARE(changes.at(1), 0.0);
    QCOMPARE(changes.at(2), 0.0);
}

void TestOnsetDetection::spectralFunctions()
{
    const std::vector<double> s = tone({{440.0, 0.5}}, 512);
    const std::vector<double> louder = tone({{440.0, 1.0}}, 512);
    EnergyODF energy;
    const QVector<double> energies = frameValues(energy, {s, s, louder});
    QVERIFY(energies.at(0) > 0.0);
    QCOMPARE(energies.at(1), 0.0);
    QVERIFY(std::fabs(energies.at(2) - 3.0 * energies.at(0)) < 1e-9 * energies.at(0));

    SpectralDifferenceODF difference;
    const QVector<double> differences = frameValues(difference, {s, s, louder});
    QCOMPARE(differences.at(1), 0.0);
    QVERIFY(std::fabs(differences.at(2) - differences.at(0)) < 1e-9 * differences.at(0));

    // A steady sine continues its phase: from the third frame on, the complex
    // prediction holds when the hop is a whole number of periods.
    ComplexODF complex;
    const int period = 100; // 441 Hz
    const QVector<double> values = frameValues(
        complex, {tone({{441.0, 0.5}}, 512, 0), tone({{441.0, 0.5}}, 512, period), tone({{441.0, 0.5}}, 512, 2 * period)});
    QVERIFY(values.at(0) > 10.0);
    QVERIFY2(values.at(2) < 1e-6 * values.at(0), qPrintable(QString::number(values.at(2))));
}

void TestOnsetDetection::batchProcessThrowsBeforeWritingPastItsOutput()
{
    EnergyODF odf; // frames of 512 every 256 samples
    std::vector<double> signal = tone({{440.0, 0.5}}, 2048);
    const int frames = (2048 - 512) / 256 + 1;
    std::vector<double> odfValues(static_cast<size_t>(frames), -7.0);
    try {
        odf.process(2048, signal.data(), frames - 1, odfValues.data());
        QFAIL("no exception");
    } catch (const modal::Exception& e) {
        QVERIFY(QString::fromStdString(e.what()).contains(QString::number(frames)));
    }
    QCOMPARE(QVector<double>(odfValues.begin(), odfValues.end()), QVector<double>(frames, -7.0));

    odf.process(2048, signal.data(), frames, odfValues.data());
    QCOMPARE(*std::max_element(odfValues.begin(), odfValues.end()), 1.0);
    QCOMPARE(QString::fromLatin1(modal::Exception("exactly this").what()), QStringLiteral("exactly this"));
}

void TestOnsetDetection::strategyFindsTheOnsetAndRestartsFromZero()
{
    OnsetRig rig;
    // Silence, then a tone from sample 20000.
    std::vector<double> signal(20000, 0.0);
    const std::vector<double> note = tone({{523.25, 0.5}, {1046.5, 0.2}}, 24000);
    signal.insert(signal.end(), note.begin(), note.end());
    QVector<QVector<double>> onsetsPerRun;
    for (int run = 0; run < 2; ++run) {
        rig.listener.clear();
        rig.detector.start();
        processInChunks(rig.detector, signal);
        QVector<double> offsets;
        for (const PitchDetector::OnsetInfo& onset : rig.listener.onsets())
            offsets << onset.offset;
        onsetsPerRun << offsets;
    }
    QCOMPARE(onsetsPerRun.at(0).size(), 1);
    QVERIFY2(std::fabs(onsetsPerRun.at(0).first() - 20000 / kRate) < 0.05,
             qPrintable(QString::number(onsetsPerRun.at(0).first())));
    QCOMPARE(onsetsPerRun.at(1), onsetsPerRun.at(0));
}

void TestOnsetDetection::onsetsAreDatedAtTheirAttack_data()
{
    QTest::addColumn<bool>("clapped");
    QTest::addColumn<double>("systematicMs"); // the mean error allowed either way
    QTest::addColumn<double>("spreadMs");     // the standard deviation allowed

    // Claps: white noise at full strength from the first sample, decaying with
    // a 15 ms time constant; dated at the start of a hop they came 12 ms early.
    // Tones: a sung note, 5 ms of fade in; their attack makes the frames
    // differ earlier than a clap's, so they come a few ms late, within a hop.
    QTest::newRow("claps") << true << 2.0 << 3.0;
    QTest::newRow("tones") << false << 8.0 << 3.0;
}

void TestOnsetDetection::onsetsAreDatedAtTheirAttack()
{
    QFETCH(bool, clapped);
    QFETCH(double, systematicMs);
    QFETCH(double, spreadMs);

    // Twenty events 0.3 s apart, each starting 37 samples later within its hop
    // than the one before, so that the attacks fall all over the hops.
    const int events = 20;
    std::vector<long> starts;
    std::vector<double> signal(static_cast<size_t>((events * 0.3 + 1.0) * kRate), 0.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int e = 0; e < events; ++e) {
        const long first = std::lround((0.2 + e * 0.3) * kRate) + 37 * e;
        starts.push_back(first);
        const long count = std::lround((clapped ? 0.08 : 0.2) * kRate);
        const double fade = 0.005 * kRate;
        for (long i = 0; i < count; ++i) {
            double value = 0.0;
            if (clapped) {
                value = 0.7 * std::exp(-double(i) / (0.015 * kRate)) * noise(random);
            } else {
                const double gain = i < fade ? 0.5 - 0.5 * std::cos(M_PI * double(i) / fade) : 1.0;
                value = 0.5 * gain * std::sin(2.0 * M_PI * (261.63 + 20.0 * e) * double(i) / kRate);
            }
            signal[static_cast<size_t>(first + i)] += value;
        }
    }

    OnsetRig rig;
    rig.detector.start();
    processInChunks(rig.detector, signal);

    // Each attack is dated by its first onset, as a clap is (later onsets of
    // the same sound count as the same clap).
    std::vector<double> errors;
    for (long start : starts) {
        double first = 1e9;
        for (const PitchDetector::OnsetInfo& onset : rig.listener.onsets()) {
            const double error = (onset.offset - start / kRate) * 1000.0;
            if (std::fabs(error) < 40.0) {
                first = error;
                break;
            }
        }
        QVERIFY2(first < 1e9, qPrintable(QString("no onset near the attack at %1").arg(start)));
        errors.push_back(first);
    }
    double sum = 0.0;
    for (double error : errors)
        sum += error;
    const double systematic = sum / events;
    double squares = 0.0;
    for (double error : errors)
        squares += (error - systematic) * (error - systematic);
    const double spread = std::sqrt(squares / (events - 1));
    QVERIFY2(spread < spreadMs, qPrintable(QString("spread %1 ms").arg(spread)));
    QVERIFY2(std::fabs(systematic) < systematicMs, qPrintable(QString("systematic %1 ms").arg(systematic)));
}

QTEST_GUILESS_MAIN(TestOnsetDetection)
#include "tst_onsetdetection.moc"
