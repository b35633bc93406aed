// The media and score proxies around the interaction lock, on a private JACK
// dummy server (skipped when jackd is not installed). The sound files are
// made with sox when the test starts.

#include "assertrecorder.h"
#include "audio.h"
#include "audioplayer.h"
#include "jackdummyserver.h"
#include "logrecorder.h"
#include "mediaproxy.h"
#include "midisynth.h"
#include "qguidopainter.h"
#include "qmlglobals.h"
#include "score.h"
#include "scoreproxy.h"
#include "testskip.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs sox to completion on the calling thread. It returns false and logs sox's stderr if sox does
// not finish within 60 s, does not exit normally, or exits non-zero.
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

// Reads ARVOLIN_BUILD_DIR from the environment. If it is unset, the result is empty and the
// resource paths built from it start at "/Resources".
QString buildDir()
{
    return QString::fromLocal8Bit(qgetenv("ARVOLIN_BUILD_DIR"));
}

// Guido melody shared by the score tests that stop or destroy playback while it is still running.
// The test that waits for a score to end uses its own shorter piece.
const char* const kMelody = "[ \\meter<\"4/4\"> \\tempo<\"120\"> c1/4 d e f ]";

} // namespace

class TestProxies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void missingFileLeavesTheProxyIdle();
    void lockIsHeldWhileAFilePlays();
    void secondProxyEndsTheFirst();
    void proxyDestroyedWhilePlayingReleasesTheLock();
    void proxyPlaysTwiceInARow();

    void scorePlayedTwiceTakesOneLock();
    void scoreStopWhileIdleChangesNothing();
    void scoreEndsByItselfAndReleasesTheLock();
    void scoreDestroyedWhilePlayingReleasesTheLock();

    // Last: the device is replaced by one without outputs.
    void streamThatCannotStartEndsTheProxyAtOnce();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // m_dir holds the sound files made by sox. m_temp becomes TMPDIR, so temporary files made by
    // the code under test land in a directory that is removed with the test object.
    QTemporaryDir m_dir;
    QTemporaryDir m_temp;
    // Started in initTestCase; stopped in cleanupTestCase and also by the last test, which swaps
    // in its own server.
    JackDummyServer m_server;
    // Stays null when initTestCase stops before creating it, and cleanup checks for that.
    // Otherwise cleanup requires each test to leave it with no recorded assertions.
    std::unique_ptr<TestSupport::AssertRecorder> m_asserts;
};

void TestProxies::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_temp.isValid());
    // Set before any audio or score code starts, so their temporary files go into m_temp.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(), "sox makes the sound files");
    // "-n" gives sox a null input and "synth" generates the tone. half.ogg is a 0.5 s, 440 Hz
    // stereo sine; long.ogg is a 4 s, 330 Hz one. Every 10 s wait below covers either file.
    const QStringList stereo = {"-n", "-r", "44100", "-c", "2"};
    QVERIFY(sox(stereo + QStringList{path("half.ogg"), "synth", "0.5", "sine", "440"}));
    QVERIFY(sox(stereo + QStringList{path("long.ogg"), "synth", "4", "sine", "330"}));

    QString reason;
    if (!m_server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));
    Debugging::setLoggingLevel(QsLogging::DebugLevel);
    TestSupport::LogRecorder::instance();
    m_asserts = std::make_unique<TestSupport::AssertRecorder>();
    // Audio is initialized after the dummy server is up. The last test calls it again after
    // replacing the server, so initialization reads whichever server is running at the time.
    QVERIFY(Audio::initialize());
    QGuidoPainter::startGuidoEngine();
    Score::initialize(buildDir() + "/Resources/score", false);
    QCOMPARE(MidiSynth::instance()->initialize(buildDir() + "/Resources/TimGM6mb.sf2"), 0);
}

void TestProxies::init()
{
    // Every test must start with the interaction lock fully released.
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
    TestSupport::LogRecorder::instance().clear();
}

void TestProxies::cleanup()
{
    // Stops any playback a test left behind before checking that the lock is back at depth 0.
    AudioPlayer::getInstance()->stop();
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
    if (m_asserts)
        QCOMPARE(m_asserts->take(), QStringList());
}

void TestProxies::cleanupTestCase()
{
    // Reads the static pointer instead of calling getInstance(). The sequencer is reset only if a
    // player exists, and before the server it plays through is stopped.
    if (AudioPlayer::mp_instance)
        AudioPlayer::mp_instance->sequencer().reset();
    m_server.stop();
}

void TestProxies::missingFileLeavesTheProxyIdle()
{
    MediaProxy proxy;
    QSignalSpy playing(&proxy, &MediaProxy::playingChanged);
    QSignalSpy lock(QmlGlobals::getInstance(), &QmlGlobals::interactionEnabledUpdated);
    // Called by name, the way QML calls it. The missing file still yields two playingChanged and
    // two lock signals within the call, so the lock is taken and given back before playFile
    // returns.
    QVERIFY(QMetaObject::invokeMethod(&proxy, "playFile", Q_ARG(QString, path("missing.ogg"))));
    QCOMPARE(playing.count(), 2);
    QVERIFY(!proxy.playing());
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
    QCOMPARE(lock.count(), 2);
}

void TestProxies::lockIsHeldWhileAFilePlays()
{
    MediaProxy proxy;
    QSignalSpy playing(&proxy, &MediaProxy::playingChanged);
    // playFile starts playback synchronously. playing() and the held lock are checked at once,
    // then the spy waits for the single end signal.
    proxy.playFile(path("half.ogg"));
    QVERIFY(proxy.playing());
    QVERIFY(!QmlGlobals::getInstance()->interactionEnabled());
    QVERIFY(playing.wait(10000));
    QVERIFY(!proxy.playing());
    QCOMPARE(playing.count(), 2);
    QVERIFY(QmlGlobals::getInstance()->interactionEnabled());
}

void TestProxies::secondProxyEndsTheFirst()
{
    MediaProxy first;
    MediaProxy second;
    first.playFile(path("long.ogg"));
    QVERIFY(first.playing());

    bool firstEndedBeforeSecondStarted = false;
    // Runs when the second proxy reports playing. It records whether, at that moment, the first
    // proxy had already stopped. Depth 1 afterwards shows the lock was handed over, not taken
    // twice.
    connect(&second, &MediaProxy::playingChanged, this,
            [&]() { firstEndedBeforeSecondStarted = second.playing() && !first.playing(); });
    second.playFile(path("half.ogg"));
    QVERIFY(firstEndedBeforeSecondStarted);
    QCOMPARE(QmlGlobals::getInstance()->depth(), 1);

    // Created after the second proxy started, so the one signal it waits for is the end.
    QSignalSpy secondEnd(&second, &MediaProxy::playingChanged);
    QVERIFY(secondEnd.wait(10000));
    QVERIFY(!second.playing());
    QVERIFY(!first.playing());
}

void TestProxies::proxyDestroyedWhilePlayingReleasesTheLock()
{
    auto* proxy = new MediaProxy;
    proxy->playFile(path("long.ogg"));
    QVERIFY(proxy->playing());
    // Deleting a proxy mid-playback must release its lock and stop the shared player.
    delete proxy;
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
    QVERIFY(!AudioPlayer::getInstance()->isPlaying());

    // The player stays usable, and nobody hears of the old proxy's end.
    MediaProxy next;
    next.playFile(path("half.ogg"));
    QVERIFY(next.playing());
    // The spy watches only the new proxy, so any late signal from the deleted one cannot satisfy
    // this wait.
    QSignalSpy end(&next, &MediaProxy::playingChanged);
    QVERIFY(end.wait(10000));
}

void TestProxies::proxyPlaysTwiceInARow()
{
    MediaProxy proxy;
    QSignalSpy playing(&proxy, &MediaProxy::playingChanged);
    proxy.playFile(path("long.ogg"));
    proxy.playFile(path("half.ogg"));
    // The first playback ended (false) before the second began (true).
    QCOMPARE(playing.count(), 3);
    QCOMPARE(QmlGlobals::getInstance()->depth(), 1);
    // The fourth signal is half.ogg ending. The following 200 ms wait checks that the replaced
    // long.ogg playback sends nothing more.
    QVERIFY(playing.wait(10000));
    QCOMPARE(playing.count(), 4);
    QTest::qWait(200);
    QCOMPARE(playing.count(), 4);
}

void TestProxies::scorePlayedTwiceTakesOneLock()
{
    ScoreProxy score;
    QVERIFY(score.setGMNCode(kMelody));
    QVERIFY(score.play());
    // A second play() while playing returns false and leaves the depth at 1 rather than 2.
    QVERIFY(!score.play());
    QCOMPARE(QmlGlobals::getInstance()->depth(), 1);
    score.stop();
    QVERIFY(!score.playing());
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
}

void TestProxies::scoreStopWhileIdleChangesNothing()
{
    ScoreProxy score;
    QVERIFY(score.setGMNCode(kMelody));
    // The spies are set up and the log cleared just before stop(), so only what stop() itself does
    // is counted. An idle stop must emit nothing and log no "qz-sproxy" line.
    QSignalSpy lock(QmlGlobals::getInstance(), &QmlGlobals::interactionEnabledUpdated);
    QSignalSpy playing(&score, &Score::playingChanged);
    TestSupport::LogRecorder::instance().clear();
    score.stop();
    QCOMPARE(lock.count(), 0);
    QCOMPARE(playing.count(), 0);
    QCOMPARE(TestSupport::LogRecorder::instance().linesContaining("qz-sproxy"), QStringList());
}

void TestProxies::scoreEndsByItselfAndReleasesTheLock()
{
    ScoreProxy score;
    // Two eighth notes at tempo 240: short enough to finish well inside the 10 s polling limit of
    // QTRY_VERIFY_WITH_TIMEOUT.
    QVERIFY(score.setGMNCode("[ \\tempo<\"240\"> c1/8 d ]"));
    QVERIFY(score.play());
    QVERIFY(!QmlGlobals::getInstance()->interactionEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!score.playing(), 10000);
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
}

void TestProxies::scoreDestroyedWhilePlayingReleasesTheLock()
{
    auto* score = new ScoreProxy;
    QVERIFY(score->setGMNCode(kMelody));
    QVERIFY(score->play());
    QCOMPARE(QmlGlobals::getInstance()->depth(), 1);
    // Destroying a playing score proxy must drop the depth from 1 to 0.
    delete score;
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
}

void TestProxies::streamThatCannotStartEndsTheProxyAtOnce()
{
    // Runs last because it stops the shared server. The replacement is started with a third
    // argument of 0, and the check that follows requires Audio to find no output device after
    // reinitializing.
    m_server.stop();
    JackDummyServer inputsOnly;
    QString reason;
    if (!inputsOnly.start(false, &reason, 0))
        MISSING_DEVICE(qPrintable(reason));
    QVERIFY(Audio::initialize());
    QVERIFY(Audio::outputDeviceId() < 0);

    MediaProxy proxy;
    QSignalSpy playing(&proxy, &MediaProxy::playingChanged);
    proxy.playFile(path("half.ogg"));
    // Both signals arrive inside playFile, so the proxy is idle and the lock released before the
    // call returns.
    QCOMPARE(playing.count(), 2);
    QVERIFY(!proxy.playing());
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);

    ScoreProxy score;
    QVERIFY(score.setGMNCode(kMelody));
    // With no output, play() fails and the lock is never taken.
    QVERIFY(!score.play());
    QCOMPARE(QmlGlobals::getInstance()->depth(), 0);
    // Assertions raised while playback fails are discarded here, so cleanup's empty-list check
    // does not fail on them.
    m_asserts->take();
    inputsOnly.stop();
}

QTEST_MAIN(TestProxies)
#include "tst_proxies.moc"
