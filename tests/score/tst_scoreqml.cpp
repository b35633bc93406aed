// What QML sees of a score: its properties with their signals, and the
// per-note invokables.

#include "brisolguidoscorebrowser.h"
#include "score.h"
#include "scoretestsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using ScoreTest::AssertRecorder;

// Each test builds its own Score and reads or writes it by property name, the way QML does, so a
// property missing from the meta-object makes setProperty return false or yields an invalid
// variant.
class TestScoreQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void flagWritesSignalEveryTime_data();
    void flagWritesSignalEveryTime();
    void colourIsKeptWithoutSignal();
    void scalingFactorRange_data();
    void scalingFactorRange();
    void textWrittenThroughItsProperty();
    void beatsPerMeasure_data();
    void beatsPerMeasure();
    void perNoteInvokables();
    void keyBeyondTheRangeIsRefusedLikeAnyOther_data();
    void keyBeyondTheRangeIsRefusedLikeAnyOther();
    void notesOfAHandleWithoutMusic();
};

void TestScoreQml::initTestCase()
{
    ScoreTest::startEngine(QsLogging::WarnLevel);
}

void TestScoreQml::flagWritesSignalEveryTime_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("signal");
    QTest::newRow("playbackRhythmSyllables") << "playbackRhythmSyllables" << "playbackRhythmSyllablesChanged";
    QTest::newRow("playbackSolfegeSyllables") << "playbackSolfegeSyllables" << "playbackSolfegeSyllablesChanged";
    QTest::newRow("autoRemoveMidi") << "autoRemoveMidi" << "autoRemoveMidiChanged";
}

void TestScoreQml::flagWritesSignalEveryTime()
{
    QFETCH(QString, property);
    QFETCH(QString, signal);
    Score score;
    // QSignalSpy takes the SIGNAL() form of a signature, whose leading "2" marks a signal, so the
    // signal can be picked by name from the data row.
    const QByteArray signature = "2" + signal.toLatin1() + "()";
    QSignalSpy spy(&score, signature.constData());
    // Writing the current value twice and then its opposite yields three signals, so the setter
    // emits on every write, not only on a change.
    const bool present = score.property(property.toLatin1()).toBool();
    QVERIFY(score.setProperty(property.toLatin1(), present));
    QVERIFY(score.setProperty(property.toLatin1(), present));
    QVERIFY(score.setProperty(property.toLatin1(), !present));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(score.property(property.toLatin1()).toBool(), !present);
}

void TestScoreQml::colourIsKeptWithoutSignal()
{
    Score score;
    QSignalSpy spy(&score, &Score::colorChanged);
    // Black is the default; the new colour is stored, but colorChanged stays silent.
    QCOMPARE(score.property("color").value<QColor>(), QColor(Qt::black));
    QVERIFY(score.setProperty("color", QColor(Qt::red)));
    QCOMPARE(score.property("color").value<QColor>(), QColor(Qt::red));
    QCOMPARE(spy.count(), 0);
}

void TestScoreQml::scalingFactorRange_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("taken");
    // Both 0 and 10 are accepted, so the range is inclusive; anything above or below it, NaN or
    // infinity leaves the default 2.0 and no signal.
    QTest::newRow("10") << 10.0 << true;
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("10.5") << 10.5 << false;
    QTest::newRow("-1") << -1.0 << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
}

void TestScoreQml::scalingFactorRange()
{
    QFETCH(double, factor);
    QFETCH(bool, taken);
    Score score;
    QVERIFY(score.setGMNCode("[ c1/4 d e f ]"));
    const qreal width = score.width();
    QVERIFY(width > 0);
    QSignalSpy spy(&score, &Score::scalingFactorChanged);
    // setProperty returns true even for a refused value, because the property exists; the refusal
    // shows only in the signal count and the value read back.
    QVERIFY(score.setProperty("scalingFactor", factor));
    QCOMPARE(spy.count(), taken ? 1 : 0);
    QCOMPARE(score.scalingFactor(), taken ? factor : 2.0);
    QVERIFY(std::isfinite(score.width()) && std::isfinite(score.height()));
    if (!taken)
        QCOMPARE(score.width(), width);
}

void TestScoreQml::textWrittenThroughItsProperty()
{
    Score score;
    QSignalSpy text(&score, &Score::gmnCodeChanged);
    QSignalSpy count(&score, &Score::noteCountChanged);
    QSignalSpy rects(&score, &Score::noteBoundingRectsChanged);
    QVERIFY(score.setProperty("gmnCode", QStringLiteral("[ \\meter<\"4/4\"> c1/4 d e f ]")));
    // The counts are only bounded below, so a single text may emit each of these signals more than
    // once.
    QVERIFY(text.count() >= 1);
    QVERIFY(count.count() >= 1);
    QVERIFY(rects.count() >= 1);
    QCOMPARE(score.property("noteCount").toInt(), 4);
    QCOMPARE(score.property("noteBoundingRects").toList().size(), 4);
    QVERIFY(score.property("duration").toFloat() > 0);

    QSignalSpy metronome(&score, &Score::metronomeChanged);
    // The enum goes through QVariant as a plain int; the mode and the count-in each emit
    // metronomeChanged, two in all.
    QVERIFY(score.setProperty("metronomeMode", int(Metronome::ModeTalking)));
    QCOMPARE(score.metronomeMode(), Metronome::ModeTalking);
    QVERIFY(score.setProperty("metronomeCountIn", true));
    QCOMPARE(metronome.count(), 2);
}

void TestScoreQml::beatsPerMeasure_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("beats");
    // With no text the count is 0; 6/8 counts as 2 beats, not 6.
    QTest::newRow("no text") << QString() << 0;
    QTest::newRow("3/4") << "[ \\meter<\"3/4\"> c1/4 d e ]" << 3;
    QTest::newRow("6/8") << "[ \\meter<\"6/8\"> c1/8 d e f g a ]" << 2;
}

void TestScoreQml::beatsPerMeasure()
{
    QFETCH(QString, gmn);
    QFETCH(int, beats);
    Score score;
    if (!gmn.isEmpty())
        QVERIFY(score.setGMNCode(gmn));
    QCOMPARE(score.property("beatsPerMeasure").toInt(), beats);
}

void TestScoreQml::perNoteInvokables()
{
    Score score;
    // Sharps, a rest, a flat and octave 0: the rest reads as S and the flat comes back spelled as
    // the sharp D#2.
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> c#1/4 _/4 e&2/4 c0/4 ]"));
    QCOMPARE(score.noteCount(), 4);
    const QStringList names = {score.noteAtIndex(0), score.noteAtIndex(1), score.noteAtIndex(2),
                               score.noteAtIndex(3)};
    QCOMPARE(names, (QStringList{"C#1", "S", "D#2", "C0"}));
    // -1 and 4 lie just outside the four valid indexes 0 to 3; each accessor then gives "?" or an
    // invalid rect instead of failing.
    for (int outside : {-1, 4}) {
        QCOMPARE(score.noteAtIndex(outside), QStringLiteral("?"));
        QVERIFY(!score.noteBoundingRectAtIdx(outside).isValid());
        QCOMPARE(score.countingSyllableAtIndex(outside), QStringLiteral("?"));
        QCOMPARE(score.solfegeSyllableAtIndex(outside), QStringLiteral("?"));
    }
    QCOMPARE(score.noteBoundingRectAtIdx(1).toRectF(), score.noteBoundingRects().at(1).toRectF());
    QCOMPARE(score.countingSyllableAtIndex(0), score.countingSyllables().at(0));
    QCOMPARE(score.solfegeSyllableAtIndex(2), score.solfegeSyllables().at(2));

    // Reached through the meta-object, as QML calls it.
    QString viaMeta;
    // invokeMethod fails unless noteAtIndex is registered with the meta-object, as a Q_INVOKABLE
    // or a slot.
    QVERIFY(QMetaObject::invokeMethod(&score, "noteAtIndex", Q_RETURN_ARG(QString, viaMeta), Q_ARG(int, 0)));
    QCOMPARE(viaMeta, QStringLiteral("C#1"));
}

void TestScoreQml::keyBeyondTheRangeIsRefusedLikeAnyOther_data()
{
    QTest::addColumn<QString>("key");
    // Both keys still parse and keep their two notes; the out-of-range value is caught by an
    // assertion whose expression is "root", the lowest int included.
    QTest::newRow("7") << "7";
    QTest::newRow("lowest int") << "-2147483648";
}

void TestScoreQml::keyBeyondTheRangeIsRefusedLikeAnyOther()
{
    QFETCH(QString, key);
    AssertRecorder asserts;
    Score score;
    QVERIFY(score.setGMNCode("[ \\key<" + key + "> c1/4 d ]"));
    QCOMPARE(score.noteCount(), 2);
    QVERIFY(asserts.expressions().contains(QStringLiteral("root")));
}

void TestScoreQml::notesOfAHandleWithoutMusic()
{
    QList<Score::NoteInfo> notes;
    // A default NodeAR and a null pointer both give guidoErrInvalidHandle and leave the list
    // untouched.
    NodeAR empty;
    QCOMPARE(BrisolGuidoGetNotes(&empty, notes), int(guidoErrInvalidHandle));
    QCOMPARE(BrisolGuidoGetNotes(nullptr, notes), int(guidoErrInvalidHandle));
    QVERIFY(notes.isEmpty());
}

QTEST_MAIN(TestScoreQml)
#include "tst_scoreqml.moc"
