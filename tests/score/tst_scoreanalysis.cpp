/*
 * Tests Score, which parses music code and derives measures with their beats, note entries with
 * times in seconds, counting and solfege syllables, and change signals. The engine starts once for
 * all cases. init empties the shared log recorder, so each case counts only its own log lines.
 * measuresOf and beatsForm build the text that measure lists are compared with.
 */
#include "score.h"
#include "scoretestsupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Each measure's own text form, joined with " | " in score order.
QString measuresOf(const Score& score)
{
    QStringList forms;
    for (const Score::MeasureInfo& measure : score.measureInfoList())
        forms << measure.toString();
    return forms.join(" | ");
}

// Beat lists are index:length:kind, with lengths in whole notes. In the data, a group of two
// eighths is 0.25 S and a group of three eighths is 0.375 T.
QString beatsForm(int numerator, int denominator, const QString& scheme, const QString& beats)
{
    return QString("%1/%2 (countingScheme:\"%3\" beatList=\"%4\")").arg(numerator).arg(denominator).arg(scheme, beats);
}

// Expected forms for plain 4/4 and 3/4 measures, one quarter beat per count.
const QString k44 = beatsForm(4, 4, "default", "0:0.25:S 1:0.25:S 2:0.25:S 3:0.25:S");
const QString k34 = beatsForm(3, 4, "default", "0:0.25:S 1:0.25:S 2:0.25:S");

} // namespace

class TestScoreAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void spellingsAcrossTheOctave_data();
    void spellingsAcrossTheOctave();
    void chordsGiveOneEntryPerNote();
    void measuresAndBeats_data();
    void measuresAndBeats();
    void meterSyntaxErrors_data();
    void meterSyntaxErrors();
    void countingSyllables_data();
    void countingSyllables();
    void countingStopsAtAMissingBar();
    void solfegeSyllables_data();
    void solfegeSyllables();
    void notesAndTies();
    void noteTimesFollowTheTempo_data();
    void noteTimesFollowTheTempo();
    void positionToMeasure();
    void scoreWithoutNotesKeepsThePreviousAnalysis();
    void analysisSignals();
    void cMajorSolfegeWalk_data();
    void cMajorSolfegeWalk();

private:
    ScoreTest::LogRecorder& log() { return ScoreTest::LogRecorder::instance(); }
};

void TestScoreAnalysis::initTestCase()
{
    ScoreTest::startEngine(QsLogging::WarnLevel);
}

void TestScoreAnalysis::init()
{
    // The recorder is a shared singleton, so it's emptied before each case to keep log-line counts
    // per case.
    log().clear();
}

void TestScoreAnalysis::measuresAndBeats_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QString>("measures");

    QTest::newRow("4/4") << "[ \\meter<\"4/4\"> c1/4 d e f | g a b c2 ]" << k44 + " | " + k44;
    QTest::newRow("3/4") << "[ \\meter<\"3/4\"> c1/4 d e ]" << k34;
    // Six eighths make two groups of three, so two 0.375 beats.
    QTest::newRow("6/8") << "[ \\meter<\"6/8\"> c1/8 d e f g a ]"
                         << beatsForm(6, 8, "default", "0:0.375:T 1:0.375:T");
    QTest::newRow("9/8") << "[ \\meter<\"9/8\"> c1/8 d e f g a b c d ]"
                         << beatsForm(9, 8, "default", "0:0.375:T 1:0.375:T 2:0.375:T");
    QTest::newRow("12/8") << "[ \\meter<\"12/8\"> c1/4. d e f ]"
                          << beatsForm(12, 8, "default", "0:0.375:T 1:0.375:T 2:0.375:T 3:0.375:T");
    // Groups 2, 2 and 3 give 0.25, 0.25 and 0.375.
    QTest::newRow("7/8 as 2+2+3") << "[ \\meter<\"7/8\"> \\countingScheme<\"2+2+3\"> c1/4 d e/4. ]"
                                  << beatsForm(7, 8, "2+2+3", "0:0.25:S 1:0.25:S 2:0.375:T");
    QTest::newRow("scheme blanks are dropped") << "[ \\meter<\"7/8\"> \\countingScheme<\" 3 + 2+2\"> c1/4. d e ]"
                                               << beatsForm(7, 8, "3+2+2", "0:0.375:T 1:0.25:S 2:0.25:S");
    // In 6/8 the scheme counts dotted quarters, so two of them make one 0.75 beat.
    QTest::newRow("6/8 scheme counts dotted quarters")
        << "[ \\meter<\"6/8\"> \\countingScheme<\"2\"> c1/4. d ]" << beatsForm(6, 8, "2", "0:0.75:S");
    // A group that is neither 2 nor 3 makes no beat; later beats keep their index.
    QTest::newRow("bad group") << "[ \\meter<\"4/4\"> \\countingScheme<\"2+4+2\"> c1/2 d ]"
                               << beatsForm(4, 4, "2+4+2", "0:0.5:S 2:0.5:S");
    // Unlike the bad group above, the non-number group is dropped from the scheme text itself, so
    // the indices close up.
    QTest::newRow("zero group left out") << "[ \\meter<\"4/4\"> \\countingScheme<\"2+x+2\"> c1/2 d ]"
                                         << beatsForm(4, 4, "2+2", "0:0.5:S 1:0.5:S");
    // C/ is read as 2/2.
    QTest::newRow("C/") << "[ \\meter<\"C/\"> c1/2 d ]" << beatsForm(2, 2, "default", "0:0.5:S 1:0.5:S");
    QTest::newRow("missing meter assumes 4/4") << "[ c1/4 d e f | g a b c2 ]" << k44 + " | " + k44;
    QTest::newRow("later meter changes later measures") << "[ c1/4 d e f | \\meter<\"3/4\"> g a b ]"
                                                        << k44 + " | " + k34;
    // Without bars, only the first measure is listed, and counting stops there too, as
    // countingStopsAtAMissingBar shows.
    QTest::newRow("no bars") << "[ \\meter<\"3/4\"> c1/4 d e f g ]" << k34;
    QTest::newRow("trailing bar") << "[ \\meter<\"3/4\"> c1/4 d e | ]" << k34 + " | " + k34;
    // A bar tag splits measures just like |.
    QTest::newRow("bar tags") << "[ \\meter<\"3/4\"> c1/4 d e \\bar f g a ]" << k34 + " | " + k34;
    // A piece without any letter before the first meter is a measure without
    // meter: length 0, no beats.
    QTest::newRow("measure without meter") << "[ | \\meter<\"3/4\"> c1/4 d e ]"
                                           << beatsForm(0, 0, "default", "") + " | " + k34;
    QTest::newRow("scheme persists into later measures")
        << "[ \\meter<\"7/8\"> \\countingScheme<\"2+2+3\"> c1/4 d e/4. | f/4 g a/4. ]"
        << beatsForm(7, 8, "2+2+3", "0:0.25:S 1:0.25:S 2:0.375:T") + " | "
               + beatsForm(7, 8, "2+2+3", "0:0.25:S 1:0.25:S 2:0.375:T");
    QTest::newRow("new meter drops the scheme")
        << "[ \\meter<\"7/8\"> \\countingScheme<\"2+2+3\"> c1/4 d e/4. | \\meter<\"2/4\"> f/4 g ]"
        << beatsForm(7, 8, "2+2+3", "0:0.25:S 1:0.25:S 2:0.375:T") + " | "
               + beatsForm(2, 4, "default", "0:0.25:S 1:0.25:S");
}

void TestScoreAnalysis::measuresAndBeats()
{
    QFETCH(QString, gmn);
    QFETCH(QString, measures);

    Score score;
    QVERIFY(score.setGMNCode(gmn));
    QCOMPARE(measuresOf(score), measures);
}

void TestScoreAnalysis::meterSyntaxErrors_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::newRow("C without slash") << "[ \\meter<\"C\"> c1/4 d e f ]";
    QTest::newRow("zero numerator") << "[ \\meter<\"0/4\"> c1/4 d e f ]";
    QTest::newRow("zero denominator in a later measure") << "[ \\meter<\"4/4\"> c1/4 d e f | \\meter<\"3/0\"> g ]";
    QTest::newRow("absurd numerator") << "[ \\meter<\"5000/4\"> c1/4 ]";
}

// Starts from a valid 4/4 score. If the engine refuses the meter itself, the case is skipped.
// Otherwise the measures are emptied, no signal is emitted and one syntax line is logged.
void TestScoreAnalysis::meterSyntaxErrors()
{
    QFETCH(QString, gmn);

    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> c1/4 d e f ]"));
    const QStringList counting = score.countingSyllables();
    QSignalSpy signatures(&score, &Score::timeSignaturesChanged);

    if (!score.setGMNCode(gmn))
        QSKIP("the notation engine refuses this meter itself");
    QVERIFY(score.measureInfoList().isEmpty());
    QCOMPARE(signatures.count(), 0);
    QCOMPARE(log().linesContaining("syntax error while deriving time signatures").size(), 1);
    // Counting needs measures: the old syllables stay.
    QCOMPARE(score.countingSyllables(), counting);
}

void TestScoreAnalysis::countingSyllables_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QString>("syllables");

    QTest::newRow("quarters") << "[ \\meter<\"4/4\"> c1/4 d e f | g/2 a ]" << "1,2,3,4,1,3";
    // Four sixteenths in a quarter beat count as 1 e & a.
    QTest::newRow("sixteenths") << "[ \\meter<\"4/4\"> c1/16 d e f g/4 a/2 ]" << "1,e,&,a,2,3";
    QTest::newRow("eighths") << "[ \\meter<\"2/4\"> c1/8 d e f ]" << "1,&,2,&";
    QTest::newRow("eighth triplets") << "[ \\meter<\"4/4\"> c1/12 d e f/4 g/2 ]" << "1,trip,let,2,3";
    QTest::newRow("rests are silent") << "[ \\meter<\"4/4\"> c1/4 _ e _ ]" << "1,,3,";
    QTest::newRow("6/8 eighths") << "[ \\meter<\"6/8\"> c1/8 d e f g a ]" << "1,trip,let,2,trip,let";
    // Sixteenths in a dotted-quarter beat alternate with a between 1, trip and let.
    QTest::newRow("6/8 sixteenths") << "[ \\meter<\"6/8\"> c1/16 d e f g a b/4. ]" << "1,a,trip,a,let,a,2";
    QTest::newRow("12/8") << "[ \\meter<\"12/8\"> c1/4. d/8 e f g/4. a ]" << "1,2,trip,let,3,4";
    QTest::newRow("7/8 as 2+2+3") << "[ \\meter<\"7/8\"> \\countingScheme<\"2+2+3\"> c1/8 d e/4 f/8 g a ]"
                                  << "1,&,2,3,trip,let";
    QTest::newRow("C/") << "[ \\meter<\"C/\"> c1/4 d e/2 ]" << "1,&,2";
    // An offset with no name shows as its percentage of the beat followed by '?'. Example: e
    // starts 1/24 into a 1/4 beat, which is 16.7%, so it shows as 16?. f starts at 1/3 of the beat
    // and is trip.
    QTest::newRow("sextuplets") << "[ \\meter<\"4/4\"> c1/4 d/24 e f g/8 a/4 b ]" << "1,2,16?,trip,&,3,4";
    QTest::newRow("dotted eighth and sixteenth") << "[ \\meter<\"2/4\"> c1/8. d/16 e/4 ]" << "1,a,2";
    // Only the second note of each tie is silent. Its start (0.25, then 0.5) would otherwise have
    // read & and 3.
    QTest::newRow("same pitch, tie after tie") << "[ \\meter<\"4/4\"> \\tie(c1/4 c/8) \\tie(c/8 c/4) c/4 ]"
                                               << "1,,&,,4";
    // Beats of a short scheme: the notes after the last beat keep counting past 100.
    QTest::newRow("overfull measure") << "[ \\meter<\"4/4\"> \\countingScheme<\"2\"> c1/4 d e f ]"
                                      << "1,&,100?,150?";
    QTest::newRow("measure without meter") << "[ | \\meter<\"3/4\"> c1/4 d e ]" << "1,2,3";
    QTest::newRow("missing meter") << "[ c1/4 d e f ]" << "1,2,3,4";
    QTest::newRow("tie") << "[ \\meter<\"4/4\"> \\tie(c1/2 c/4) d/4 ]" << "1,,4";
}

void TestScoreAnalysis::countingSyllables()
{
    QFETCH(QString, gmn);
    QFETCH(QString, syllables);

    Score score;
    QVERIFY(score.setGMNCode(gmn));
    QCOMPARE(score.countingSyllables().join(","), syllables);
    // There is one syllable per note entry, rests and tied notes included.
    QCOMPARE(score.countingSyllables().size(), score.noteInfoList().size());
}

void TestScoreAnalysis::countingStopsAtAMissingBar()
{
    Score score;
    QSignalSpy beats(&score, &Score::beatsPerMeasureChanged);
    // No bar after the third quarter, so the fourth and fifth notes find no measure.
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> c1/4 d e f g ]"));
    QCOMPARE(score.countingSyllables(), QStringList({ "1", "2", "3" }));
    // Beats are not reported as changed when mapping fails.
    QCOMPARE(beats.count(), 0);
    QCOMPARE(log().linesContaining("syntax error while mapping note to measure").size(), 1);
}

void TestScoreAnalysis::solfegeSyllables_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QString>("syllables");

    QTest::newRow("C major") << "[ c1/4 d e f g a b c2 ]" << "Do,Re,Mi,Fa,Sol,La,Ti,Do";
    // Raised and lowered degrees get their own syllables.
    QTest::newRow("chromatic in C") << "[ c#1/4 e& f# a& b& ]" << "Ra,Me,Se,Le,Te";
    QTest::newRow("D major") << "[ \\key<2> d1/4 f# c#2 ]" << "Do,Mi,Ti";
    QTest::newRow("A major") << "[ \\key<3> a1/4 f# g# c ]" << "Do,La,Ti,Me";
    QTest::newRow("E flat major") << "[ \\key<-3> e&1/4 b& a& d ]" << "Do,Sol,Fa,Ti";
    QTest::newRow("A minor") << "[ \\solfege<\"minor\"> a1/4 c e g# ]" << "Do,Me,Sol,Ti";
    QTest::newRow("C minor") << "[ \\key<-3> \\solfege<\"minor\"> c1/4 e& a& g ]" << "Do,Me,Le,Sol";
    QTest::newRow("F sharp minor") << "[ \\key<3> \\solfege<minor> f#1/4 a c# e# ]" << "Do,Me,Sol,Ti";
    QTest::newRow("rests and ties") << "[ c1/4 _ \\tie(d d) e ]" << "Do,,Re,,Mi";
    // A key outside -6 to 6 yields '?' for every note.
    QTest::newRow("key beyond six") << "[ \\key<7> c1/4 d ]" << "?,?";
}

void TestScoreAnalysis::solfegeSyllables()
{
    QFETCH(QString, gmn);
    QFETCH(QString, syllables);

    ScoreTest::AssertRecorder asserts;
    Score score;
    QVERIFY(score.setGMNCode(gmn));
    QCOMPARE(score.solfegeSyllables().join(","), syllables);
    // Failed assertions are only forbidden when every syllable was found.
    if (!syllables.contains('?'))
        QVERIFY(asserts.expressions().isEmpty());
}

void TestScoreAnalysis::spellingsAcrossTheOctave_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("octave");
    QTest::newRow("c") << "c1" << int(Pitch::C) << 1;
    QTest::newRow("e sharp stays") << "e#1" << int(Pitch::F) << 1;
    // Spellings that cross the octave line move the octave: c&1 is B of octave 0 and b#1 is C of
    // octave 2. The alternative spellings ces and his behave the same way.
    QTest::newRow("c flat") << "c&1" << int(Pitch::B) << 0;
    QTest::newRow("ces") << "ces1" << int(Pitch::B) << 0;
    QTest::newRow("c double flat") << "c&&2" << int(Pitch::ASharp) << 1;
    QTest::newRow("b sharp") << "b#1" << int(Pitch::C) << 2;
    QTest::newRow("his") << "his0" << int(Pitch::C) << 1;
    QTest::newRow("b double sharp") << "b##-1" << int(Pitch::CSharp) << 0;
}

void TestScoreAnalysis::spellingsAcrossTheOctave()
{
    QFETCH(QString, note);
    QFETCH(int, pitch);
    QFETCH(int, octave);
    Score score;
    QVERIFY(score.setGMNCode("[ " + note + "/4 ]"));
    QCOMPARE(score.noteInfoList().size(), 1);
    QCOMPARE(int(score.noteInfoList().first().note), pitch);
    QCOMPARE(score.noteInfoList().first().octave, octave);
}

void TestScoreAnalysis::chordsGiveOneEntryPerNote()
{
    // The voice map has an entry per chord note, all at the chord's start; the
    // walk names each of them, so pitches and times stay paired after a chord
    // (default tempo 100: a quarter lasts 0.6 s).
    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> c1/4 {e1/4, g1/4} a1/2 ]"));
    const QList<Score::NoteInfo>& notes = score.noteInfoList();
    QStringList seen;
    for (const Score::NoteInfo& note : notes)
        seen << QString("%1:%2@%3").arg(int(note.note)).arg(note.octave).arg(note.start, 0, 'f', 2);
    // Each entry is pitch:octave@seconds. Both chord notes start at 0.60, and a follows at 1.20.
    QCOMPARE(seen.join(' '), QStringLiteral("0:1@0.00 4:1@0.60 7:1@0.60 9:1@1.20"));
}

void TestScoreAnalysis::notesAndTies()
{
    Score score;
    // A rest and the repeated e& in its tie get Pitch::NONE. The f-to-g tie joins different
    // pitches, so both keep names. e& is stored as DSharp.
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> c#1/4 _/8 \\tie(e&2/8 e&/4) \\tie(f/8 g) a-1/8 ]"));
    const QList<Score::NoteInfo>& notes = score.noteInfoList();
    QCOMPARE(notes.size(), 7);

    const QList<Pitch::Note> pitches { Pitch::CSharp, Pitch::NONE, Pitch::DSharp, Pitch::NONE,
                                       Pitch::F, Pitch::G, Pitch::A };
    const QList<int> octaves { 1, 0, 2, 2, 2, 2, -1 };
    for (int i = 0; i < notes.size(); ++i) {
        QCOMPARE(notes.at(i).note, pitches.at(i));
        QCOMPARE(notes.at(i).octave, octaves.at(i));
    }
    // Note 3 runs from 1/2 to 3/4: c# 0 to 1/4, rest to 3/8, e& to 1/2, then the tied e& for a
    // quarter.
    QCOMPARE(notes.at(3).timeSegment.first, (GuidoDate { 1, 2 }));
    QCOMPARE(notes.at(3).timeSegment.second, (GuidoDate { 3, 4 }));
}

void TestScoreAnalysis::noteTimesFollowTheTempo_data()
{
    QTest::addColumn<int>("tempo");
    QTest::addColumn<double>("quarter");
    // A quarter lasts 60/tempo seconds.
    QTest::newRow("60") << 60 << 1.0;
    QTest::newRow("90") << 90 << 2.0 / 3.0;
    QTest::newRow("120") << 120 << 0.5;
    QTest::newRow("1") << 1 << 60.0;
}

void TestScoreAnalysis::noteTimesFollowTheTempo()
{
    QFETCH(int, tempo);
    QFETCH(double, quarter);

    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> c1/4 d/8 e f/2 | g/12 a b ]"));
    QSignalSpy duration(&score, &Score::durationChanged);
    score.setTempo(tempo);
    QCOMPARE(duration.count(), 1);

    // Starts and ends are in quarters. The /12 triplet notes each last a third of a quarter.
    const QList<double> starts { 0, 1, 1.5, 2, 4, 4 + 1.0 / 3, 4 + 2.0 / 3 };
    const QList<double> ends { 1, 1.5, 2, 4, 4 + 1.0 / 3, 4 + 2.0 / 3, 5 };
    const QList<Score::NoteInfo>& notes = score.noteInfoList();
    QCOMPARE(notes.size(), starts.size());
    for (int i = 0; i < notes.size(); ++i) {
        QCOMPARE(notes.at(i).start, starts.at(i) * quarter);
        QCOMPARE(notes.at(i).end, ends.at(i) * quarter);
    }
    // The score lasts five quarters.
    QCOMPARE(score.duration(), 5 * quarter);

    // The tempo changes times, not measures or syllables.
    QCOMPARE(score.countingSyllables().join(","), QString("1,2,&,3,1,trip,let"));
}

void TestScoreAnalysis::positionToMeasure()
{
    Score score;
    // Measure 0 lasts 0.75 whole notes, and measures 1 and 2 each last 0.5. So they end at 0.75,
    // 1.25 and 1.75, and 1.7 lies 0.45 into measure 2.
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> c1/4 d e | \\meter<\"2/4\"> f g | a b ]"));

    struct Case { double position; int measure; double offset; };
    const QList<Case> cases { { 0.0, 0, 0.0 }, { 0.5, 0, 0.5 }, { 0.75, 1, 0.0 }, { 1.0, 1, 0.25 },
                              { 1.25, 2, 0.0 }, { 1.7, 2, 0.45 } };
    for (const Case& c : cases) {
        const Score::MeasureInfo* measure = nullptr;
        double offset = -1;
        QVERIFY(score.positionToMeasure(c.position, measure, offset));
        QCOMPARE(measure, &score.measureInfoList().at(c.measure));
        QVERIFY(qAbs(offset - c.offset) < 1e-12);
    }
    const Score::MeasureInfo* measure = nullptr;
    double offset = 0;
    // 1.75 is the end of the last measure, which no measure contains.
    QVERIFY(!score.positionToMeasure(1.75, measure, offset));
}

void TestScoreAnalysis::scoreWithoutNotesKeepsThePreviousAnalysis()
{
    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> c1/4 d e ]"));
    // Code without notes still loads, but the earlier measures and syllables stay.
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> ]"));
    QVERIFY(score.noteInfoList().isEmpty());
    QCOMPARE(measuresOf(score), k34);
    QCOMPARE(score.countingSyllables().size(), 3);
    QCOMPARE(score.solfegeSyllables().size(), 3);
}

void TestScoreAnalysis::analysisSignals()
{
    Score score;
    QSignalSpy notes(&score, &Score::noteCountChanged);
    QSignalSpy duration(&score, &Score::durationChanged);
    QSignalSpy signatures(&score, &Score::timeSignaturesChanged);
    QSignalSpy beats(&score, &Score::beatsPerMeasureChanged);
    QSignalSpy text(&score, &Score::gmnCodeChanged);
    QVERIFY(score.setGMNCode("[ \\meter<\"3/4\"> c1/4 d e ]"));
    QCOMPARE(notes.count(), 1);
    QCOMPARE(duration.count(), 1);
    QCOMPARE(signatures.count(), 1);
    QCOMPARE(beats.count(), 1);
    QCOMPARE(text.count(), 1);
    // Three quarters at the default tempo of 100 take 3 x 0.6 s.
    QCOMPARE(score.duration(), 1.8);
}

// The static variant gives lower-case names, adds the octave only to C of octave 2, ignores the
// key and returns a null string for notes outside the C major scale.
void TestScoreAnalysis::cMajorSolfegeWalk_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<QString>("syllable");
    QTest::newRow("C") << 0 << int(Pitch::C) << 1 << "do";
    QTest::newRow("D") << 0 << int(Pitch::D) << 1 << "re";
    QTest::newRow("E") << 0 << int(Pitch::E) << 1 << "mi";
    QTest::newRow("F") << 0 << int(Pitch::F) << 1 << "fa";
    QTest::newRow("G") << 0 << int(Pitch::G) << 1 << "sol";
    QTest::newRow("A") << 0 << int(Pitch::A) << 1 << "la";
    QTest::newRow("B") << 0 << int(Pitch::B) << 1 << "ti";
    QTest::newRow("C of octave 2") << 0 << int(Pitch::C) << 2 << "do2";
    QTest::newRow("G of octave 2") << 0 << int(Pitch::G) << 2 << "sol";
    QTest::newRow("key not used") << 3 << int(Pitch::D) << 1 << "re";
    QTest::newRow("C sharp") << 0 << int(Pitch::CSharp) << 1 << QString();
    QTest::newRow("B flat") << 0 << int(Pitch::ASharp) << 1 << QString();
    QTest::newRow("no pitch") << 0 << int(Pitch::NONE) << 1 << QString();
}

void TestScoreAnalysis::cMajorSolfegeWalk()
{
    QFETCH(int, key);
    QFETCH(int, note);
    QFETCH(int, octave);
    QFETCH(QString, syllable);
    const QString result = Score::noteToSolfege(key, Pitch::Note(note), octave);
    QCOMPARE(result, syllable);
    // A refusal must be a null QString, not an empty one.
    QCOMPARE(result.isNull(), syllable.isNull());
}

QTEST_MAIN(TestScoreAnalysis)
#include "tst_scoreanalysis.moc"
