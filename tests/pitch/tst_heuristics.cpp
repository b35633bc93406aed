/*
 * Checks the heuristics of the application's chain one by one, mostly with data-driven Qt tests.
 * Each row sets the detector's expected notes, submitted notes (and with them the attained count)
 * and onsets through setUpCapture and addOnsets, then builds one heuristic against that detector.
 * It compares what process() returns and how process() rewrites the candidate. The averaging tests
 * feed timelines of window candidates 1024/44100 s apart, because that heuristic keeps a sliding
 * window and its found notes between calls. The onset coordinator tests give the detector an onset
 * strategy through FakeStrategyHolder and call prepare() before process().
 */
#include "heuristictestsupport.h"

#include "averagingheuristic.h"
#include "closestoctaveheuristic.h"
#include "fakestrategies.h"
#include "onsetcoordinatorheuristic.h"
#include "pitchdistanceheuristic.h"
#include "pitchquantizationheuristic.h"
#include "silencefilterheuristic.h"
#include "uniquefilterheuristic.h"

#include "assertrecorder.h"
#include "debugging.h"

#include <QtTest>

#include <cmath>
#include <memory>

using Note = PitchDetector::NoteInfo;
using NoteList = QList<Note>;
// Registers these types with QMetaType so they, and the lists built from them, can be columns of
// QTest data tables read back with QFETCH.
Q_DECLARE_METATYPE(Pitch::Note)
Q_DECLARE_METATYPE(PitchDetector::NoteInfo)

namespace {
// Candidates of one pitch class at consecutive window times (1024 / 44100 s apart).
QVector<Note> run(Pitch::Note note, int octave, int count, int firstWindow)
{
    // Window i is dated (firstWindow + i) * 1024 / 44100 s, e.g. firstWindow 6 and i 0 give about
    // 0.139 s.
    QVector<Note> notes;
    for (int i = 0; i < count; ++i)
        notes << noteOf(note, octave, (firstWindow + i) * 1024 / 44100.0);
    return notes;
}

QString describe(const Note& note)
{
    return QStringLiteral("%1%2@%3+%4")
        .arg(QString::fromLatin1(Pitch::noteToStr(note.note)))
        .arg(note.octave)
        .arg(note.offset, 0, 'f', 3)
        .arg(note.duration, 0, 'f', 3);
}
} // namespace

// The heuristics of the application's chain, each asked directly with the
// detector's expected notes, attained count, submitted notes and onsets set
// by the test.
class TestHeuristics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Debugging::initialize(); }
    void averagingVote_data();
    void averagingVote();
    void averagingWaitsForAFullWindow();
    void averagingGrowsANoteAndMovesOn();
    void averagingGrowsOnlyTheNoteItReported();
    void averagingIgnoresOctavesOutOfRange();
    void silenceFilter();
    void closestOctave_data();
    void closestOctave();
    void closestOctaveAfterALostNote_data();
    void closestOctaveAfterALostNote();
    void pitchQuantization_data();
    void pitchQuantization();
    void uniqueFilter_data();
    void uniqueFilter();
    void pitchDistance_data();
    void pitchDistance();
    void onsetCoordinatorWindow_data();
    void onsetCoordinatorWindow();
    void onsetCoordinatorTiesTheNearestOnset_data();
    void onsetCoordinatorTiesTheNearestOnset();
    void onsetCoordinatorWithoutOnsets();
    void onsetCoordinatorPrunesOnsetsInsideFoundNotes();
    void onsetCoordinatorWantsTimeBetweenOnsets();
    void onsetCoordinatorFallback_data();
    void onsetCoordinatorFallback();
    void onsetCoordinatorWithoutOnsetStrategyAsserts();
};

void TestHeuristics::averagingVote_data()
{
    QTest::addColumn<QVector<Note>>("window");
    QTest::addColumn<NoteList>("expected");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("duration");
    // One window lasts about 23.2 ms, and every offset and duration below is a whole number of
    // windows.
    const double w = 1024 / 44100.0;
    // Sixteen A4 windows report A4 from the first window, lasting 15 windows (first to last).
    QTest::newRow("steady A4") << run(Pitch::A, 4, 16, 0) << NoteList() << true << Pitch::A << 0.0 << 15 * w;
    // Seven A4 against nine NONE in a window of 16, with no expected notes: silence wins the vote
    // and the candidate is rejected.
    QTest::newRow("9 NONE beat 7 A") << run(Pitch::A, 4, 7, 0) + run(Pitch::NONE, 0, 9, 7) << NoteList() << false
                                     << Pitch::NONE << 0.0 << 0.0;
    // The same windows with an expected A4: the seven A windows now win, and A4 is reported
    // lasting 6 windows, the span of its run.
    QTest::newRow("7 A expected count 14") << run(Pitch::A, 4, 7, 0) + run(Pitch::NONE, 0, 9, 7)
                                           << NoteList{noteOf(Pitch::A, 4, 0.0)} << true << Pitch::A << 0.0 << 6 * w;
    // 8 against 8: the lower class wins the tie.
    QTest::newRow("tie to the lower class") << run(Pitch::B, 4, 8, 0) + run(Pitch::C, 5, 8, 8) << NoteList() << true
                                            << Pitch::C << 8 * w << 7 * w;
    // Runs of three (start) and two (end) are needed, not just votes.
    QVector<Note> scattered;
    // Alternating NONE and A4 gives each class 8 votes but no run longer than one window. So no
    // note is reported, even with an expected A4.
    for (int i = 0; i < 16; ++i)
        scattered << noteOf(i % 2 ? Pitch::A : Pitch::NONE, i % 2 ? 4 : 0, i * w);
    QTest::newRow("no run of three") << scattered << NoteList{noteOf(Pitch::A, 4, 0.0)} << false << Pitch::NONE
                                     << 0.0 << 0.0;
}

void TestHeuristics::averagingVote()
{
    QFETCH(QVector<Note>, window);
    QFETCH(NoteList, expected);
    QFETCH(bool, accepted);
    PitchDetector detector;
    setUpCapture(detector, expected);
    AveragingHeuristic averaging(&detector, 16, 8);
    Note candidate;
    bool result = false;
    // A verdict comes only once the window of 16 is full, so only the last call's result is kept.
    // candidate holds the last candidate as the heuristic rewrote it.
    for (const Note& note : window) {
        candidate = note;
        result = averaging.process(candidate);
    }
    QCOMPARE(result, accepted);
    if (!accepted)
        return;
    QFETCH(Pitch::Note, note);
    QFETCH(double, offset);
    QFETCH(double, duration);
    QCOMPARE(candidate.note, note);
    QCOMPARE(candidate.offset, offset);
    QCOMPARE(candidate.duration, duration);
    // The reported frequency must equal the nominal frequency of the reported class in the octave
    // it was given.
    QCOMPARE(candidate.frequency, Pitch::noteToFreq(note, candidate.octave));
}

void TestHeuristics::averagingWaitsForAFullWindow()
{
    PitchDetector detector;
    setUpCapture(detector, {});
    AveragingHeuristic averaging(&detector, 16, 8);
    // Given 0 as the second argument, a window of 16 yields a minimum count of 6.
    QCOMPARE(AveragingHeuristic(&detector, 16, 0).getMinimumCount(), 6);
    QVector<bool> results;
    // The first 15 candidates only fill the window and are rejected. The 16th completes it and is
    // reported.
    for (Note note : run(Pitch::A, 4, 16, 0))
        results << averaging.process(note);
    QCOMPARE(results.count(false), 15);
    QCOMPARE(results.last(), true);
}

// A window of 4: a note keeps its start while it grows, found once (the first
// window with the next note re-reports it); the detector's last submitted note
// grows with it; the next note starts afresh.
void TestHeuristics::averagingGrowsANoteAndMovesOn()
{
    PitchDetector detector;
    const double w = 1024 / 44100.0;
    setUpCapture(detector, {}, {noteOf(Pitch::A, 4, 0.0)});
    AveragingHeuristic averaging(&detector, 4, 2);
    QStringList accepted;
    // Window of 4, second argument 2: A4 is first reported at window 3, lasting 3 windows, then
    // grows to 4 and 5. At window 6 the first C5 enters and A4 is re-reported with 5. Windows 7
    // and 8 report nothing. C5, dated from window 6, is reported from window 9 and grows the same
    // way.
    for (Note note : run(Pitch::A, 4, 6, 0) + run(Pitch::C, 5, 6, 6)) {
        if (averaging.process(note))
            accepted << describe(note);
    }
    const auto at = [w](int window) { return QString::number(window * w, 'f', 3); };
    QCOMPARE(accepted,
             (QStringList{"A4@0.000+" + at(3), "A4@0.000+" + at(4), "A4@0.000+" + at(5), "A4@0.000+" + at(5),
                          "C5@" + at(6) + "+" + at(3),
                          "C5@" + at(6) + "+" + at(4), "C5@" + at(6) + "+" + at(5)}));
    QStringList found;
    for (const Note& note : averaging.getFoundNotes())
        found << describe(note);
    QCOMPARE(found, (QStringList{"A4@0.000+" + at(5), "C5@" + at(6) + "+" + at(5)}));
    // The A4 already in the detector's submitted list is stretched to 5 windows along with the
    // found A4.
    QCOMPARE(detector.getSubmittedNotes().last().duration, 5 * w);

    // reset() empties the found notes and the window, so a fresh candidate is rejected until the
    // window fills again.
    averaging.reset();
    QVERIFY(averaging.getFoundNotes().isEmpty());
    Note first = noteOf(Pitch::A, 4, 1.0);
    QVERIFY(!averaging.process(first));
}

// A4 was reported and ended at window 5; a later A4 from window 20 on was
// turned down after the vote: growing it must not stretch the reported A4
// over the silence between them.
void TestHeuristics::averagingGrowsOnlyTheNoteItReported()
{
    PitchDetector detector;
    const double w = 1024 / 44100.0;
    Note reported = noteOf(Pitch::A, 4, 0.0);
    reported.duration = 5 * w;
    setUpCapture(detector, {}, {reported});
    AveragingHeuristic averaging(&detector, 4, 2);
    QStringList accepted;
    // Eight A4 windows from window 20 are reported from window 23 to 27, five times. The last
    // report lasts 7 windows.
    for (Note note : run(Pitch::A, 4, 8, 20)) {
        if (averaging.process(note))
            accepted << describe(note);
    }
    QCOMPARE(accepted.size(), 5);
    QCOMPARE(accepted.last(), QStringLiteral("A4@%1+%2").arg(20 * w, 0, 'f', 3).arg(7 * w, 0, 'f', 3));
    // No note is added to the submitted list, and the reported A4 keeps its 5-window duration
    // instead of stretching to window 27.
    QCOMPARE(detector.getSubmittedNotes().size(), 1);
    QCOMPARE(detector.getSubmittedNotes().last().duration, 5 * w);
}

// Candidates outside octaves 0 to 7 take no part in the octave vote; a class
// heard only there is no note, and never a NaN frequency.
void TestHeuristics::averagingIgnoresOctavesOutOfRange()
{
    PitchDetector detector;
    setUpCapture(detector, {});
    AveragingHeuristic onlyHigh(&detector, 4, 2);
    bool accepted = false;
    Note candidate;
    // Four A8 windows leave no class with a usable octave, so nothing is accepted or found.
    for (Note note : run(Pitch::A, 8, 4, 0)) {
        candidate = note;
        accepted = onlyHigh.process(candidate);
    }
    QVERIFY(!accepted);
    QVERIFY(onlyHigh.getFoundNotes().isEmpty());

    // Window of 5 with one A8 at 7040 Hz and four A4 near 440 Hz. A4 is reported in octave 4 at
    // 440 Hz, so the out-of-range candidate moves neither the octave nor the frequency.
    AveragingHeuristic mixed(&detector, 5, 2);
    const QVector<Note> window{noteOf(Pitch::A, 8, 0.0, 7040.0), noteOf(Pitch::A, 4, 0.1, 438.0),
                               noteOf(Pitch::A, 4, 0.2, 442.0), noteOf(Pitch::A, 4, 0.3, 440.0),
                               noteOf(Pitch::A, 4, 0.4, 440.0)};
    for (const Note& note : window) {
        candidate = note;
        accepted = mixed.process(candidate);
    }
    QVERIFY(accepted);
    QCOMPARE(candidate.octave, 4);
    QCOMPARE(candidate.frequency, 440.0);
}

void TestHeuristics::silenceFilter()
{
    PitchDetector detector;
    SilenceFilterHeuristic filter(&detector);
    Note silent = noteOf(Pitch::NONE, 0);
    Note pitched = noteOf(Pitch::C, 4);
    // Pitchless candidates are rejected and pitched ones pass, whatever their octave.
    QVERIFY(!filter.process(silent));
    QVERIFY(filter.process(pitched));
}

void TestHeuristics::closestOctave_data()
{
    QTest::addColumn<NoteList>("expected");
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<int>("octaveAfter");
    // Against an expected A4, A and E move into octave 4 from any octave. E lies five semitones
    // from A at the nearest. D#, six semitones away, keeps its octave, and nothing moves without
    // expected notes.
    const NoteList a4{noteOf(Pitch::A, 4)};
    QTest::newRow("A5 to A4") << a4 << Pitch::A << 5 << 4;
    QTest::newRow("A3 to A4") << a4 << Pitch::A << 3 << 4;
    QTest::newRow("A6 to A4") << a4 << Pitch::A << 6 << 4;
    QTest::newRow("A1 to A4") << a4 << Pitch::A << 1 << 4;
    QTest::newRow("E5 to E4") << a4 << Pitch::E << 5 << 4;
    QTest::newRow("D#5 stays") << a4 << Pitch::DSharp << 5 << 5;
    QTest::newRow("D#4 stays") << a4 << Pitch::DSharp << 4 << 4;
    QTest::newRow("no expected notes") << NoteList() << Pitch::A << 6 << 6;
}

void TestHeuristics::closestOctave()
{
    QFETCH(NoteList, expected);
    QFETCH(Pitch::Note, note);
    QFETCH(int, octave);
    QFETCH(int, octaveAfter);
    PitchDetector detector;
    setUpCapture(detector, expected);
    ClosestOctaveHeuristic heuristic(&detector);
    Note candidate = noteOf(note, octave, 0.0, 123.0);
    QVERIFY(heuristic.process(candidate));
    QCOMPARE(candidate.note, note);
    QCOMPARE(candidate.octave, octaveAfter);
    // Only the octave field changes: the class and the 123 Hz frequency are kept.
    QCOMPARE(candidate.frequency, 123.0);
}

void TestHeuristics::closestOctaveAfterALostNote_data()
{
    QTest::addColumn<int>("sung"); // expected notes sung and submitted so far
    QTest::addColumn<Note>("candidate");
    QTest::addColumn<int>("octaveAfter");
    QTest::addColumn<int>("reference"); // index of the expected note it is heard against

    // Expected: C4 E4 G4 C5 C4 E4, 0.5 s apart from 0.5 s on.
    QTest::newRow("next note an octave low: folded") << 2 << noteOf(Pitch::G, 3, 1.55) << 4 << 2;
    QTest::newRow("next note late, in a later note's time: folded") << 2 << noteOf(Pitch::G, 3, 1.8) << 4 << 2;
    QTest::newRow("C5 sung an octave low in its time: folded") << 3 << noteOf(Pitch::C, 4, 2.05) << 5 << 3;
    // With three notes sung, a C4 at 2.55 s lies in the time of the expected C4 at 2.5. So it is
    // heard against index 4 and keeps octave 4 rather than being folded to the lost C5.
    QTest::newRow("C5 lost, C4 in its own time: kept") << 3 << noteOf(Pitch::C, 4, 2.55) << 4 << 4;
    // Sung in another octave than both, it may be C5 sung late: heard against C5.
    QTest::newRow("C5 lost, C3 in C4's time: folded to C5") << 3 << noteOf(Pitch::C, 3, 2.55) << 5 << 3;
    // With C5 and C4 both passed, an E4 at 3.05 s is heard against the expected E4 at 3.0 (index
    // 5) and stays.
    QTest::newRow("C5 and C4 lost, E4 in its time: kept") << 3 << noteOf(Pitch::E, 4, 3.05) << 4 << 5;
    // Dated late, in the time of the next note of its class: the octave it sounds in says which it is.
    QTest::newRow("G4 lost, C5 late in C4's time: kept") << 2 << noteOf(Pitch::C, 5, 2.3) << 5 << 3;
}

void TestHeuristics::closestOctaveAfterALostNote()
{
    QFETCH(int, sung);
    QFETCH(Note, candidate);
    QFETCH(int, octaveAfter);
    QFETCH(int, reference);
    const NoteList expected{noteOf(Pitch::C, 4, 0.5), noteOf(Pitch::E, 4, 1.0), noteOf(Pitch::G, 4, 1.5),
                            noteOf(Pitch::C, 5, 2.0), noteOf(Pitch::C, 4, 2.5), noteOf(Pitch::E, 4, 3.0)};
    PitchDetector detector;
    // The first sung expected notes are given as submitted, so the attained count equals sung.
    // getReferenceIndex must pick the row's expected note before the heuristic folds the octave
    // against it.
    setUpCapture(detector, expected, QVector<Note>(expected.mid(0, sung).toVector()));
    QCOMPARE(detector.getAttainedCount(), sung);
    QCOMPARE(detector.getReferenceIndex(candidate), reference);
    ClosestOctaveHeuristic heuristic(&detector);
    QVERIFY(heuristic.process(candidate));
    QCOMPARE(candidate.octave, octaveAfter);
}

void TestHeuristics::pitchQuantization_data()
{
    QTest::addColumn<NoteList>("expected");
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<Pitch::Note>("noteAfter");
    // Against an expected A4 with 0.8, 460 Hz lies about 77 cents above 440 Hz and 425 Hz about 60
    // cents below; both are pulled to A. 465 Hz (about 96 cents) and 418 Hz (about 89 cents) keep
    // their class, so the rows put the limit between them, consistent with 0.8 of a semitone.
    const NoteList a4{noteOf(Pitch::A, 4)};
    QTest::newRow("A#4 at 460 Hz") << a4 << Pitch::ASharp << 460.0 << Pitch::A;
    QTest::newRow("A#4 at 465 Hz") << a4 << Pitch::ASharp << 465.0 << Pitch::ASharp;
    QTest::newRow("G#4 at 425 Hz") << a4 << Pitch::GSharp << 425.0 << Pitch::A;
    QTest::newRow("G#4 at 418 Hz") << a4 << Pitch::GSharp << 418.0 << Pitch::GSharp;
    QTest::newRow("B4 is two semitones") << a4 << Pitch::B << 470.0 << Pitch::B;
    QTest::newRow("no expected notes") << NoteList() << Pitch::ASharp << 445.0 << Pitch::ASharp;
}

void TestHeuristics::pitchQuantization()
{
    QFETCH(NoteList, expected);
    QFETCH(Pitch::Note, note);
    QFETCH(double, frequency);
    QFETCH(Pitch::Note, noteAfter);
    PitchDetector detector;
    setUpCapture(detector, expected);
    PitchQuantizationHeuristic heuristic(&detector, 0.8);
    Note candidate = noteOf(note, 4, 0.0, frequency);
    QVERIFY(heuristic.process(candidate));
    QCOMPARE(candidate.note, noteAfter);
    QCOMPARE(candidate.octave, 4);
    // Only the class may change: octave 4 and the measured frequency are kept.
    QCOMPARE(candidate.frequency, frequency);
}

void TestHeuristics::uniqueFilter_data()
{
    QTest::addColumn<QVector<bool>>("options"); // use submitted, ignore octave, bypass
    QTest::addColumn<NoteList>("expected");
    QTest::addColumn<QVector<Note>>("submitted");
    QTest::addColumn<QVector<Note>>("candidates");
    QTest::addColumn<QVector<bool>>("results");
    const Note c4 = noteOf(Pitch::C, 4);
    const Note c5 = noteOf(Pitch::C, 5);
    const Note e4 = noteOf(Pitch::E, 4);
    const QVector<bool> application{true, true, true};
    // With the octave ignored, C5 repeats the submitted C4 and is rejected, while E4, a new class,
    // passes.
    QTest::newRow("C5 after a submitted C4") << application << NoteList{c4, e4} << QVector<Note>{c4}
                                             << QVector<Note>{c5, e4} << QVector<bool>{false, true};
    // An expected C4 C4 calls for the same class twice, so C5 and C4 after a submitted C4 are both
    // accepted.
    QTest::newRow("a repeated note is expected") << application << NoteList{c4, c4} << QVector<Note>{c4}
                                                 << QVector<Note>{c5, c4} << QVector<bool>{true, true};
    // With nothing submitted there is nothing to repeat, and the first candidate passes.
    QTest::newRow("nothing submitted yet") << application << NoteList{c4, e4} << QVector<Note>() << QVector<Note>{c4}
                                           << QVector<bool>{true};
    // With no expected notes and bypass set, every candidate passes, even the same C4 twice.
    QTest::newRow("bypassed without expected notes") << application << NoteList() << QVector<Note>{c4}
                                                     << QVector<Note>{c4, c4} << QVector<bool>{true, true};
    // A candidate of the submitted note that starts later was started anew at an
    // attack: a repeated note; one with the same start is the same note again.
    const Note c4Again = noteOf(Pitch::C, 4, 0.5);
    QTest::newRow("the submitted note repeated at a later start")
        << application << NoteList{c4, e4} << QVector<Note>{c4} << QVector<Note>{c4Again} << QVector<bool>{true};
    QTest::newRow("the submitted note again") << application << NoteList{c4, e4} << QVector<Note>{c4}
                                              << QVector<Note>{c4} << QVector<bool>{false};
    // Comparing candidates with each other; another octave is no repeat.
    QTest::newRow("last candidate, octaves count")
        << QVector<bool>{false, false, false} << NoteList() << QVector<Note>() << QVector<Note>{c4, c4, c5, e4, e4}
        << QVector<bool>{true, false, true, true, false};
}

void TestHeuristics::uniqueFilter()
{
    QFETCH(QVector<bool>, options);
    QFETCH(NoteList, expected);
    QFETCH(QVector<Note>, submitted);
    QFETCH(QVector<Note>, candidates);
    QFETCH(QVector<bool>, results);
    PitchDetector detector;
    setUpCapture(detector, expected, submitted);
    UniqueFilterHeuristic filter(&detector, options.at(0), options.at(1), options.at(2));
    QVector<bool> actual;
    // One filter judges the candidates in order, so each is compared with what came before. With
    // all options off, C4 C4 C5 E4 E4 gives accept, reject, accept, accept, reject.
    for (Note candidate : candidates)
        actual << filter.process(candidate);
    QCOMPARE(actual, results);
}

void TestHeuristics::pitchDistance_data()
{
    QTest::addColumn<int>("attained");
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<bool>("accepted");
    // Expected C4 C4 C#4 E4: steps of 0, 1 and 3 semitones.
    QTest::newRow("first note: anything") << 0 << Pitch::C << true;
    QTest::newRow("repeat: the same note") << 1 << Pitch::C << true;
    QTest::newRow("semitone step: same note") << 2 << Pitch::C << false;
    QTest::newRow("semitone step: a semitone away") << 2 << Pitch::CSharp << true;
    QTest::newRow("larger step: a semitone away") << 3 << Pitch::D << false;
    QTest::newRow("larger step: two away") << 3 << Pitch::DSharp << true;
}

void TestHeuristics::pitchDistance()
{
    QFETCH(int, attained);
    QFETCH(Pitch::Note, note);
    QFETCH(bool, accepted);
    const NoteList expected{noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::C, 4, 1.0), noteOf(Pitch::CSharp, 4, 2.0),
                            noteOf(Pitch::E, 4, 3.0)};
    PitchDetector detector;
    // The first attained expected notes are given as submitted. The step from the last of them to
    // the next expected note decides what counts as a new note. After C4 with C#4 next (one
    // semitone), C is rejected. After C#4 with E4 next (three semitones), D, one semitone away, is
    // rejected and D# is accepted.
    setUpCapture(detector, expected, QVector<Note>(expected.begin(), expected.begin() + attained));
    QCOMPARE(detector.getAttainedCount(), attained);
    PitchDistanceHeuristic heuristic(&detector);
    // prepare() runs before process(), as the detector does when a capture starts.
    heuristic.prepare();
    Note candidate = noteOf(note, 4);
    QCOMPARE(heuristic.process(candidate), accepted);
}

void TestHeuristics::onsetCoordinatorWindow_data()
{
    QTest::addColumn<double>("onset");
    QTest::addColumn<bool>("associated");
    // The candidate starts at 1.0 s; tolerance 0.1 s after, 0.8 s before.
    QTest::newRow("0.05 s after") << 1.05 << true;
    QTest::newRow("0.7 s before") << 0.3 << true;
    QTest::newRow("at the start") << 1.0 << true;
    QTest::newRow("0.2 s after") << 1.2 << false;
    QTest::newRow("0.9 s before") << 0.1 << false;
}

void TestHeuristics::onsetCoordinatorWindow()
{
    QFETCH(double, onset);
    QFETCH(bool, associated);
    PitchDetector detector;
    FakeStrategyHolder holder(detector);
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0)});
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    coordinator.prepare();
    addOnsets(detector, {onset});
    Note candidate = noteOf(Pitch::C, 4, 1.0);
    // The only onset is index 0. When associated, it takes the candidate's note; otherwise it
    // stays NONE and the last associated index stays -1.
    QCOMPARE(coordinator.process(candidate), associated);
    QCOMPARE(coordinator.getLastAssociatedOnset(), associated ? 0 : -1);
    QCOMPARE(detector.getOnsets().at(0).note.note, associated ? Pitch::C : Pitch::NONE);
}

void TestHeuristics::onsetCoordinatorTiesTheNearestOnset_data()
{
    QTest::addColumn<QVector<double>>("onsets");
    QTest::addColumn<int>("tied");
    // The candidate starts at 1.0 s; every onset lies within reach of it.
    QTest::newRow("an attack shown twice, at the start and 60 ms on") << QVector<double>{1.0, 1.06} << 0;
    // In each row the onset nearest 1.0 s wins. 0.98 (0.02 away) beats 1.09, and 1.08 (0.08 away)
    // beats 0.7. Of 1.0 and 1.06, the exact start wins.
    QTest::newRow("just before and 90 ms after") << QVector<double>{0.98, 1.09} << 0;
    QTest::newRow("two before: the later") << QVector<double>{0.5, 0.95} << 1;
    QTest::newRow("far before, just after") << QVector<double>{0.7, 1.08} << 1;
}

void TestHeuristics::onsetCoordinatorTiesTheNearestOnset()
{
    QFETCH(QVector<double>, onsets);
    QFETCH(int, tied);
    PitchDetector detector;
    FakeStrategyHolder holder(detector);
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0)});
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    coordinator.prepare();
    addOnsets(detector, onsets);
    Note candidate = noteOf(Pitch::C, 4, 1.0);
    QVERIFY(coordinator.process(candidate));
    QCOMPARE(coordinator.getLastAssociatedOnset(), tied);
    // The candidate's offset is moved to the chosen onset's time.
    QCOMPARE(candidate.offset, onsets.at(tied));
}

void TestHeuristics::onsetCoordinatorWithoutOnsets()
{
    PitchDetector detector;
    FakeStrategyHolder holder(detector);
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0)});
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    coordinator.prepare();
    Note candidate = noteOf(Pitch::C, 4, 0.0);
    // An expected note exists but there is no onset, so nothing can be tied and the candidate is
    // rejected.
    QVERIFY(!coordinator.process(candidate));

    setUpCapture(detector, {});
    // With no expected notes, the coordinator built with true lets the candidate through, while
    // the one built with false rejects it.
    QVERIFY(coordinator.process(candidate));
    OnsetCoordinatorHeuristic strict(&detector, 0.1, 0.8, false);
    QVERIFY(!strict.process(candidate));
}

// Onsets inside a note already found are removed, newest first, down to the
// last associated onset, whose index stays valid; the next association
// points at the right onset after the removal.
void TestHeuristics::onsetCoordinatorPrunesOnsetsInsideFoundNotes()
{
    const double w = 1024 / 44100.0;
    PitchDetector detector;
    FakeStrategyHolder holder(detector);
    const NoteList expected{noteOf(Pitch::A, 4, 0.0), noteOf(Pitch::C, 5, 30 * w), noteOf(Pitch::E, 5, 60 * w)};
    setUpCapture(detector, expected);
    auto* averaging = new AveragingHeuristic(&detector, 4, 2);
    std::unique_ptr<AveragingHeuristic> owner(averaging);
    detector.addHeuristic(averaging);
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    coordinator.prepare();

    addOnsets(detector, {0.0});
    Note candidate;
    for (Note note : run(Pitch::A, 4, 4, 0)) {
        candidate = note;
        if (averaging->process(candidate))
            break;
    }
    QVERIFY(coordinator.process(candidate));
    QCOMPARE(coordinator.getLastAssociatedOnset(), 0);
    // The first A4, tied to onset 0, joins the submitted notes, so the coordinator sees a note
    // already found.
    detector.getSubmittedNotes().append(candidate);

    // A4 lasts to window 23: stray onsets at windows 5, 10 and 13 lie inside
    // it, the one at 16 within twice the tolerance of its end.
    for (Note note : run(Pitch::A, 4, 20, 4))
        averaging->process(note);
    // These onsets are added after A4 has grown to window 23 and before C5 arrives. So they sit
    // between onset 0 and the C5 onset at window 30.
    addOnsets(detector, {5 * w, 10 * w, 13 * w, 16 * w, 30 * w});
    // Loops until averaging reports C5, skipping the re-report of A4 that comes first.
    for (Note note : run(Pitch::C, 5, 8, 30)) {
        candidate = note;
        if (averaging->process(candidate) && candidate.note == Pitch::C)
            break;
    }
    QCOMPARE(candidate.offset, 30 * w);
    QCOMPARE(averaging->getFoundNotes().size(), 2);
    QVERIFY(coordinator.process(candidate));
    QVector<double> left;
    for (const PitchDetector::OnsetInfo& onset : detector.getOnsets())
        left << onset.offset;
    // Onsets at windows 5, 10 and 13 are gone and 16 stays. Index 2 now names the C5 onset, which
    // holds C, and the kept onset at 16 stays unassociated.
    QCOMPARE(left, (QVector<double>{0.0, 16 * w, 30 * w}));
    QCOMPARE(coordinator.getLastAssociatedOnset(), 2);
    QCOMPARE(detector.getOnsets().at(2).note.note, Pitch::C);
    QCOMPARE(detector.getOnsets().at(1).note.note, Pitch::NONE);
}

void TestHeuristics::onsetCoordinatorWantsTimeBetweenOnsets()
{
    PitchDetector detector;
    FakeStrategyHolder holder(detector);
    // Expected notes 1 s apart: a fifth of that must pass between associated onsets.
    const NoteList expected{noteOf(Pitch::C, 4, 0.0), noteOf(Pitch::E, 4, 1.0), noteOf(Pitch::G, 4, 2.0)};
    setUpCapture(detector, expected);
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    coordinator.prepare();
    addOnsets(detector, {0.0});
    Note first = noteOf(Pitch::C, 4, 0.0);
    QVERIFY(coordinator.process(first));
    // Submitting the pitch attains C4, so E4 becomes the next expected note and the spacing rule
    // applies from onset 0.
    detector.submitPitch(first.frequency);
    QCOMPARE(detector.getAttainedCount(), 1);

    addOnsets(detector, {0.15});
    Note early = noteOf(Pitch::E, 4, 0.15);
    // 0.15 s after onset 0 is less than a fifth of the 1 s spacing (0.2 s), so that onset is
    // refused. 0.25 passes, and its onset, index 2 since the refused one stays in the list, is
    // tied.
    QVERIFY(!coordinator.process(early));
    addOnsets(detector, {0.25});
    Note later = noteOf(Pitch::E, 4, 0.25);
    QVERIFY(coordinator.process(later));
    QCOMPARE(coordinator.getLastAssociatedOnset(), 2);
}

void TestHeuristics::onsetCoordinatorFallback_data()
{
    QTest::addColumn<Pitch::Note>("nextExpected");
    QTest::addColumn<double>("candidateOffset");
    QTest::addColumn<Pitch::Note>("candidateNote");
    QTest::addColumn<double>("submittedSeconds");
    QTest::addColumn<bool>("accepted");
    // Expected C4 at 0 s and the next note at 3 s; C4 was submitted at 0 s
    // and sounded for the given time; the only onset, at 0 s, lies too far
    // before the candidate.
    QTest::newRow("far in time and pitch") << Pitch::E << 2.0 << Pitch::E << 0.4 << true;
    QTest::newRow("too soon") << Pitch::E << 1.2 << Pitch::E << 0.4 << false;
    // A change of pitch from the submitted note tells a new note, whatever the expected step.
    QTest::newRow("expected semitone step") << Pitch::CSharp << 2.0 << Pitch::CSharp << 0.4 << true;
    QTest::newRow("expected repeat, the student moved on") << Pitch::C << 2.0 << Pitch::E << 0.4 << true;
    QTest::newRow("the submitted note still sounding") << Pitch::C << 2.0 << Pitch::C << 2.0 << false;
    // Once the submitted note has ended, the same pitch again is the repeat.
    QTest::newRow("expected repeat, after the first ended") << Pitch::C << 2.0 << Pitch::C << 0.4 << true;
}

void TestHeuristics::onsetCoordinatorFallback()
{
    QFETCH(Pitch::Note, nextExpected);
    QFETCH(double, candidateOffset);
    QFETCH(Pitch::Note, candidateNote);
    QFETCH(double, submittedSeconds);
    QFETCH(bool, accepted);
    PitchDetector detector;
    FakeStrategyHolder holder(detector);
    Note submitted = noteOf(Pitch::C, 4, 0.0);
    submitted.duration = submittedSeconds;
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0), noteOf(nextExpected, 4, 3.0)}, {submitted});
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    coordinator.prepare();
    addOnsets(detector, {0.0});
    Note candidate = noteOf(candidateNote, 4, candidateOffset);
    // The onset at 0 lies more than 0.8 s before every candidate (1.2 s and 2.0 s). So acceptance
    // comes only from the fallback, and no onset is ever associated.
    QCOMPARE(coordinator.process(candidate), accepted);
    QCOMPARE(coordinator.getLastAssociatedOnset(), -1);
}

void TestHeuristics::onsetCoordinatorWithoutOnsetStrategyAsserts()
{
    TestSupport::AssertRecorder asserts;
    PitchDetector detector;
    setUpCapture(detector, {noteOf(Pitch::C, 4, 0.0)});
    OnsetCoordinatorHeuristic coordinator(&detector, 0.1, 0.8, true);
    addOnsets(detector, {0.0});
    Note candidate = noteOf(Pitch::C, 4, 0.0);
    // Without FakeStrategyHolder and prepare(), the detector has no onset strategy: process()
    // asserts on it and rejects the candidate.
    QVERIFY(!coordinator.process(candidate));
    QCOMPARE(asserts.take(), QStringList{"mp_detector->getOnsetDetectionStrategy()"});
}

QTEST_GUILESS_MAIN(TestHeuristics)
#include "tst_heuristics.moc"
