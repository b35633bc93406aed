/*
 * Checks five pitch-detection heuristics one at a time by handing each hand-built candidate notes
 * and comparing what comes out. Each test prepares a detector with expected notes, and sometimes
 * notes already submitted, through setUpCapture, builds one heuristic against that detector, then
 * runs candidates through outcomes. outcomes turns the whole sequence into text so that one
 * QCOMPARE checks it. Several heuristics keep state between calls, so each candidate list is a
 * timeline read in order. reset() is checked to clear that state.
 */
#include "heuristictestsupport.h"

#include "absolutetemporalfilterheuristic.h"
#include "booleantransformheuristic.h"
#include "octaveheuristic.h"
#include "relativetemporalfilterheuristic.h"
#include "temporalmaskingheuristic.h"

#include "assertrecorder.h"
#include "debugging.h"

#include <QtTest>

using Note = PitchDetector::NoteInfo;

namespace {
QString describe(const Note& note)
{
    return QStringLiteral("%1%2@%3").arg(QString::fromLatin1(Pitch::noteToStr(note.note))).arg(note.octave).arg(note.offset);
}

// Takes each candidate by value so the heuristic may rewrite it. An accepted candidate is
// described after the heuristic changed it; a rejected one becomes "rejected". The list order is
// the order the heuristic sees.
QStringList outcomes(PitchDetectionHeuristic& heuristic, const QVector<Note>& candidates)
{
    QStringList result;
    for (Note candidate : candidates) {
        const bool accepted = heuristic.process(candidate);
        result << (accepted ? describe(candidate) : QStringLiteral("rejected"));
    }
    return result;
}
} // namespace

// The heuristics of the family outside the application's chain, on
// hand-made candidates.
class TestHeuristicFamily : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Debugging::initialize(); }
    void absoluteTemporalFilter();
    void relativeTemporalFilter();
    void temporalMasking();
    void temporalMaskingNeedsExpectedNotes();
    void booleanTransform();
    void octaveShift();
};

// Interval 0.2 s, once a note is attained; candidates without pitch pass and
// set the last end too.
void TestHeuristicFamily::absoluteTemporalFilter()
{
    PitchDetector detector;
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0)});
    // No note is submitted yet, so the interval is not applied: both candidates pass unchanged
    // although they lie only 0.05 s apart.
    AbsoluteTemporalFilterHeuristic before(&detector, 0.2);
    QCOMPARE(outcomes(before, {noteOf(Pitch::C, 4, 0.05), noteOf(Pitch::C, 4, 0.1)}),
             (QStringList{"C4@0.05", "C4@0.1"}));

    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0)}, {noteOf(Pitch::C, 4, 0.0)});
    AbsoluteTemporalFilterHeuristic filter(&detector, 0.2);
    // With C4 attained at 0, E4 at 0.1 lies within 0.2 s and is rejected. 0.3 passes and becomes
    // the last end, so 0.4 is rejected. The pitchless candidate at 0.45 passes and moves the end
    // to 0.45. Then 0.6, only 0.15 s later, is rejected, and 0.7, 0.25 s later, passes.
    QCOMPARE(outcomes(filter, {noteOf(Pitch::E, 4, 0.1), noteOf(Pitch::E, 4, 0.3), noteOf(Pitch::E, 4, 0.4),
                               noteOf(Pitch::NONE, 0, 0.45), noteOf(Pitch::E, 4, 0.6), noteOf(Pitch::E, 4, 0.7)}),
             (QStringList{"rejected", "E4@0.3", "rejected", "NONE0@0.45", "rejected", "E4@0.7"}));
    // After reset() the candidate at 0.25 passes even though it lies before the last accepted end
    // of 0.7.
    filter.reset();
    QCOMPARE(outcomes(filter, {noteOf(Pitch::E, 4, 0.25)}), QStringList{"E4@0.25"});
}

// Ratio 0.5 of the expected interval (1 s), measured from the start.
void TestHeuristicFamily::relativeTemporalFilter()
{
    PitchDetector detector;
    const QList<Note> expected{noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0), noteOf(Pitch::G, 4, 2.0)};
    setUpCapture(detector, expected, {noteOf(Pitch::C, 4, 0.0)});
    // Half of the 1 s gap to the next expected note is 0.5 s, so 0.3 is rejected while 0.6 and 0.7
    // pass. 0.7 passes although it lies only 0.1 s after the accepted 0.6, unlike with the
    // absolute filter. The pitchless candidate passes as well.
    RelativeTemporalFilterHeuristic filter(&detector, 0.5, true);
    QCOMPARE(outcomes(filter, {noteOf(Pitch::E, 4, 0.3), noteOf(Pitch::E, 4, 0.6), noteOf(Pitch::E, 4, 0.7),
                               noteOf(Pitch::NONE, 0, 0.8)}),
             (QStringList{"rejected", "E4@0.6", "E4@0.7", "NONE0@0.8"}));

    setUpCapture(detector, {});
    // With no expected notes there is no interval to scale, so a candidate at 0 passes.
    RelativeTemporalFilterHeuristic unexpected(&detector, 0.5, true);
    QCOMPARE(outcomes(unexpected, {noteOf(Pitch::E, 4, 0.0)}), QStringList{"E4@0"});
}

// Tolerance 0.1 s: a candidate is held until a later one shows it was the
// closest to its expected start, then released in its place.
void TestHeuristicFamily::temporalMasking()
{
    PitchDetector detector;
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0)});
    TemporalMaskingHeuristic masking(&detector, 0.1);
    // prepare() builds the entries for the expected notes that process() compares against; the
    // assertion test below shows what happens when it is skipped.
    masking.prepare();
    // C4 at 0.05 is held, then replaced by 0.02, which lies closer to 0. 0.08 lies further from 0,
    // so it releases 0.02 in its place. E4 at 0.95 is held, and the pitchless candidate at 1.0
    // passes untouched. E4 at 1.3, beyond the 0.1 s tolerance of 1.0, releases the held 0.95, and
    // 1.4 is rejected.
    QCOMPARE(outcomes(masking, {noteOf(Pitch::C, 4, 0.05), noteOf(Pitch::C, 4, 0.02), noteOf(Pitch::C, 4, 0.08),
                                noteOf(Pitch::E, 4, 0.95), noteOf(Pitch::NONE, 0, 1.0), noteOf(Pitch::E, 4, 1.3),
                                noteOf(Pitch::E, 4, 1.4)}),
             (QStringList{"rejected", "rejected", "C4@0.02", "rejected", "NONE0@1", "E4@0.95", "rejected"}));
    // reset() marks the first expected note's entry unused again, so a new capture can match it.
    masking.reset();
    QVERIFY(!masking.entries().at(0).used);
}

// With no expected notes, process() rejects the candidate and prepare() trips a second assertion.
// The recorder returns both failed conditions in the order they were raised.
void TestHeuristicFamily::temporalMaskingNeedsExpectedNotes()
{
    TestSupport::AssertRecorder asserts;
    PitchDetector detector;
    setUpCapture(detector, {});
    TemporalMaskingHeuristic masking(&detector, 0.1);
    Note candidate = noteOf(Pitch::C, 4, 0.0);
    QVERIFY(!masking.process(candidate));
    masking.prepare();
    QCOMPARE(asserts.take(), (QStringList{"m_entries.size()", "expectedNoteList.count()"}));
}

void TestHeuristicFamily::booleanTransform()
{
    PitchDetector detector;
    BooleanTransformHeuristic transform(&detector);
    Note pitched = noteOf(Pitch::A, 4, 0.5);
    Note silent = noteOf(Pitch::NONE, 0, 0.5);
    QVERIFY(transform.process(pitched));
    QVERIFY(transform.process(silent));
    // Every pitched candidate becomes C1 with frequency -1 and keeps its offset, so later steps
    // see only sound versus silence. Silence stays NONE, and both candidates are accepted.
    QCOMPARE(describe(pitched), QStringLiteral("C1@0.5"));
    QCOMPARE(pitched.frequency, -1.0);
    QCOMPARE(silent.note, Pitch::NONE);
}

// A singer an octave above the first expected note is moved down by it, with
// the frequency halved; the shift stays once a note is attained.
void TestHeuristicFamily::octaveShift()
{
    PitchDetector detector;
    const QList<Note> expected{noteOf(Pitch::A, 4, 0.0), noteOf(Pitch::C, 5, 1.0)};
    setUpCapture(detector, expected);
    OctaveHeuristic octave(&detector);
    // A5 at 880 Hz against an expected A4 sets a shift of one octave, giving A4 at 440 Hz.
    Note first = noteOf(Pitch::A, 5, 0.0, 880.0);
    QVERIFY(octave.process(first));
    QCOMPARE(describe(first), QStringLiteral("A4@0"));
    QCOMPARE(first.frequency, 440.0);
    QCOMPARE(octave.getOctaveShift(), 1);
    // A second A5 leaves the shift at 1.
    Note again = noteOf(Pitch::A, 5, 0.1, 880.0);
    QVERIFY(octave.process(again));
    QCOMPARE(octave.getOctaveShift(), 1);

    // submitPitch(440) attains the first expected note. The shift of 1 still applies, so C6 at
    // 1046.5 Hz becomes C5 at 523.25 Hz.
    detector.submitPitch(440.0);
    QCOMPARE(detector.getAttainedCount(), 1);
    Note later = noteOf(Pitch::C, 6, 1.0, 1046.5);
    QVERIFY(octave.process(later));
    QCOMPARE(describe(later), QStringLiteral("C5@1"));
    QCOMPARE(later.frequency, 523.25);
    // reset() returns the shift to 0 for the next capture.
    octave.reset();
    QCOMPARE(octave.getOctaveShift(), 0);
}

QTEST_GUILESS_MAIN(TestHeuristicFamily)
#include "tst_heuristicfamily.moc"
