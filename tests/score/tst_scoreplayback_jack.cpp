// A score playing itself on a private JACK dummy server (skipped when jackd
// is not installed or does not come up).

#include "audio.h"
#include "jackdummyserver.h"
#include "midisynth.h"
#include "score.h"
#include "scoreplaybacksupport.h"
#include "scoretestsupport.h"
#include "testskip.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ScoreTest;

namespace {

// Three quarters at 240 after a count-in: about 1.5 s of time line.
const char* const kShortScore = "[ \\meter<\"3/4\"> \\bpm<240> \\countIn \\countingOverlay c1/4 d e ]";

class IndexRecorder : public QObject
{
public:
    explicit IndexRecorder(Score& score)
    {
        connect(&score, &Score::currentNoteIndexChanged, this, [this, &score] { indexes << score.currentNoteIndex(); });
        connect(&score, &Score::playingChanged, this, [this, &score] { playing << score.playing(); });
    }

    QList<int> indexes;
    QList<bool> playing;
};

} // namespace

class TestScorePlaybackJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void playsToTheEndTwice();
    void stopDuringPlayback();
    void destroyedWhilePlaying();

private:
    PrivateTempDir m_temp;
    QTemporaryDir m_home;
    JackDummyServer m_server;
    std::unique_ptr<ScoreTest::AssertRecorder> m_asserts;
};

void TestScorePlaybackJack::initTestCase()
{
    QVERIFY(m_temp.isValid());
    QVERIFY(m_home.isValid());
    // No ALSA device of the user's: the server's ports are the only devices.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QString reason;
    if (!m_server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));

    startEngine(QsLogging::WarnLevel);
    Score::initialize(scoreAssetsDir(), false);
    QCOMPARE(MidiSynth::instance()->initialize(soundfontPath()), 0);
    QVERIFY(Audio::initialize());
    Audio::setInputDevice(QStringLiteral("system"));
    Audio::setOutputDevice(QStringLiteral("system"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("system"));
}

void TestScorePlaybackJack::init()
{
    m_asserts.reset();
    m_asserts = std::make_unique<ScoreTest::AssertRecorder>();
}

void TestScorePlaybackJack::cleanupTestCase()
{
    // The audio layer goes before the server it plays on.
    m_server.stop();
    m_asserts.reset();
}

void TestScorePlaybackJack::playsToTheEndTwice()
{
    CountingScore score;
    QVERIFY(score.setGMNCode(kShortScore));
    IndexRecorder recorder(score);

    // The second play() finds the time line emptied by the end of the first
    // and sequences the score again.
    for (int round = 1; round <= 2; ++round) {
        recorder.indexes.clear();
        recorder.playing.clear();
        QVERIFY(score.play());
        QVERIFY(score.playing());
        QVERIFY(!score.play());
        QTRY_VERIFY_WITH_TIMEOUT(!score.playing(), 15000);

        // The markers move the current note through every note in order,
        // and the end of the time line clears it.
        QCOMPARE(recorder.indexes, (QList<int>{ 0, 1, 2, -1 }));
        QCOMPARE(recorder.playing, (QList<bool>{ true, false }));
        QCOMPARE(score.stops, round);
        QCOMPARE(score.sequenceOffset(), 0.75);
    }

    // Nothing more arrives once the playback has ended.
    QTest::qWait(300);
    QCOMPARE(score.stops, 2);
    QCOMPARE(recorder.indexes, (QList<int>{ 0, 1, 2, -1 }));
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QCOMPARE(m_temp.midiFiles(), QStringList());
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlaybackJack::stopDuringPlayback()
{
    CountingScore score;
    QVERIFY(score.setGMNCode(kShortScore));
    IndexRecorder recorder(score);

    QVERIFY(score.play());
    QTRY_VERIFY_WITH_TIMEOUT(score.currentNoteIndex() == 0, 15000);
    // The sequencer's finished() inside stop() and stop() itself both reach
    // the clean-up; it runs once.
    score.stop();
    QVERIFY(!score.playing());
    QCOMPARE(score.currentNoteIndex(), -1);
    QCOMPARE(score.stops, 1);
    QCOMPARE(recorder.playing, (QList<bool>{ true, false }));

    QTest::qWait(1000);
    QCOMPARE(score.stops, 1);
    QCOMPARE(recorder.indexes, (QList<int>{ 0, -1 }));
    score.stop();
    QCOMPARE(score.stops, 1);

    // And the score plays again from the start.
    recorder.indexes.clear();
    QVERIFY(score.play());
    QTRY_VERIFY_WITH_TIMEOUT(!score.playing(), 15000);
    QCOMPARE(recorder.indexes, (QList<int>{ 0, 1, 2, -1 }));
    QCOMPARE(score.stops, 2);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlaybackJack::destroyedWhilePlaying()
{
    auto* score = new CountingScore;
    QVERIFY(score->setGMNCode(kShortScore));
    QVERIFY(score->play());
    QTRY_VERIFY_WITH_TIMEOUT(score->currentNoteIndex() == 0, 15000);
    delete score;

    // The stream is closed and nothing is delivered to the score that is gone.
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QTest::qWait(500);
    QCOMPARE(m_asserts->expressions(), QStringList());
}

QTEST_MAIN(TestScorePlaybackJack)
#include "tst_scoreplayback_jack.moc"
