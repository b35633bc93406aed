// test-labels: tsan
#include "audiolibrarymessages.h"

#include "logcapture.h"

#include <QCoreApplication>
#include <QtTest>

#include <thread>
#include <vector>

// The sound libraries' lines reach the log, at debug while devices are
// listed and at warn afterwards, from any thread, never lost silently.
class TestAudioLibraryMessages : public QObject
{
    Q_OBJECT

private slots:
    // Messages taken between beginListing and endListing must come out at DEBUG and later ones at
    // WARN. The INFO line with the listing's count must come after all of them.
    void levelsByPhase();
    void overflowIsCounted();
    void manyThreads();

private:
    TestSupport::LogCapture m_log;
};

void TestAudioLibraryMessages::levelsByPhase()
{
    // Discards whatever the capture already holds, so only lines made by this test are counted.
    m_log.take();
    AudioLibraryMessages::beginListing();
    AudioLibraryMessages::takeAlsaMessage("pcm.c", 2666, "snd_pcm_open_noupdate", 0, "Unknown PCM default");
    // The -2 is expected to come out as its system error text after the message ("function failed:
    // No such file or directory", checked below).
    AudioLibraryMessages::takeAlsaMessage("conf.c", 5180, "_snd_config_evaluate", -2, "function failed");
    // The trailing newline is not expected in the logged line; the expected ending has only the
    // format's closing space.
    AudioLibraryMessages::takeJackMessage("Cannot connect to server socket err = No such file or directory\n");
    AudioLibraryMessages::endListing();
    AudioLibraryMessages::takeJackMessage("JackClient::Execute: stream stalled");
    AudioLibraryMessages::logPending();

    // All five lines are checked only after logPending has run.
    const QStringList lines = m_log.takeLines();
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith("DEBUG") &&
            lines[0].endsWith("audio      ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default "));
    QVERIFY(lines[1].endsWith("function failed: No such file or directory "));
    QVERIFY(lines[2].startsWith("DEBUG") &&
            lines[2].endsWith("JACK: Cannot connect to server socket err = No such file or directory "));
    // The count comes once the listing's lines are written; the later line
    // is a warning of its own.
    QVERIFY(lines[3].startsWith(" WARN") && lines[3].endsWith("JACK: JackClient::Execute: stream stalled "));
    // Three messages were taken while listing: two ALSA lines and one JACK line. The
    // stalled-stream message after endListing is not part of the count.
    QVERIFY(lines[4].startsWith(" INFO") && lines[4].contains(" 3 messages of the sound libraries while listing"));

    // A second logPending with nothing new writes nothing, so the count is not repeated.
    AudioLibraryMessages::logPending();
    QCOMPARE(m_log.takeLines(), QStringList());
}

// Three hundred messages with no drain in between: the first 256 are logged and one closing line
// reports 300 - 256 = 44 lost, making 257 lines.
void TestAudioLibraryMessages::overflowIsCounted()
{
    m_log.take();
    // Puts the messages in the after-listing phase, so this test does not depend on which test ran
    // before it.
    AudioLibraryMessages::endListing();
    for (int i = 0; i < 300; ++i)
        AudioLibraryMessages::takeJackMessage(qPrintable(QString::number(i)));
    AudioLibraryMessages::logPending();
    const QStringList lines = m_log.takeLines();
    QCOMPARE(lines.size(), 257);
    QVERIFY(lines.first().endsWith("JACK: 0 "));
    QVERIFY(lines.at(255).endsWith("JACK: 255 "));
    QVERIFY(lines.last().contains("44 messages of the sound libraries were lost"));
}

// Four threads take 200 messages each while the main thread drains. Every one of the 4 * 200 = 800
// messages must end up either as a logged line or inside a lost count.
void TestAudioLibraryMessages::manyThreads()
{
    m_log.take();
    AudioLibraryMessages::endListing();
    const int threads = 4;
    const int each = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t]() {
            for (int i = 0; i < each; ++i)
                AudioLibraryMessages::takeJackMessage(t % 2 ? "odd thread" : "even thread");
        });
    }
    // The main thread drains while they write.
    int logged = 0;
    int lost = 0;
    auto drain = [&]() {
        AudioLibraryMessages::logPending();
        for (const QString& line : m_log.takeLines()) {
            // The lost count is the first word after the "audio      " category column; it is
            // summed because several lost lines may appear across drains.
            if (line.contains("were lost"))
                lost += line.section("audio      ", 1).section(' ', 0, 0).toInt();
            else
                ++logged;
        }
    };
    // Fifty drains while the writers may still be running, so draining races with taking.
    for (int i = 0; i < 50; ++i)
        drain();
    for (std::thread& writer : writers)
        writer.join();
    // A last drain after the joins collects whatever the writers left queued.
    drain();
    QCOMPARE(logged + lost, threads * each);
}

QTEST_GUILESS_MAIN(TestAudioLibraryMessages)

#include "tst_audiolibrarymessages.moc"
