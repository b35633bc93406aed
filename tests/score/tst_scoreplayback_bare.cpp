// A process whose score assets are missing or broken and whose synthesiser
// was never initialised (both are process-wide, hence a process of its own).

#include "audiosequencer.h"
#include "qguidopainter.h"
#include "score.h"
#include "scoreplaybacksupport.h"
#include "scoretestsupport.h"

#include <QtTest>

using namespace ScoreTest;

// Its two tests run in the order declared, as QtTest runs them, so
// renderFailureKeepsClicksAndMarkers sees the process-wide state that Score::initialize left in
// the first.
class TestScorePlaybackBare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void initializeWithoutAssets();
    void renderFailureKeepsClicksAndMarkers();

private:
    LogRecorder& log() { return LogRecorder::instance(); }

    PrivateTempDir m_temp;
    QTemporaryDir m_assets;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestScorePlaybackBare::initTestCase()
{
    QVERIFY(m_temp.isValid());
    QVERIFY(m_assets.isValid());
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    log();
}

void TestScorePlaybackBare::init()
{
    // Resetting first destroys the old recorder before the new one is built, so two never exist at
    // once.
    m_asserts.reset();
    m_asserts = std::make_unique<AssertRecorder>();
    log().clear();
}

void TestScorePlaybackBare::initializeWithoutAssets()
{
    // One sound that is not Ogg Vorbis; every other file is missing, the font too.
    QVERIFY(QDir(m_assets.path()).mkpath("sounds"));
    QFile broken(m_assets.filePath("sounds/counting-1.ogg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a sound");
    broken.close();
    // The fallback named in the warning below looks in the current directory, so the font must be
    // absent there too.
    QVERIFY(!QFile::exists("guido2.ttf"));

    QVERIFY(!QGuidoPainter::isGuidoEngineStarted());
    Score::initialize(m_assets.path(), true);
    QVERIFY(QGuidoPainter::isGuidoEngineStarted());

    // Order matters: the font pair comes first, then the loop adds 20 sound pairs (i runs 1 to
    // 20), 42 expressions in all.
    QStringList expected{ "QFile(fontFilePath).exists()", "rc == AudioFormats::StatusSuccess" };
    for (int i = 1; i < 13 + 8; ++i)
        expected << "QFile(filePath).exists()" << "rc == AudioFormats::StatusSuccess";
    QCOMPARE(m_asserts->expressions(), expected);
    // Only the font falls back to the current directory; the sounds do not.
    QCOMPARE(log().linesContaining("does not exist; attempting to load from current directory.").size(), 1);
    QVERIFY(Score::m_rhythmSyllables.isEmpty());
    QVERIFY(Score::m_solfegeSyllables.isEmpty());
}

void TestScorePlaybackBare::renderFailureKeepsClicksAndMarkers()
{
    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> \\bpm<60> \\countIn \\countingOverlay \\solfegeOverlay c1/4 d e ]"));
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);

    // No music and no syllables; the clicks and the markers stay.
    QCOMPARE(outputsOf(sequencer), (QStringList{ "click@0.000", "click@1.000", "click@2.000" }));
    // At 60 bpm a beat lasts 1 s: the count-in clicks fill 0 to 2 s, so the three notes mark 3, 4
    // and 5 s and the closing -1 comes a beat later, at 6 s.
    QCOMPARE(markersOf(sequencer), (QStringList{ "0@3.000", "1@4.000", "2@5.000", "-1@6.000" }));
    QCOMPARE(score.sequenceOffset(), 3.0);
    QCOMPARE(log().linesContaining("failed to render midi file").size(), 1);
    QCOMPARE(m_asserts->expressions(), QStringList());
    QCOMPARE(m_temp.midiFiles(), QStringList());
}

QTEST_MAIN(TestScorePlaybackBare)
#include "tst_scoreplayback_bare.moc"
