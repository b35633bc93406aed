/*
 * Exercises PitchDetector's framework rather than any real analysis: sample intake and scaling,
 * cutting the stream into full chunks, dating pitch results and onsets by chunk and window,
 * discarding results past the expected notes, the heuristic chain, reset and prepare order,
 * restarts, lost chunks, refused sizes and teardown. Most tests plug in scripted fakes from
 * fakestrategies.h whose results carry the values they were fed, so expected output can be worked
 * out by hand; one uses the detector DetectorFactory builds. Results are read only after
 * waitForWorker returns. A log capture and assert recorder, made once, are drained before every
 * test so each sees only its own lines.
 */
#include "fakestrategies.h"

#include "detectorfactory.h"

#include "assertrecorder.h"
#include "debugging.h"
#include "logcapture.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {
// Sample rate used to turn sample counts into expected seconds; a 2048-sample chunk spans
// 2048/44100 ≈ 0.0464 s.
const double kRate = 44100.0;

// Exact equality on every field, doubles included: a restarted capture must reproduce the same
// values bit for bit, not merely close ones.
bool sameNote(const PitchDetector::NoteInfo& a, const PitchDetector::NoteInfo& b)
{
    return a.frequency == b.frequency && a.note == b.note && a.octave == b.octave && a.offset == b.offset
        && a.duration == b.duration;
}

// Builds count placeholder notes, D4 at 2, 3, 4… seconds; the discarding test varies only how many
// there are.
QList<PitchDetector::NoteInfo> expectedNotes(int count)
{
    QList<PitchDetector::NoteInfo> notes;
    for (int i = 0; i < count; ++i) {
        PitchDetector::NoteInfo note;
        note.note = Pitch::D;
        note.octave = 4;
        note.offset = 2.0 + i;
        notes.append(note);
    }
    return notes;
}
} // namespace

// The detector's frame: intake, chunking, dating, discarding and the chain,
// driven through small fake strategies.
class TestPitchDetector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void intake_data();
    void intake();
    void shortSamplesMapToUnitRange();
    void clippingIsLoggedOncePerChunk();
    void onlyFullChunksAreAnalysed();
    void startDropsThePartialChunk();
    void resultsAreDated_data();
    void resultsAreDated();
    void onsetsAreDated();
    void windowLevels();
    void resultsBeyondTheExpectedNotesAreDiscarded_data();
    void resultsBeyondTheExpectedNotesAreDiscarded();
    void chainStopsAtTheFirstRejection();
    void startResetsAndPreparesInChainOrder();
    void restartGivesIdenticalOutput();
    void restartDuringAnalysisDropsQueuedChunks();
    void lostChunksKeepTheirTime();
    void lostAudioKeepsOnsetsAndPitchesOnOneTimeLine();
    void badSizesAreRefused();
    void missingStrategiesAssert();
    void destructionDropsQueuedChunks();

private:
    // Made once in initTestCase and shared by all tests; init clears both before each one.
    std::unique_ptr<TestSupport::LogCapture> m_log;
    std::unique_ptr<TestSupport::AssertRecorder> m_asserts;
};

void TestPitchDetector::initTestCase()
{
    // Logging is initialised before the capture is made. The whole test case stops if the capture
    // is not valid, since later tests count logged lines.
    Debugging::initialize();
    m_log = std::make_unique<TestSupport::LogCapture>(QsLogging::InfoLevel);
    QVERIFY(m_log->isValid());
    m_asserts = std::make_unique<TestSupport::AssertRecorder>();
}

void TestPitchDetector::init()
{
    // Drops lines and assertions left by the previous test, so each test's counts start from zero.
    m_log->takeLines();
    m_asserts->clear();
}

void TestPitchDetector::intake_data()
{
    QTest::addColumn<double>("noiseFloor");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("sample");
    QTest::addColumn<double>("stored");

    // A sample whose magnitude is below the noise floor becomes 0, while one equal to it is kept.
    // Otherwise it is divided by the peak: 0.25/0.5 = 0.5. Results above 1 are limited to 1.0
    // (0.6/0.5 = 1.2 → 1.0), but negative results are not limited (-0.6/0.5 = -1.2). A peak of
    // zero stores samples unchanged.
    QTest::newRow("below the default noise floor") << 0.00001 << 1.0 << 0.000005 << 0.0;
    QTest::newRow("negative, below the noise floor") << 0.00001 << 1.0 << -0.000005 << 0.0;
    QTest::newRow("at the noise floor") << 0.00001 << 1.0 << 0.00001 << 0.00001;
    QTest::newRow("raised noise floor") << 0.1 << 1.0 << 0.05 << 0.0;
    QTest::newRow("raised noise floor, loud negative") << 0.1 << 1.0 << -0.2 << -0.2;
    QTest::newRow("scaled by the peak") << 0.00001 << 0.5 << 0.25 << 0.5;
    QTest::newRow("above the peak is limited") << 0.00001 << 0.5 << 0.6 << 1.0;
    QTest::newRow("negative side is only divided") << 0.00001 << 0.5 << -0.6 << -1.2;
    QTest::newRow("full scale") << 0.00001 << 1.0 << 1.0 << 1.0;
    QTest::newRow("peak of zero leaves samples as they are") << 0.0 << 0.0 << 0.3 << 0.3;
    QTest::newRow("peak of zero keeps silence silent") << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestPitchDetector::intake()
{
    QFETCH(double, noiseFloor);
    QFETCH(double, peak);
    QFETCH(double, sample);
    QFETCH(double, stored);

    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    QVERIFY(detector.setChunkSize(4));
    // Members are set directly to put intake in a given state. A chunk size of 4 makes the sample
    // plus three zeros one complete chunk, whose first value is checked.
    detector.m_noiseFloor = noiseFloor;
    detector.m_peakAmplitude = peak;

    detector.addSample(sample);
    for (int i = 0; i < 3; ++i)
        detector.addSample(0.0);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 1);
    QCOMPARE(strategy.chunks.at(0).at(0), stored);
}

void TestPitchDetector::shortSamplesMapToUnitRange()
{
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    QVERIFY(detector.setChunkSize(4));

    // Shorts are divided by 32768: -32768 gives exactly -1.0, 16384 gives 0.5, and 32767 lands
    // just below 1.
    for (short sample : {short(-32768), short(16384), short(1), short(32767)})
        detector.addSample(sample);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 1);
    QCOMPARE(strategy.chunks.at(0), QVector<double>({-1.0, 0.5, 1.0 / 32768.0, 32767.0 / 32768.0}));
}

void TestPitchDetector::clippingIsLoggedOncePerChunk()
{
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    QVERIFY(detector.setChunkSize(8));
    // With a peak of 0.5, the first chunk holds three samples above it (0.6, 0.9, 0.7), which must
    // yield one summary line giving the count and the largest. The second chunk of 0.2s clips
    // nothing and must log nothing.
    detector.m_peakAmplitude = 0.5;

    for (double sample : {0.6, 0.1, 0.9, 0.7, 0.0, 0.0, 0.0, 0.0})
        detector.addSample(sample);
    for (int i = 0; i < 8; ++i)
        detector.addSample(0.2);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 2);

    const QStringList clipped = m_log->takeLines().filter(QStringLiteral("clipped"));
    QCOMPARE(clipped.size(), 1);
    QVERIFY2(clipped.first().contains(QStringLiteral(
                 "pitch      3 samples above peak amplitude 0.50 were clipped (largest 0.90)")),
             qPrintable(clipped.first()));
}

void TestPitchDetector::onlyFullChunksAreAnalysed()
{
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    QVERIFY(detector.setChunkSize(8));

    // Twenty samples in chunks of 8 give two chunks and leave 17 to 20 waiting. Three more still
    // leave the third chunk one short, and sample 24 completes it, so leftovers persist across
    // worker waits.
    for (short i = 1; i <= 20; ++i)
        detector.addSample(i);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 2);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 8; ++i)
            QCOMPARE(decodeFrequency(strategy.chunks.at(c).at(i)), double(c * 8 + i + 1));
    }

    for (short i = 21; i <= 23; ++i)
        detector.addSample(i);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 2);

    detector.addSample(short(24));
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 3);
    QCOMPARE(decodeFrequency(strategy.chunks.at(2).first()), 17.0);
    QCOMPARE(decodeFrequency(strategy.chunks.at(2).last()), 24.0);
}

void TestPitchDetector::startDropsThePartialChunk()
{
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    QVERIFY(detector.setChunkSize(8));

    // The five samples fed before start() must not join the next chunk: the one analysed chunk
    // holds only the 200s.
    feed(detector, 100, 5);
    detector.start();
    feed(detector, 200, 8);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(strategy.chunks.size(), 1);
    for (double sample : strategy.chunks.at(0))
        QCOMPARE(decodeFrequency(sample), 200.0);
}

void TestPitchDetector::resultsAreDated_data()
{
    QTest::addColumn<unsigned>("chunkSize");
    QTest::addColumn<unsigned>("subdivisions");
    QTest::addColumn<int>("chunks");

    // Three cases: 2048 samples in 2 windows of 1024; 44100 samples (one second) in a single
    // window; and 1000 samples in 3 windows of 333⅓ samples, so window offsets are not whole
    // sample counts.
    QTest::newRow("the factory's 2048 in 2") << 2048u << 2u << 3;
    QTest::newRow("the defaults, a second in 1") << 44100u << 1u << 2;
    QTest::newRow("windows of no whole sample count") << 1000u << 3u << 2;
}

void TestPitchDetector::resultsAreDated()
{
    QFETCH(unsigned, chunkSize);
    QFETCH(unsigned, subdivisions);
    QFETCH(int, chunks);

    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(chunkSize));
    QVERIFY(detector.setSubdivisions(subdivisions));
    detector.start();

    feed(detector, 300, int(chunkSize) * chunks);
    QVERIFY(waitForWorker(detector));

    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), chunks * int(subdivisions));
    for (int i = 0; i < notes.size(); ++i) {
        const double chunkSeconds = chunkSize / kRate;
        // Result i lies in chunk i / subdivisions, window i % subdivisions, and starts at that
        // chunk's start plus that window's share of it. The 2048/2 case also checks result 5 by
        // hand: (1024 + 2·2048)/44100 ≈ 0.1161 s.
        const double offset = (i % subdivisions) * (chunkSeconds / subdivisions) + (i / subdivisions) * chunkSeconds;
        QVERIFY2(qAbs(notes.at(i).offset - offset) < 1e-12, qPrintable(QString::number(i)));
        QCOMPARE(notes.at(i).frequency, 300.0);
        QCOMPARE(notes.at(i).note, Pitch::D);
        QCOMPARE(notes.at(i).octave, 4);
        QCOMPARE(notes.at(i).duration, 0.0);
    }
    if (chunkSize == 2048 && subdivisions == 2)
        QVERIFY(qAbs(notes.at(5).offset - (1 * 1024 + 2 * 2048) / kRate) < 1e-12);
    QCOMPARE(detector.getSubmittedNotes().size(), notes.size());
    // After all chunks, the chunk index equals the number of chunks analysed.
    QCOMPARE(detector.getChunkIndex(), unsigned(chunks));
}

void TestPitchDetector::onsetsAreDated()
{
    PitchDetector detector;
    ScriptedOnsetStrategy strategy;
    strategy.positionsInChunk = {0, 100};
    RecordingListener listener;
    detector.setOnsetDetectionStrategy(&strategy);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(2048));
    detector.start();

    feed(detector, 300, 2 * 2048);
    QVERIFY(waitForWorker(detector));

    const QVector<PitchDetector::OnsetInfo> onsets = listener.onsets();
    // Onsets reported at samples 0 and 100 of each 2048-sample chunk become 0, 100, 2048 and 2148
    // samples from the start.
    const QVector<double> offsets = {0.0, 100 / kRate, 2048 / kRate, 2148 / kRate};
    QCOMPARE(onsets.size(), offsets.size());
    QCOMPARE(detector.getOnsets().size(), offsets.size());
    for (int i = 0; i < offsets.size(); ++i) {
        QCOMPARE(onsets.at(i).offset, offsets.at(i));
        QCOMPARE(detector.getOnsets().at(i).offset, offsets.at(i));
        // Onsets carry a default NoteInfo, and with no pitch strategy no notes are made.
        QVERIFY(sameNote(onsets.at(i).note, PitchDetector::NoteInfo()));
    }
    QVERIFY(listener.notes().isEmpty());
}

// The RMS of each pitch window, dated as its pitch result; a span takes the
// loudest window starting in it, the quietest lying wholly in it.
void TestPitchDetector::windowLevels()
{
    PitchDetector detector;
    // The holder supplies the strategies. Whole chunks go to process(), and the levels are read
    // straight after without waiting for the worker.
    FakeStrategyHolder holder(detector);
    QVERIFY(detector.setChunkSize(8));
    QVERIFY(detector.setSubdivisions(2));
    detector.start();
    QVector<double> loudThenQuiet{0.5, -0.5, 0.5, -0.5, 0.1, 0.1, -0.1, -0.1};
    QVector<double> silence(8, 0.0);
    detector.process(loudThenQuiet);
    detector.process(silence);

    // Windows are 4 samples (8 split in 2), so w spans one window. Window RMS values are 0.5, then
    // 0.1, then 0 and 0.
    const double w = 4 / kRate;
    QCOMPARE(detector.loudestLevel(0.0, 1.0), 0.5);
    QCOMPARE(detector.loudestLevel(w, 1.0), 0.1);
    QCOMPARE(detector.loudestLevel(2 * w, 1.0), 0.0);
    // [0, 2w] wholly holds windows 0 and 1, whose quietest is 0.1. [0, 1.9w] holds only window 0,
    // [0, 4w] includes the silent ones, and [0, 0.9w] holds none, giving -1.
    QCOMPARE(detector.quietestLevel(0.0, 2 * w), 0.1);
    QCOMPARE(detector.quietestLevel(0.0, 1.9 * w), 0.5);
    QCOMPARE(detector.quietestLevel(0.0, 4 * w), 0.0);
    QCOMPARE(detector.quietestLevel(0.0, 0.9 * w), -1.0);
    // No window starts after 5w, so -1 again; the later start() clears all stored levels.
    QCOMPARE(detector.loudestLevel(5 * w, 1.0), -1.0);

    detector.start();
    QCOMPARE(detector.loudestLevel(0.0, 1.0), -1.0);
}

void TestPitchDetector::resultsBeyondTheExpectedNotesAreDiscarded_data()
{
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("delivered");

    // Three chunks in two windows give six results. Only the first `expected` of them reach the
    // heuristic, the listener and the submitted list, and 0 means no limit.
    QTest::newRow("no expected notes: nothing is discarded") << 0 << 6;
    QTest::newRow("one expected note") << 1 << 1;
    QTest::newRow("two expected notes") << 2 << 2;
    QTest::newRow("more expected notes than results") << 9 << 6;
}

void TestPitchDetector::resultsBeyondTheExpectedNotesAreDiscarded()
{
    QFETCH(int, expected);
    QFETCH(int, delivered);

    QStringList calls;
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    FakeHeuristic heuristic(QStringLiteral("h"), &detector, &calls);
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    detector.addHeuristic(&heuristic);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(64));
    QVERIFY(detector.setSubdivisions(2));
    detector.setExpectedNoteList(expectedNotes(expected));

    // Run twice to show start() restarts the count of delivered results and attained notes.
    for (int capture = 0; capture < 2; ++capture) {
        detector.start();
        listener.clear();
        heuristic.seen.clear();
        feed(detector, 300, 3 * 64);
        QVERIFY(waitForWorker(detector));
        QCOMPARE(listener.notes().size(), delivered);
        QCOMPARE(heuristic.seen.size(), delivered);
        QCOMPARE(detector.getSubmittedNotes().size(), delivered);
        QCOMPARE(detector.getAttainedCount(), qMin(expected, delivered));
    }
}

void TestPitchDetector::chainStopsAtTheFirstRejection()
{
    QStringList calls;
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    FakeHeuristic raise(QStringLiteral("raise"), &detector, &calls);
    FakeHeuristic reject(QStringLiteral("reject"), &detector, &calls);
    FakeHeuristic last(QStringLiteral("last"), &detector, &calls);
    // raise bumps the octave, reject drops 200 Hz results, and last only records what reaches it.
    raise.rewrite = [](PitchDetector::NoteInfo& note) { ++note.octave; };
    reject.accept = [](const PitchDetector::NoteInfo& note) { return note.frequency != 200.0; };
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    for (FakeHeuristic* heuristic : {&raise, &reject, &last})
        detector.addHeuristic(heuristic);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(16));
    QVERIFY(detector.setSubdivisions(2));
    detector.start();

    // Windows: 100, 200 | 200, 300.
    feed(detector, 100, 8);
    feed(detector, 200, 16);
    feed(detector, 300, 8);
    QVERIFY(waitForWorker(detector));

    // All four windows pass raise and reject, but only the two non-200 ones reach last. reject
    // sees the raised octave, so each heuristic gets its predecessor's output.
    QCOMPARE(raise.seen.size(), 4);
    QCOMPARE(reject.seen.size(), 4);
    QCOMPARE(reject.seen.at(0).octave, raise.seen.at(0).octave + 1);
    QCOMPARE(last.seen.size(), 2);

    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes.at(0).frequency, 100.0);
    QCOMPARE(notes.at(0).octave, raise.seen.at(0).octave + 1);
    QCOMPARE(notes.at(0).offset, 0.0);
    // Rejected results still take their window.
    QCOMPARE(notes.at(1).frequency, 300.0);
    // The fourth window starts 24 samples in: 8 samples of 100 plus 16 of 200.
    QCOMPARE(notes.at(1).offset, 8 / kRate + 16 / kRate);
    QCOMPARE(detector.getSubmittedNotes().size(), 2);
}

void TestPitchDetector::startResetsAndPreparesInChainOrder()
{
    QStringList calls;
    PitchDetector detector;
    ScriptedPitchStrategy pitch(&calls);
    ScriptedOnsetStrategy onset(&calls);
    FakeHeuristic first(QStringLiteral("first"), &detector, &calls);
    FakeHeuristic second(QStringLiteral("second"), &detector, &calls);
    detector.setPitchDetectionStrategy(&pitch);
    detector.setOnsetDetectionStrategy(&onset);
    detector.addHeuristic(&first);
    detector.addHeuristic(&second);

    // reset() resets the heuristics in the order added, then the pitch strategy, then the onset
    // strategy. start() performs the same resets and then prepares the heuristics in chain order.
    const QStringList resets = {"reset first", "reset second", "reset pitch", "reset onset"};
    detector.reset();
    QCOMPARE(calls, resets);

    calls.clear();
    detector.start();
    QCOMPARE(calls, resets + QStringList({"prepare first", "prepare second"}));
}

void TestPitchDetector::restartGivesIdenticalOutput()
{
    QStringList calls;
    PitchDetector detector;
    ScriptedPitchStrategy pitch;
    pitch.countSinceReset = 1.0;
    ScriptedOnsetStrategy onset;
    onset.positionsInChunk = {5};
    FakeHeuristic counting(QStringLiteral("counting"), &detector, &calls);
    int seenSinceReset = 0;
    // Writes a running count into each result's duration. The test zeroes the count at every
    // start, so both captures must deliver results in the same order and number.
    counting.rewrite = [&seenSinceReset](PitchDetector::NoteInfo& note) { note.duration = ++seenSinceReset; };
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&pitch);
    detector.setOnsetDetectionStrategy(&onset);
    detector.addHeuristic(&counting);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(32));
    QVERIFY(detector.setSubdivisions(2));

    QVector<QVector<PitchDetector::NoteInfo>> notes;
    QVector<QVector<PitchDetector::OnsetInfo>> onsets;
    for (int capture = 0; capture < 2; ++capture) {
        detector.start();
        seenSinceReset = 0;
        listener.clear();
        for (short value : {110, 220, 330, 440})
            feed(detector, value, 32);
        feed(detector, 550, 20); // a partial chunk left behind
        QVERIFY(waitForWorker(detector));
        notes.append(listener.notes());
        onsets.append(listener.onsets());
        QCOMPARE(detector.getSubmittedNotes().size(), notes.last().size());
    }

    // Four chunks in two windows give eight results, and one onset at sample 5 of each chunk gives
    // four. Both must match across captures, so the 20 leftover samples must not carry into the
    // second capture.
    QCOMPARE(notes.at(0).size(), 8);
    QCOMPARE(notes.at(1).size(), notes.at(0).size());
    for (int i = 0; i < notes.at(0).size(); ++i)
        QVERIFY2(sameNote(notes.at(0).at(i), notes.at(1).at(i)), qPrintable(QString::number(i)));
    QCOMPARE(onsets.at(0).size(), 4);
    QCOMPARE(onsets.at(1).size(), onsets.at(0).size());
    for (int i = 0; i < onsets.at(0).size(); ++i)
        QCOMPARE(onsets.at(1).at(i).offset, onsets.at(0).at(i).offset);
}

void TestPitchDetector::restartDuringAnalysisDropsQueuedChunks()
{
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    Gate gate;
    // The strategy blocks before submitting for its first chunk until the gate opens, keeping that
    // chunk under analysis while more are fed.
    strategy.beforeSubmitting = [&gate](int chunkCount) {
        if (chunkCount == 1)
            gate.waitUntilOpen();
    };
    RecordingListener listener;
    bool restarted = false;
    // The listener restarts the detector from inside the first result, and only once.
    listener.onNote = [&detector, &restarted](const PitchDetector::NoteInfo&) {
        if (!restarted) {
            restarted = true;
            detector.start();
        }
    };
    detector.setPitchDetectionStrategy(&strategy);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(16));
    QVERIFY(detector.setSubdivisions(2));
    detector.start();

    feed(detector, 100, 16);
    QVERIFY(gate.waitUntilEntered());
    feed(detector, 200, 16); // queued behind the chunk under analysis
    feed(detector, 300, 16);
    gate.open();
    QVERIFY(waitForWorker(detector));

    // The restart came with the first result: the rest of that chunk and the
    // chunks queued before it belong to the old capture.
    QCOMPARE(listener.notes().size(), 1);
    QCOMPARE(listener.notes().at(0).frequency, 100.0);
    QCOMPARE(strategy.chunks.size(), 1);
    // The restart emptied the submitted list, and the strategy analysed only the first chunk.
    QVERIFY(detector.getSubmittedNotes().isEmpty());

    feed(detector, 400, 16);
    QVERIFY(waitForWorker(detector));
    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), 3);
    QCOMPARE(notes.at(1).frequency, 400.0);
    // After the restart, dating begins anew: the 400 Hz chunk starts at 0 and its second window at
    // 8 samples.
    QCOMPARE(notes.at(1).offset, 0.0);
    QCOMPARE(notes.at(2).offset, 8 / kRate);
}

void TestPitchDetector::lostChunksKeepTheirTime()
{
    // Chunks of half a second: the ring holds four of them.
    const int chunk = 22050;
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    Gate gate;
    strategy.beforeSubmitting = [&gate](int chunkCount) {
        if (chunkCount == 1)
            gate.waitUntilOpen();
    };
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(chunk));
    detector.start();

    feed(detector, 100, chunk);
    QVERIFY(gate.waitUntilEntered());
    for (short value = 101; value <= 108; ++value)
        feed(detector, value, chunk);
    gate.open();
    QVERIFY(waitForWorker(detector));
    feed(detector, 109, chunk);
    QVERIFY(waitForWorker(detector));

    // 0 was under analysis, 1 to 3 filled the ring, 4 to 8 were completed
    // while it was full; 9 was written aside and kept once there was room.
    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), 5);
    const QVector<double> frequencies = {100, 101, 102, 103, 109};
    for (int i = 0; i < notes.size(); ++i) {
        QCOMPARE(notes.at(i).frequency, frequencies.at(i));
        // Offsets count every chunk, whether analysed or lost: chunk 9 starts at 9 × 0.5 = 4.5 s.
        QCOMPARE(notes.at(i).offset, (frequencies.at(i) - 100) * 0.5);
    }
    QVERIFY(!m_log->takeLines().filter(QStringLiteral("analysis fell behind: 5 chunks were lost")).isEmpty());
}

void TestPitchDetector::lostAudioKeepsOnsetsAndPitchesOnOneTimeLine()
{
    // The system's detector; its listener stalls at the first onset while the
    // audio thread goes on feeding, so the ring fills and chunks are lost.
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    // A noise floor of 0 means no fed sample is zeroed at intake.
    detector->m_noiseFloor = 0.0;
    Gate gate;
    struct StallingListener : RecordingListener
    {
        Gate* gate = nullptr;
        // Only the first onset blocks, holding the worker while audio keeps arriving.
        void newOnset(const PitchDetector::OnsetInfo& onset) override
        {
            if (onsets().isEmpty())
                gate->waitUntilOpen();
            RecordingListener::newOnset(onset);
        }
    } listener;
    listener.gate = &gate;
    detector->setListener(&listener);
    detector->start();

    // A note at 0.5 s, then one held from 1.0 to 6.5 s across the lost audio
    // (what is kept on either side joins in the middle of it), then four notes
    // 0.5 s apart from 7.0 s, each 0.3 s with 5 ms of fade in.
    const double heldFrom = 1.0;
    const double heldTo = 6.5;
    const QVector<double> later{7.0, 7.5, 8.0, 8.5};
    const QVector<double> laterFrequencies{329.63, 392.0, 440.0, 523.25};
    std::vector<double> signal(size_t(9.5 * kRate), 0.0);
    auto note = [&signal](double start, double length, double frequency) {
        const long first = std::lround(start * kRate);
        const long count = std::lround(length * kRate);
        // Each note rises over 5 ms (220.5 samples) along a raised cosine from 0 to 1, at
        // amplitude 0.4, starting at the sample nearest its start time.
        const double fade = 0.005 * kRate;
        for (long i = 0; i < count; ++i) {
            const double gain = i < fade ? 0.5 - 0.5 * std::cos(M_PI * double(i) / fade) : 1.0;
            signal[size_t(first + i)] = 0.4 * gain * std::sin(2.0 * M_PI * frequency * double(i) / kRate);
        }
    };
    note(0.5, 0.3, 261.63);
    note(heldFrom, heldTo - heldFrom, 293.66);
    for (int i = 0; i < later.size(); ++i)
        note(later.at(i), 0.3, laterFrequencies.at(i));
    auto feedUpTo = [&](double seconds, size_t* next) {
        for (; *next < size_t(seconds * kRate); ++*next)
            detector->addSample(short(std::lround(signal[*next] * 32767.0)));
    };

    size_t next = 0;
    // Feeding to 1.0 s lets the 0.5 s note's onset reach the listener and stall it. The next five
    // seconds then arrive while the worker is stuck.
    feedUpTo(1.0, &next);
    QVERIFY(gate.waitUntilEntered());
    feedUpTo(6.0, &next);
    gate.open();
    QVERIFY(waitForWorker(*detector));
    // From here on no faster than the worker keeps up: one gap only.
    for (double until = 6.25; until <= 9.5; until += 0.25) {
        feedUpTo(until, &next);
        QVERIFY(waitForWorker(*detector));
    }
    // Exactly one loss is logged, the one from the stall.
    QCOMPARE(m_log->takeLines().filter(QStringLiteral("chunks were lost")).size(), 1);

    // The later notes' onsets and first pitches on their true times, within a
    // hop of 512 samples (a pitch window may begin up to a window early).
    const double hop = 512 / kRate;
    const QVector<PitchDetector::OnsetInfo> onsets = listener.onsets();
    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QString heard;
    for (const PitchDetector::OnsetInfo& onset : onsets)
        heard += QStringLiteral(" %1").arg(onset.offset, 0, 'f', 3);
    // For each later note, some onset must lie within one hop (512/44100 ≈ 11.6 ms) of its start.
    // The first result with its pitch class and octave must be no more than 1024 samples plus a
    // hop early, and less than a hop late.
    for (int i = 0; i < later.size(); ++i) {
        const double start = later.at(i);
        bool onsetFound = false;
        for (const PitchDetector::OnsetInfo& onset : onsets)
            onsetFound = onsetFound || std::fabs(onset.offset - start) < hop;
        QVERIFY2(onsetFound, qPrintable(QStringLiteral("no onset at %1 s; onsets:%2").arg(start).arg(heard)));
        double firstPitch = -1.0;
        Pitch::Note pitchClass = Pitch::NONE;
        int octave = 0;
        Pitch::freqToNote(laterFrequencies.at(i), pitchClass, octave);
        for (const PitchDetector::NoteInfo& n : notes) {
            if (n.note == pitchClass && n.octave == octave) {
                firstPitch = n.offset;
                break;
            }
        }
        QVERIFY2(firstPitch >= start - 1024 / kRate - hop && firstPitch < start + hop,
                 qPrintable(QStringLiteral("first pitch of the note at %1 s at %2 s").arg(start).arg(firstPitch)));
    }
    // Nothing begins or ends within the held note: the splice in it is not
    // an attack.
    for (const PitchDetector::OnsetInfo& onset : onsets)
        QVERIFY2(onset.offset < heldFrom + 0.1 || onset.offset > heldTo - hop,
                 qPrintable(QStringLiteral("an onset at %1 s; onsets:%2").arg(onset.offset).arg(heard)));
}

void TestPitchDetector::badSizesAreRefused()
{
    PitchDetector detector;
    ScriptedPitchStrategy strategy;
    RecordingListener listener;
    detector.setPitchDetectionStrategy(&strategy);
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(16));
    QVERIFY(detector.setSubdivisions(2));

    // A zero subdivision count, a zero chunk and a chunk of 2^20 + 1 samples are each refused with
    // a logged line, leaving 16 and 2 in place. A chunk of 16 then still gives two results.
    QVERIFY(!detector.setSubdivisions(0));
    QCOMPARE(detector.getSubdivisions(), 2u);
    QVERIFY(!detector.setChunkSize(0));
    QVERIFY(!detector.setChunkSize((1u << 20) + 1));
    QCOMPARE(detector.getChunkSize(), 16u);
    QCOMPARE(m_log->takeLines().filter(QStringLiteral("refused")).size(), 3);

    detector.start();
    feed(detector, 300, 16);
    QVERIFY(waitForWorker(detector));
    QCOMPARE(listener.notes().size(), 2);
}

void TestPitchDetector::missingStrategiesAssert()
{
    PitchDetector detector;
    RecordingListener listener;
    detector.setListener(&listener);
    QVERIFY(detector.setChunkSize(8));

    feed(detector, 300, 8);
    QVERIFY(waitForWorker(detector));
    // With neither strategy set, a full chunk trips the recorded assertion, whose expression text
    // is checked, and yields no notes.
    QCOMPARE(m_asserts->expressions(), QStringList({"mp_onsetDetectionStrategy || mp_pitchDetectionStrategy"}));
    QVERIFY(listener.notes().isEmpty());

    // The detector carries on once strategies arrive.
    ScriptedPitchStrategy strategy;
    detector.setPitchDetectionStrategy(&strategy);
    feed(detector, 300, 8);
    QVERIFY(waitForWorker(detector));
    // The next chunk, with a pitch strategy now set, yields a result.
    QCOMPARE(listener.notes().size(), 1);
}

void TestPitchDetector::destructionDropsQueuedChunks()
{
    ScriptedPitchStrategy strategy;
    // Each chunk takes at least 20 ms, so the 50 fed chunks would need a second or more.
    // Destroying the detector must finish within 500 ms and leave some chunks unanalysed.
    strategy.beforeSubmitting = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    auto detector = std::make_unique<PitchDetector>();
    detector->setPitchDetectionStrategy(&strategy);
    QVERIFY(detector->setChunkSize(64));

    feed(*detector, 300, 64 * 50);
    const auto before = std::chrono::steady_clock::now();
    detector.reset();
    QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::milliseconds(500));
    QVERIFY(strategy.chunks.size() < 50);
}

QTEST_GUILESS_MAIN(TestPitchDetector)
#include "tst_pitchdetector.moc"
