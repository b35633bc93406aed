#include "fakestrategies.h"

#include "debugging.h"

#include <QtTest>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_THREAD__)
// QThread::wait() returns at once for a thread that has already finished,
// without touching the primitive that finish() signalled; ThreadSanitizer then
// sees the destruction of that wait condition race with its last wake-up. Both
// accesses are inside Qt, which is not instrumented.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace {
const int kChunk = 2048;
const int kMinuteOfSamples = 60 * 44100;
const int kMostRestarts = 30000;

// Every sample carries the number of the restart the main thread had announced
// when the sample was fed (as a 16-bit value, so it comes back as a whole
// number). Before its start() number k, the main thread waits until the
// producer has read k: every sample carrying a smaller number was then fed
// before that start(), and a chunk holding one must never be analysed after it.
class EpochStrategy : public PitchDetectionStrategy
{
public:
    void reset() override { ++m_starts; }

    void process(QVector<double>& chunk, PitchDetector* detector) override
    {
        ++analysed;
        for (double sample : chunk) {
            if (decodeFrequency(sample) < m_starts) {
                ++violations;
                break;
            }
        }
        for (unsigned i = 0; i < detector->getSubdivisions(); ++i)
            detector->submitPitch(decodeFrequency(chunk.first()) > 0 ? 440.0 : 0.0);
    }

    std::atomic<int> analysed{0};
    int violations = 0;

private:
    int m_starts = -1; // the first start() is restart 0
};

// Reads the expected notes the way the real heuristics do.
class ExpectationReader : public PitchDetectionHeuristic
{
public:
    explicit ExpectationReader(PitchDetector* detector)
        : PitchDetectionHeuristic(QStringLiteral("reader"), detector)
    {
    }

    bool process(PitchDetector::NoteInfo& note) override
    {
        const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
        const int attained = mp_detector->getAttainedCount();
        if (attained < expected.size())
            note.octave = expected.at(attained).octave;
        return true;
    }
};

QList<PitchDetector::NoteInfo> expectedNotesFor(int restart)
{
    QList<PitchDetector::NoteInfo> notes;
    for (int i = 0; i < restart % 4; ++i) {
        PitchDetector::NoteInfo note;
        note.note = Pitch::A;
        note.octave = 3 + i;
        note.offset = 2.0 + i;
        notes.append(note);
    }
    return notes;
}

class CountingListener : public PitchListener
{
public:
    void newNote(const PitchDetector::NoteInfo&) override { ++notes; }
    int notes = 0;
};
} // namespace

// A producer thread feeds samples while the main thread restarts the detector,
// swaps its listener and assigns expected notes. Meant to run under
// ThreadSanitizer as well.
class TestDetectorThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restartsWhileSamplesFlow();
};

void TestDetectorThread::initTestCase()
{
    Debugging::initialize();
    Debugging::setLoggingLevel(QsLogging::ErrorLevel);
}

void TestDetectorThread::restartsWhileSamplesFlow()
{
    PitchDetector detector;
    EpochStrategy strategy;
    ExpectationReader reader(&detector);
    CountingListener first;
    CountingListener second;
    detector.setPitchDetectionStrategy(&strategy);
    detector.addHeuristic(&reader);
    QVERIFY(detector.setChunkSize(kChunk));
    QVERIFY(detector.setSubdivisions(2));
    detector.setListener(&first);
    detector.start();

    std::atomic<int> announced(0);
    std::atomic<int> read(0);
    std::atomic<int> fed(0);
    std::atomic<bool> done(false);
    std::thread producer([&detector, &announced, &read, &fed, &done] {
        for (int i = 0; i < kMinuteOfSamples; ++i) {
            const int number = announced.load();
            read = number;
            detector.addSample(static_cast<short>(number));
            fed = i + 1;
            if (i % kChunk == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    // Restarts fall within chunks and across several; every eighth capture
    // lasts until the worker has analysed something. Between restarts the
    // main thread keeps changing the expected notes and the listener while
    // the worker analyses.
    const int spacings[] = {100, 1500, 2048, 2100, 5000, 9000, 20000};
    int restarts = 0;
    int assignments = 0;
    while (!done && restarts < kMostRestarts) {
        announced = ++restarts;
        while (read.load() < restarts && !done)
            std::this_thread::yield();
        detector.start();

        const int until = fed.load() + spacings[restarts % 7];
        const int analysed = strategy.analysed.load();
        while (!done && (fed.load() < until || (restarts % 8 == 0 && strategy.analysed.load() == analysed))) {
            ++assignments;
            detector.setExpectedNoteList(expectedNotesFor(assignments));
            detector.setListener(assignments % 2 ? &second : &first);
            detector.m_noiseFloor = 0.00001;
            detector.m_peakAmplitude = 1.0;
            std::this_thread::yield();
        }
    }
    producer.join();
    QVERIFY(waitForWorker(detector));

    QCOMPARE(strategy.violations, 0);
    QVERIFY(restarts > 1);
    QVERIFY(strategy.analysed > 0);
    QVERIFY(first.notes + second.notes > 0);

    // Still sound afterwards: a clean capture is dated from zero.
    RecordingListener listener;
    detector.setListener(&listener);
    detector.setExpectedNoteList({});
    announced = ++restarts;
    detector.start();
    feed(detector, static_cast<short>(restarts), 2 * kChunk);
    QVERIFY(waitForWorker(detector));
    const QVector<PitchDetector::NoteInfo> notes = listener.notes();
    QCOMPARE(notes.size(), 4);
    for (int i = 0; i < notes.size(); ++i)
        QCOMPARE(notes.at(i).offset, i * 1024 / 44100.0);
}

QTEST_GUILESS_MAIN(TestDetectorThread)
#include "tst_detectorthread.moc"
