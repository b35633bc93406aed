// The clock the callbacks publish for taps: positions between publications,
// the cap at one buffer, and readers that never see half a publication.
// test-labels: tsan

#include "audiotimelineclock.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const AudioTimeLineClock::Nanoseconds kMs = 1000000;

} // namespace

class TestAudioTimeLineClock : public QObject
{
    Q_OBJECT

private slots:
    void positionFollowsTheLastPublication_data();
    void positionFollowsTheLastPublication();
    void nothingPublishedGivesNoPosition();
    void readersNeverSeeHalfAPublication();
};

void TestAudioTimeLineClock::positionFollowsTheLastPublication_data()
{
    QTest::addColumn<double>("elapsedMs");
    QTest::addColumn<double>("expected");
    // Published: heard position 3.0 s at t = 100 ms, buffers of 10 ms.
    QTest::newRow("at the call") << 0.0 << 3.0;
    QTest::newRow("within the buffer") << 4.0 << 3.004;
    QTest::newRow("a late callback stalls the sound") << 250.0 << 3.01;
    QTest::newRow("asked for a moment before the call") << -2.0 << 2.998;
}

void TestAudioTimeLineClock::positionFollowsTheLastPublication()
{
    QFETCH(double, elapsedMs);
    QFETCH(double, expected);

    AudioTimeLineClock clock;
    clock.publish(100 * kMs, 3.0, 0.01);
    double position = -1.0;
    QVERIFY(clock.positionAt(100 * kMs + AudioTimeLineClock::Nanoseconds(elapsedMs * kMs), &position));
    QVERIFY2(std::fabs(position - expected) < 1e-9, qPrintable(QString::number(position, 'f', 9)));
}

void TestAudioTimeLineClock::nothingPublishedGivesNoPosition()
{
    AudioTimeLineClock clock;
    double position = -1.0;
    QVERIFY(!clock.currentPosition(&position));

    clock.publish(AudioTimeLineClock::now(), 1.0, 0.01);
    QVERIFY(clock.currentPosition(&position));
    QVERIFY(position >= 1.0 && position <= 1.01);

    // A time line that has not begun again has no position.
    clock.clear();
    QVERIFY(!clock.currentPosition(&position));
}

void TestAudioTimeLineClock::readersNeverSeeHalfAPublication()
{
    // The writer publishes (k ms, k s, span k / 1000 s): a reader that mixed
    // two publications would find position and span disagreeing with the
    // call time. Far in the future, the cap applies: position = k + span.
    AudioTimeLineClock clock;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread writer([&] {
        for (AudioTimeLineClock::Nanoseconds k = 1; k <= 100000 || reads.load() < 10000; ++k)
            clock.publish(k * kMs, double(k), double(k) / 1000.0);
        done.store(true);
    });

    const AudioTimeLineClock::Nanoseconds farAhead = AudioTimeLineClock::Nanoseconds(1) << 60;
    int torn = 0;
    while (!done.load()) {
        double position = 0.0;
        if (!clock.positionAt(farAhead, &position))
            continue;
        ++reads;
        // position = k + k / 1000 for some whole k.
        const double k = std::round(position / 1.001);
        if (std::fabs(position - (k + k / 1000.0)) > 1e-6)
            ++torn;
    }
    writer.join();
    QCOMPARE(torn, 0);
}

QTEST_GUILESS_MAIN(TestAudioTimeLineClock)
#include "tst_audiotimelineclock.moc"
