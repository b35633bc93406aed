/*
 * Tests audio regions without a sound server. Output regions copy buffer samples into an
 * interleaved output, mono or stereo, and rewind on reset. An input region counts down a year of
 * samples in 64 bits. frameAt turns seconds into frame numbers at 44100 Hz, and a marker region
 * posts an event that MarkerRecorder receives only once posted events are sent.
 */
#include "audio.h"
#include "audiobuffer.h"
#include "audioregion.h"
#include "audiosequencermarkerevent.h"
#include "audiotestsupport.h"

#include <QtTest>

using namespace AudioTest;

class TestAudioRegion : public QObject
{
    Q_OBJECT

private slots:
    void writeNextFrame_data();
    void writeNextFrame();
    void writingPastTheEndAsserts();
    void yearLongInputRegion();
    void frameAt_data();
    void frameAt();
    void markerEventsReachNewMarker();
};

// Stereo to mono keeps every second sample (the left one). Stereo to stereo with an odd count
// repeats the last sample to finish the frame: 5 samples in, 6 out. A mono source writes one
// sample per frame either way.
void TestAudioRegion::writeNextFrame_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<std::vector<short>>("samples");
    QTest::addColumn<std::vector<short>>("expected");

    const std::vector<short> stereo{1, -1, 2, -2, 3};
    QTest::newRow("mono from stereo sounds the left channel")
        << 2 << true << stereo << std::vector<short>{1, 2, 3};
    QTest::newRow("stereo from stereo repeats the last sample")
        << 2 << false << stereo << std::vector<short>{1, -1, 2, -2, 3, 3};
    QTest::newRow("mono from mono") << 1 << true << std::vector<short>{4, 5} << std::vector<short>{4, 5};
    QTest::newRow("stereo from mono writes one") << 1 << false << std::vector<short>{4, 5}
                                                 << std::vector<short>{4, 5};
}

void TestAudioRegion::writeNextFrame()
{
    QFETCH(int, channels);
    QFETCH(bool, mono);
    QFETCH(std::vector<short>, samples);
    QFETCH(std::vector<short>, expected);

    auto* buffer = new AudioBuffer(channels);
    buffer->getSamples() = samples;
    AudioOutputRegion region(buffer, 0.0, 0, true);
    QCOMPARE(region.totalSamples(), qint64(samples.size()));

    // The output starts filled with 99s. writeNextFrame returns the position after what it wrote,
    // and the output is cut there before comparing.
    std::vector<short> out(16, 99);
    short* at = out.data();
    while (region.remainingSamples() > 0)
        at = region.writeNextFrame(at, mono);
    out.resize(size_t(at - out.data()));
    QCOMPARE(out, expected);

    // reset rewinds the region, so all samples remain again.
    region.reset();
    QCOMPARE(region.remainingSamples(), qint64(samples.size()));
}

void TestAudioRegion::writingPastTheEndAsserts()
{
    AssertRecorder asserts;
    auto* buffer = new AudioBuffer;
    buffer->getSamples() = {1, 1};
    AudioOutputRegion region(buffer, 0.0, 0, true);
    short out[2] = {5, 5};
    // The second write runs past the two samples: an assertion is recorded and 0 is written.
    region.writeNextFrame(out, true);
    region.writeNextFrame(out, true);
    QCOMPARE(asserts.expressionsWithMessages(),
             QStringList{QStringLiteral("m_currentIndex < mp_audioBuffer->getSampleCount()|overruning sample buffer")});
    QCOMPARE(out[0], short(0));
}

void TestAudioRegion::yearLongInputRegion()
{
    // The length the calibration listeners use: far beyond 32 bits of samples.
    const double year = 31536000.0;
    AudioInputRegion region(nullptr, year, 44100, 0.0, 0);
    // 31536000 s * 44100 Hz = 1,390,737,600,000 samples, far above 2^32 (about 4.29e9).
    QCOMPARE(region.totalSamples(), qint64(1390737600000));
    QCOMPARE(region.duration(), year);
    for (int i = 0; i < 3; ++i)
        region.deliver(0.0, 0);
    QCOMPARE(region.remainingSamples(), qint64(1390737600000 - 3));
    region.reset();
    QCOMPARE(region.remainingSamples(), region.totalSamples());
}

void TestAudioRegion::frameAt_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("frame");

    // 99.5/44100 gives frame 99, so frameAt does not round to the nearest frame. 0.1 + 0.2 must
    // land on the same frame as 0.3. A day is 3,810,240,000 frames, past the 32-bit signed range.
    // A negative time gives a negative frame.
    QTest::newRow("0") << 0.0 << qint64(0);
    QTest::newRow("0.3 s") << 0.3 << qint64(13230);
    QTest::newRow("0.1 + 0.2 s") << 0.1 + 0.2 << qint64(13230);
    QTest::newRow("just below a frame") << 99.5 / 44100 << qint64(99);
    QTest::newRow("a day") << 86400.0 << qint64(3810240000);
    QTest::newRow("negative") << -1.0 / 44100 << qint64(-1);
}

void TestAudioRegion::frameAt()
{
    QFETCH(double, seconds);
    QFETCH(qint64, frame);
    QCOMPARE(AudioRegion::frameAt(seconds, 44100), frame);
}

void TestAudioRegion::markerEventsReachNewMarker()
{
    // The custom event type is at least QEvent::User, and a second call returns the same value.
    const QEvent::Type type = AudioSequencerMarkerEvent::customType();
    QVERIFY(type >= QEvent::User);
    QCOMPARE(AudioSequencerMarkerEvent::customType(), type);

    MarkerRecorder receiver;
    AudioMarkerRegion region(&receiver, 9, 1.25);
    region.notify();
    QVERIFY(receiver.markers.empty()); // posted, not sent
    QCoreApplication::sendPostedEvents();
    QCOMPARE(receiver.markers.size(), size_t(1));
    QCOMPARE(receiver.markers[0].id, 9);
    QCOMPARE(receiver.markers[0].position, 1.25);

    // Other events still reach QObject.
    QEvent other(QEvent::KeyPress);
    // For an unrelated event, event returns false and records no marker.
    QVERIFY(!receiver.event(&other));
    QCOMPARE(receiver.markers.size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestAudioRegion)
#include "tst_audioregion.moc"
