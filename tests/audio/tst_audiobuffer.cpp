/*
 * Checks AudioBuffer, which holds interleaved 16-bit stereo samples at 44100 Hz. It covers
 * addSamples padding or cutting to a duration and scaling by a gain, appending, shrink cutting by
 * a start and a length in seconds, and the default format and duration. Each data-driven case
 * builds its expected samples from the input, so a value that is wrong shows its index.
 */
#include "audiobuffer.h"

#include <QtTest>

#include <vector>

class TestAudioBuffer : public QObject
{
    Q_OBJECT

private slots:
    void addSamples_data();
    void addSamples();
    void addSamplesAppends();
    void shrink_data();
    void shrink();
    void duration();
};

void TestAudioBuffer::addSamples_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("gain");
    QTest::addColumn<qint64>("expectedCount");

    // A duration up to 1 ms means "as many as given".
    QTest::newRow("duration 0") << 1000 << 0.0 << 1.0 << qint64(1000);
    QTest::newRow("duration 0.5 ms") << 1000 << 0.0005 << 1.0 << qint64(1000);
    // 0.1 s of 2-channel 44100 Hz audio is 8820 samples: padded or cut.
    QTest::newRow("0.1 s pads") << 1000 << 0.1 << 1.0 << qint64(8820);
    // 10000 samples are cut to 8820.
    QTest::newRow("0.1 s cuts") << 10000 << 0.1 << 1.0 << qint64(8820);
    // 0.5 s is 44100 samples; the 4410 samples given are scaled by 0.3 and the rest is zeros.
    QTest::newRow("0.5 s at gain 0.3") << 4410 << 0.5 << 0.3 << qint64(44100);
    // 10000 × 4 = 40000 is held at 32767, and -10001 × 4 = -40004 at -32768.
    QTest::newRow("gain above 1 is held in 16 bits") << 1000 << 0.0 << 4.0 << qint64(1000);
    QTest::newRow("nothing") << 0 << 0.0 << 1.0 << qint64(0);
}

void TestAudioBuffer::addSamples()
{
    QFETCH(int, count);
    QFETCH(double, duration);
    QFETCH(double, gain);
    QFETCH(qint64, expectedCount);

    // Signs alternate and sizes grow, so sample 0 is 10000 and sample 1 is -10001.
    std::vector<short> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        data[size_t(i)] = static_cast<short>((i % 2 ? -1 : 1) * (10000 + i));

    AudioBuffer buffer;
    QCOMPARE(buffer.addSamples(data.data(), count, duration, gain), 0);
    QCOMPARE(buffer.getSampleCount(), expectedCount);

    const std::vector<short>& samples = buffer.getSamples();
    for (qint64 i = 0; i < expectedCount; ++i) {
        short expected = 0;
        // Samples given are truncated toward zero after the gain, so -10001 × 0.3 = -3000.3 gives
        // -3000; samples past count are padding and must be 0.
        if (i < count) {
            const double v = std::trunc(data[size_t(i)] * gain);
            expected = static_cast<short>(qBound(-32768.0, v, 32767.0));
        }
        QCOMPARE(samples[size_t(i)], expected);
    }
}

void TestAudioBuffer::addSamplesAppends()
{
    AudioBuffer buffer;
    const short a[] = {1, 2};
    const short b[] = {3, 4, 5, 6};
    buffer.addSamples(a, 2, 0.0, 1.0);
    buffer.addSamples(b, 4, 0.0, 1.0);
    QCOMPARE(buffer.getSamples(), (std::vector<short>{1, 2, 3, 4, 5, 6}));
    // A null pointer adds nothing, whatever the count, and still returns 0.
    QCOMPARE(buffer.addSamples(nullptr, 5, 0.0, 1.0), 0);
    QCOMPARE(buffer.getSampleCount(), qint64(6));
}

void TestAudioBuffer::shrink_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("length");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("count");

    // A 3-second buffer: 264,600 samples.
    QTest::newRow("0.5 s on, 1 s long") << 0.5 << 1.0 << qint64(44100) << qint64(88200);
    // first is unused when count is 0, because the front and back checks are skipped.
    QTest::newRow("start past the end") << 4.0 << 0.0 << qint64(0) << qint64(0);
    QTest::newRow("start exactly at the end") << 3.0 << 0.0 << qint64(0) << qint64(0);
    // From 1 s (sample 88200) to the end: 264600 - 88200 = 176400 samples.
    QTest::newRow("length 0 keeps the rest") << 1.0 << 0.0 << qint64(88200) << qint64(176400);
    // Only 1 s is left after 2 s, so the 5 s length gives 88200 samples.
    QTest::newRow("length past the end") << 2.0 << 5.0 << qint64(176400) << qint64(88200);
    QTest::newRow("nothing trimmed") << 0.0 << 0.0 << qint64(0) << qint64(264600);
}

void TestAudioBuffer::shrink()
{
    QFETCH(double, start);
    QFETCH(double, length);
    QFETCH(qint64, first);
    QFETCH(qint64, count);

    AudioBuffer buffer;
    std::vector<short>& samples = buffer.getSamples();
    // Sample i holds i % 30000, so the front and back values show which samples the shrink kept.
    for (int i = 0; i < 3 * 44100 * 2; ++i)
        samples.push_back(static_cast<short>(i % 30000));

    buffer.shrink(start, length);
    QCOMPARE(buffer.getSampleCount(), count);
    if (count > 0) {
        QCOMPARE(buffer.getSamples().front(), static_cast<short>(first % 30000));
        QCOMPARE(buffer.getSamples().back(), static_cast<short>((first + count - 1) % 30000));
    }
}

void TestAudioBuffer::duration()
{
    AudioBuffer buffer;
    QCOMPARE(buffer.getChannelCount(), 2);
    QCOMPARE(buffer.getSampleFormat(), 0);
    QCOMPARE(buffer.getSampleRate(), 44100);
    QCOMPARE(buffer.getDuration(), 0.0);
    // 44100 samples are 22050 stereo frames, which is 0.5 s at 44100 Hz.
    buffer.getSamples().assign(44100, 0);
    QCOMPARE(buffer.getDuration(), 0.5);
}

QTEST_GUILESS_MAIN(TestAudioBuffer)
#include "tst_audiobuffer.moc"
