/*
 * Tests Music::noteToSolfege. The key is a signed count of sharps (positive) or flats (negative),
 * with a major or minor scale type and either a pitch class 0 to 11 from C or a note name. init
 * gives each case a fresh AssertRecorder and cleanup drops it, so each case sees only its own
 * failed assertions. Cases where the function asserts compare the recorded expression text.
 */
#include "assertrecorder.h"
#include "music.h"

#include <QtTest>

#include <memory>

class TestMusic : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void solfegeByPitchClass_data();
    void solfegeByPitchClass();
    void solfegeByName_data();
    void solfegeByName();
    void keyBeyondSixAsserts_data();
    void keyBeyondSixAsserts();
    void unknownNameAsserts();

private:
    // Rebuilt for each case, so assertions from one case never carry into the next.
    std::unique_ptr<TestSupport::AssertRecorder> m_asserts;
};

void TestMusic::init()
{
    m_asserts = std::make_unique<TestSupport::AssertRecorder>();
}

void TestMusic::cleanup()
{
    m_asserts.reset();
}

void TestMusic::solfegeByPitchClass_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("pitchClass");
    QTest::addColumn<QString>("syllable");

    // The syllable follows the distance from the tonic. Example: 3 sharps major has tonic A (9),
    // and f# (6) lies 9 semitones above it, giving La.
    QTest::newRow("C major, c") << 0 << int(Music::Major) << 0 << "Do";
    QTest::newRow("C major, b") << 0 << int(Music::Major) << 11 << "Ti";
    QTest::newRow("C major, f#") << 0 << int(Music::Major) << 6 << "Se";
    QTest::newRow("A major (3#), f#") << 3 << int(Music::Major) << 6 << "La";
    QTest::newRow("A major (3#), a") << 3 << int(Music::Major) << 9 << "Do";
    QTest::newRow("A major (3#), g#") << 3 << int(Music::Major) << 8 << "Ti";
    QTest::newRow("F# major (6#), f#") << 6 << int(Music::Major) << 6 << "Do";
    QTest::newRow("Gb major (6b), g&") << -6 << int(Music::Major) << 6 << "Do";
    QTest::newRow("Eb major (3b), b&") << -3 << int(Music::Major) << 10 << "Sol";
    // With minor, 3 flats puts the tonic on c, so c is Do. In the A minor rows, c lies 3 semitones
    // above a and is Me.
    QTest::newRow("C minor (3b), c") << -3 << int(Music::Minor) << 0 << "Do";
    QTest::newRow("C minor (3b), e&") << -3 << int(Music::Minor) << 3 << "Me";
    QTest::newRow("C minor (3b), a&") << -3 << int(Music::Minor) << 8 << "Le";
    QTest::newRow("A minor, a") << 0 << int(Music::Minor) << 9 << "Do";
    QTest::newRow("A minor, c") << 0 << int(Music::Minor) << 0 << "Me";
    QTest::newRow("A minor, g#") << 0 << int(Music::Minor) << 8 << "Ti";
    QTest::newRow("E minor (1#), d#") << 1 << int(Music::Minor) << 3 << "Ti";
    QTest::newRow("D minor (1b), b&") << -1 << int(Music::Minor) << 10 << "Le";
    QTest::newRow("F# minor (3#), a") << 3 << int(Music::Minor) << 9 << "Me";
}

void TestMusic::solfegeByPitchClass()
{
    QFETCH(int, key);
    QFETCH(int, scale);
    QFETCH(int, pitchClass);
    QFETCH(QString, syllable);

    QCOMPARE(QString(Music::noteToSolfege(key, Music::ScaleType(scale), pitchClass)), syllable);
    // A valid key and pitch class must not trip any assertion.
    QVERIFY(m_asserts->expressions().isEmpty());
}

void TestMusic::solfegeByName_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("syllable");

    // Either spelling of a pitch class, in any case, names the same row.
    QTest::newRow("d# in C") << 0 << "d#" << "Me";
    QTest::newRow("e& in C") << 0 << "e&" << "Me";
    // Case in the name doesn't matter.
    QTest::newRow("upper case") << 2 << "F#" << "Mi";
    QTest::newRow("flat name in a sharp key") << 2 << "g&" << "Mi";
}

void TestMusic::solfegeByName()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(QString, syllable);

    // The name is handed over as a UTF-8 C string.
    QCOMPARE(QString(Music::noteToSolfege(key, Music::Major, name.toUtf8().constData())), syllable);
}

void TestMusic::keyBeyondSixAsserts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("scale");
    // Keys of seven sharps or flats are outside the accepted range of -6 to 6.
    QTest::newRow("7 sharps") << 7 << int(Music::Major);
    QTest::newRow("7 flats") << -7 << int(Music::Major);
    QTest::newRow("7 sharps minor") << 7 << int(Music::Minor);
}

void TestMusic::keyBeyondSixAsserts()
{
    QFETCH(int, key);
    QFETCH(int, scale);

    // Returns null and records exactly the one failed assertion shown.
    QCOMPARE(Music::noteToSolfege(key, Music::ScaleType(scale), 0), static_cast<const char*>(nullptr));
    QCOMPARE(m_asserts->expressions(), QStringList() << "root");
}

void TestMusic::unknownNameAsserts()
{
    // "h" is not a known note name.
    QCOMPARE(Music::noteToSolfege(0, Music::Major, "h"), static_cast<const char*>(nullptr));
    QCOMPARE(m_asserts->expressions(), QStringList() << "note_idx != -1");

    // Emptied so the next check sees only the assertion from the out-of-range pitch class 12.
    m_asserts->clear();
    QCOMPARE(Music::noteToSolfege(0, Music::Major, 12), static_cast<const char*>(nullptr));
    QCOMPARE(m_asserts->expressions(), QStringList() << "noteName");
}

QTEST_GUILESS_MAIN(TestMusic)
#include "tst_music.moc"
