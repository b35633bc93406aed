// The sound player on a private JACK dummy server (skipped when jackd is not
// installed). Its Ogg fixtures are made with sox when the test starts.

#include "audio.h"
#include "audiobuffer.h"
#include "audioplayer.h"
#include "audiotestsupport.h"
#include "jackdummyserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace AudioTest;

namespace {

// Runs sox synchronously for up to a minute. On a timeout, a crash or a nonzero exit it warns with
// sox's stderr and returns false.
bool sox(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("sox"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("sox %s: %s", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Root mean square of the samples. Squaring as double keeps large shorts from overflowing, and an
// empty vector gives 0 instead of dividing by zero.
double rms(const std::vector<short>& samples)
{
    double sum = 0;
    for (short s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

// Hands back the buffer only when the sequencer holds exactly one output region; otherwise it
// returns null, so the caller's QVERIFY fails.
const AudioBuffer* preparedBuffer(AudioPlayer* player)
{
    const auto& regions = player->sequencer().outputRegions();
    return regions.size() == 1 ? regions.front()->buffer() : nullptr;
}

} // namespace

class TestAudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void missingFileFailsAndKeepsWhatIsPrepared();
    void secondPlayFileWithoutPrepareKeepsTheFirstSound();
    void partOfAFilePlaysFromItsStart();
    void stopWhileIdleEmitsNothing();
    void stopEndsPlayingOnce();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    JackDummyServer m_server;
    std::unique_ptr<AssertRecorder> m_asserts;
    std::unique_ptr<LogCapture> m_log;
};

void TestAudioPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(), "sox makes the Ogg fixtures");
    // Arguments that make sox generate audio from no input file at 44100 Hz in two channels.
    const QStringList stereo = {"-n", "-r", "44100", "-c", "2"};
    // Silent but for its second second, so a part read from the wrong place shows.
    QVERIFY(sox(stereo + QStringList{path("middle.ogg"), "synth", "1", "sine", "440", "pad", "1", "1"}));
    QVERIFY(sox(stereo + QStringList{path("short.ogg"), "synth", "0.3", "sine", "660"}));
    QVERIFY(sox(stereo + QStringList{path("long.ogg"), "synth", "3", "sine", "330"}));

    QString reason;
    // Without a running JACK dummy server the whole test case is skipped as a missing device.
    if (!m_server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));
    Debugging::initialize();
    m_log = std::make_unique<LogCapture>(QsLogging::TraceLevel);
    m_asserts = std::make_unique<AssertRecorder>();
    // Runs after the server has started, so the audio setup can find it.
    QVERIFY(Audio::initialize());
}

void TestAudioPlayer::init()
{
    AudioPlayer* player = AudioPlayer::getInstance();
    // Stops anything the previous test left playing. QTRY_VERIFY retries until isPlaying turns
    // false, then the log is cleared.
    player->stop();
    QTRY_VERIFY(!player->isPlaying());
    m_log->take();
}

void TestAudioPlayer::cleanupTestCase()
{
    // Reads mp_instance directly, so cleanup does not create a player when none was made. The
    // sequencer is reset before the server stops.
    if (AudioPlayer::mp_instance)
        AudioPlayer::mp_instance->sequencer().reset();
    m_server.stop();
    // Any assertion recorded at any point in the run fails the test here.
    if (m_asserts)
        QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestAudioPlayer::missingFileFailsAndKeepsWhatIsPrepared()
{
    AudioPlayer* player = AudioPlayer::getInstance();
    // prepare returns 0 on success; for a missing file the test expects 4.
    QCOMPARE(player->prepare(path("short.ogg"), 0, 0), 0);
    const double before = player->sequencer().duration();
    QVERIFY(before > 0.29);

    const QString missing = path("nothing-here.ogg");
    QCOMPARE(player->prepare(missing, 0, 0), 4);
    QVERIFY2(m_log->take().contains(QStringLiteral("failed to play %1 (afStatus=1)").arg(missing)),
             "the failure is logged with the reader's status");
    // The failed prepare must leave the earlier short sound in place, so the duration is
    // unchanged.
    QCOMPARE(player->sequencer().duration(), before);
}

void TestAudioPlayer::secondPlayFileWithoutPrepareKeepsTheFirstSound()
{
    AudioPlayer* player = AudioPlayer::getInstance();
    QSignalSpy finished(player, &AudioPlayer::playFinished);
    QCOMPARE(player->prepare(path("short.ogg"), 0, 0), 0);
    QCOMPARE(player->playFile(path("short.ogg"), 0, 0), 0);
    QVERIFY(finished.wait(10000));

    // Nothing reads the long file: the short sound, still prepared, plays again.
    QCOMPARE(player->playFile(path("long.ogg"), 0, 0), 0);
    QVERIFY(player->sequencer().duration() < 1.0);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 2);
}

void TestAudioPlayer::partOfAFilePlaysFromItsStart()
{
    AudioPlayer* player = AudioPlayer::getInstance();
    QCOMPARE(player->prepare(path("middle.ogg"), 1.0, 0.5), 0);
    const AudioBuffer* buffer = preparedBuffer(player);
    QVERIFY(buffer);
    // Half a second at 44100 Hz is 22050 frames, times two channels gives 44100 samples.
    QCOMPARE(buffer->getSamples().size(), std::size_t(2 * 22050));
    // A part read from either silent second would have an RMS near zero.
    QVERIFY2(rms(buffer->getSamples()) > 1000, "the part lies in the sounding second");

    QSignalSpy finished(player, &AudioPlayer::playFinished);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(player->playFile(path("middle.ogg"), 1.0, 0.5), 0);
    QVERIFY(finished.wait(10000));
    // 450 ms leaves 50 ms of slack under the half second.
    QVERIFY2(clock.elapsed() >= 450, "the half second is played out");
    // Waits further so that a duplicate playFinished would be counted.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
}

void TestAudioPlayer::stopWhileIdleEmitsNothing()
{
    AudioPlayer* player = AudioPlayer::getInstance();
    QSignalSpy finished(player, &AudioPlayer::playFinished);
    player->stop();
    QCoreApplication::processEvents();
    // Delivers any queued signal before counting, so a queued emission would still show.
    QCOMPARE(finished.count(), 0);
}

void TestAudioPlayer::stopEndsPlayingOnce()
{
    AudioPlayer* player = AudioPlayer::getInstance();
    QCOMPARE(player->prepare(path("long.ogg"), 0, 0), 0);
    QSignalSpy finished(player, &AudioPlayer::playFinished);
    QCOMPARE(player->playFile(path("long.ogg"), 0, 0), 0);
    QVERIFY(player->isPlaying());
    player->stop();
    // The count is checked right after stop with no wait, so stop must emit playFinished before it
    // returns.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!player->isPlaying());
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
}

QTEST_MAIN(TestAudioPlayer)
#include "tst_audioplayer.moc"
