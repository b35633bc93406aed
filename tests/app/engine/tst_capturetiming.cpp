// What the question engine's capture counts from and what it keeps: the
// microphone's zero point, and grades that arrive from the detector's thread
// around a retry or the end of a capture. Driven through the sequencer's
// callback body, without a device.

#include "audiosequencermarkerevent.h"
#include "imitationquestionengine.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetectionstrategy.h"
#include "pitchdetector.h"
#include "roleitemmodel.h"
#include "scorefixtures.h"
#include "timelinedriver.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

using EngineTest::AssertRecorder;
using EngineTest::TimeLineDriver;

namespace {

// Four quarter notes at 120: expected at 0.0, 0.5, 1.0 and 1.5 s.
const QString kFourQuarters = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";
const QList<double> kNoteTimes{0.0, 0.5, 1.0, 1.5};
const double kCaptureLead = 2.0;
const double kRate = 44100.0;

QVariantMap settingsMap(int captureType)
{
    return QVariantMap{{"playbackMetronomeCountIn", false}, {"playbackMetronome", false},
                       {"captureMetronomeCountIn", false},  {"captureMetronome", false},
                       {"capturePlayback", false},          {"captureType", captureType}};
}

// The student's zero point c: the position of marker 1004.
double captureZero(ImitationQuestionEngine& engine)
{
    for (const auto& region : engine.sequencer().markerRegions()) {
        if (region->id() == ImitationQuestionEngine::MarkerUserInputBegin)
            return region->position();
    }
    return -1.0;
}

// The answer's notes as the detector names them, in order.
QList<QPair<Pitch::Note, int>> answerNotes(const Score& answer)
{
    QList<QPair<Pitch::Note, int>> notes;
    for (const Score::NoteInfo& info : answer.noteInfoList())
        notes.append({info.note, Pitch::gmnToMidiOctave(info.octave)});
    return notes;
}

// Chunks of 441 frames (10 ms), one result each: a chunk that begins with a
// click gives the next expected note. A click lands on a chunk's first sample
// only when the detector's first sample is the input region's first frame.
class ClickStrategy : public PitchDetectionStrategy
{
public:
    explicit ClickStrategy(QList<double> frequencies)
        : m_frequencies(std::move(frequencies))
    {
    }
    void reset() override { m_clicks = 0; }
    void process(QVector<double>& chunk, PitchDetector* detector) override
    {
        if (chunk.first() > 0.5)
            detector->submitPitch(m_frequencies.at(m_clicks++ % m_frequencies.size()));
    }

private:
    QList<double> m_frequencies;
    int m_clicks = 0;
};


struct QuestionRig
{
    std::unique_ptr<Score> question = EngineTest::makeScore(kFourQuarters);
    std::unique_ptr<Score> answer = EngineTest::makeScore(kFourQuarters);
    ImitationQuestionEngine engine;

    explicit QuestionRig(int captureType)
    {
        engine.setPlayWithoutStream(true);
        engine.setSettingsMap(settingsMap(captureType));
        engine.setQuestionScore(question.get());
        engine.setAnswerScore(answer.get());
    }

    bool startAttempt()
    {
        QSignalSpy started(&engine, &ImitationQuestionEngine::started);
        engine.start();
        return started.wait(2000) || started.count() == 1;
    }
};

// The answer's notes from the first given on, sung on another thread as the
// detector's worker delivers them; times from the capture's zero point.
void singOnAnotherThread(MicNoteInputSource& mic, const Score& answer, const QList<double>& times, int first = 0)
{
    const auto notes = answerNotes(answer);
    std::thread detectorThread([&] {
        for (int i = 0; i < times.size(); ++i) {
            PitchDetector::NoteInfo info;
            info.note = notes.at(first + i).first;
            info.octave = notes.at(first + i).second;
            info.offset = kCaptureLead + times.at(i);
            mic.newNote(info);
        }
    });
    detectorThread.join();
}

QList<int> outcomeRows(RoleItemModel* model)
{
    QList<int> rows;
    for (int i = 0; i < model->rowCount(); ++i)
        rows << model->get(i).value("outcome").toInt();
    return rows;
}

} // namespace

class TestCaptureTiming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void microphoneCountsFromTheRegionsFirstFrame_data();
    void microphoneCountsFromTheRegionsFirstFrame();
    void retryDropsTheGradesOfTheAttemptBefore();
    void gradeQueuedAtTheCaptureEndIsShown();

private:
    std::unique_ptr<AssertRecorder> m_asserts;
    EngineTest::EngineInputs m_inputs;
};

void TestCaptureTiming::initTestCase()
{
    EngineTest::startEngine(QsLogging::InfoLevel);
    m_asserts = std::make_unique<AssertRecorder>();
    m_inputs.start();
}

void TestCaptureTiming::cleanupTestCase()
{
    m_inputs.stop();
}

void TestCaptureTiming::cleanup()
{
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestCaptureTiming::microphoneCountsFromTheRegionsFirstFrame_data()
{
    QTest::addColumn<int>("handlerBuffers");
    // Buffers of 512 frames the audio runs on while the main thread is still
    // in a captureBegin handler: none, about 46 ms, about 0.5 s.
    QTest::newRow("prompt main thread") << 0;
    QTest::newRow("46 ms handler") << 4;
    QTest::newRow("half a second handler") << 43;
}

void TestCaptureTiming::microphoneCountsFromTheRegionsFirstFrame()
{
    QFETCH(int, handlerBuffers);

    QuestionRig q(2);
    QList<double> frequencies;
    for (const auto& note : answerNotes(*q.answer))
        frequencies << Pitch::noteToFreq(note.first, note.second);
    ClickStrategy clicks(frequencies);
    PitchDetector detector;
    QVERIFY(detector.setChunkSize(441));
    QVERIFY(detector.setSubdivisions(1));
    detector.setPitchDetectionStrategy(&clicks);
    MicNoteInputSource mic(&detector);
    NoteInputManager* manager = NoteInputManager::getInstance();
    NoteInput* singing = manager->singingInput();
    singing->registerSource(&mic);
    singing->setActiveSource(&mic);
    auto restore = qScopeGuard([&] {
        singing->setActiveSource(manager->micSource());
        singing->unregisterSource(&mic);
    });

    QSignalSpy finished(&q.engine, &ImitationQuestionEngine::finished);
    QVERIFY(q.startAttempt());
    const double c = captureZero(q.engine);
    const qint64 regionStart = AudioRegion::frameAt(c - kCaptureLead, int(kRate));
    QSet<qint64> clickFrames;
    for (double t : kNoteTimes)
        clickFrames.insert(regionStart + std::llround((kCaptureLead + t) * kRate));

    TimeLineDriver driver(q.engine.sequencer());
    driver.setInput([&clickFrames](qint64 frame) { return clickFrames.contains(frame) ? short(30000) : short(0); });
    connect(&q.engine, &ImitationQuestionEngine::captureBegin, this, [&driver, handlerBuffers] {
        for (int i = 0; i < handlerBuffers; ++i)
            driver.process();
    });
    // Paced by the detector, whose ring holds less than the whole capture;
    // what its worker posted is taken once it is idle.
    while (driver.now() < c + kNoteTimes.last() + 0.1 && q.engine.sequencer().isPlaying()) {
        driver.process();
        QVERIFY(detector.wait());
        driver.deliver();
    }
    QVERIFY(detector.wait());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toDouble(), 1.0);

    // The detector's times are the clicks' places in the input region, exactly.
    QVERIFY(detector.wait());
    const QVector<PitchDetector::NoteInfo>& notes = detector.getSubmittedNotes();
    QCOMPARE(notes.size(), kNoteTimes.size());
    for (int i = 0; i < notes.size(); ++i)
        QVERIFY2(std::fabs(notes.at(i).offset - (kCaptureLead + kNoteTimes.at(i))) < 1e-9,
                 qPrintable(QString("note %1 at %2 s").arg(i).arg(notes.at(i).offset, 0, 'f', 6)));
}

void TestCaptureTiming::retryDropsTheGradesOfTheAttemptBefore()
{
    QuestionRig q(2);
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    QSignalSpy finished(&q.engine, &ImitationQuestionEngine::finished);
    QVERIFY(q.startAttempt());
    double c = captureZero(q.engine);
    {
        TimeLineDriver driver(q.engine.sequencer());
        driver.runUntil(c + 0.1);
    }
    QVERIFY(q.engine.noteInput()->isStarted());

    // The student asks for a retry while still singing: the retry is queued,
    // then the whole answer is graded on the detector's thread, and its grades
    // and its completion are queued behind it.
    q.engine.start();
    singOnAnotherThread(*mic, *q.answer, kNoteTimes);
    QSignalSpy started(&q.engine, &ImitationQuestionEngine::started);
    QVERIFY(started.wait(2000));
    QCoreApplication::processEvents();

    // The new attempt starts clean.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(q.engine.outcomeModel()->rowCount(), 0);
    QVERIFY(q.engine.sequencer().isPlaying());

    // ... and grades its own notes.
    c = captureZero(q.engine);
    TimeLineDriver driver(q.engine.sequencer());
    driver.runUntil(c + 0.1);
    singOnAnotherThread(*mic, *q.answer, {0.0, 0.5, 1.0});
    QTRY_COMPARE(q.engine.outcomeModel()->rowCount(), 3);
    QCOMPARE(finished.count(), 0);
    singOnAnotherThread(*mic, *q.answer, {1.5}, 3);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toDouble(), 1.0);
    QCOMPARE(outcomeRows(q.engine.outcomeModel()), (QList<int>{Evaluator::PERFECT, Evaluator::PERFECT,
                                                               Evaluator::PERFECT, Evaluator::PERFECT}));
}

void TestCaptureTiming::gradeQueuedAtTheCaptureEndIsShown()
{
    QuestionRig q(2);
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    QVERIFY(q.startAttempt());
    const double c = captureZero(q.engine);
    TimeLineDriver driver(q.engine.sequencer());
    driver.runUntil(c + 0.1);

    // The first note is graded on the detector's thread; before its grade is
    // delivered, the capture ends. The mark counts it, and so must the rows
    // shown with it.
    singOnAnotherThread(*mic, *q.answer, {0.0});
    QList<int> rowsAtFinish;
    double mark = -1.0;
    connect(&q.engine, &ImitationQuestionEngine::finished, this, [&](double score) {
        mark = score;
        rowsAtFinish = outcomeRows(q.engine.outcomeModel());
    });
    AudioSequencerMarkerEvent end(ImitationQuestionEngine::MarkerCaptureEnd, c + 10.0);
    QCoreApplication::sendEvent(&q.engine, &end);
    QTRY_COMPARE(mark, 0.25);
    QCOMPARE(rowsAtFinish, (QList<int>{Evaluator::PERFECT, Evaluator::WRONG, Evaluator::WRONG, Evaluator::WRONG}));
    QCOMPARE(outcomeRows(q.engine.outcomeModel()), rowsAtFinish);
}

QTEST_MAIN(TestCaptureTiming)
#include "tst_capturetiming.moc"
