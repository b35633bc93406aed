// The note inputs, their sources and the manager that builds them; taps and
// microphone notes graded through a real evaluator.

#include "scorefixtures.h"
#include "audiotimelineclock.h"
#include "evaluator.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetectionstrategy.h"
#include "pitchdetector.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using EngineTest::AssertRecorder;
using EngineTest::LogRecorder;

namespace {

// Four quarter notes at tempo 120: expected at 0.0, 0.5, 1.0 and 1.5 s.
const char* const kFourQuarters = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";

// A source that counts how it is started and stopped.
class CountingSource : public NoteInputSource
{
public:
    explicit CountingSource(const QString& name)
        : NoteInputSource(name)
    {
    }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// An input answered on the keyboard and graded for rhythm against a score.
struct KeyboardAnswer
{
    // grades is declared after evaluator, so the spy is connected to an evaluator that is already
    // constructed.
    explicit KeyboardAnswer(const Score& answer)
        : evaluator(answer), grades(&evaluator, &Evaluator::inputEvaluated)
    {
        input.registerSource(&keyboard);
        evaluator.setMode(Evaluator::RHYTHM);
        input.setEvaluator(&evaluator);
    }

    NoteInput input;
    KeyboardNoteInputSource keyboard;
    Evaluator evaluator;
    QSignalSpy grades;
};

// The first argument of each inputEvaluated signal is the index of the graded note.
QList<int> gradedIndices(const QSignalSpy& spy)
{
    QList<int> indices;
    for (const QList<QVariant>& args : spy)
        indices << args.at(0).toInt();
    return indices;
}

// The second argument carries the EvaluationEntry, whose rhythm accuracy is returned.
Evaluator::accuracy_e rhythmOf(const QSignalSpy& spy, int row)
{
    return qvariant_cast<Evaluator::EvaluationEntry>(spy.at(row).at(1)).rhythmAccuracy;
}

} // namespace

class TestNoteInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void managerBuildsTheSourcesAndInputs();
    void managerLooksUpInputsByName_data();
    void managerLooksUpInputsByName();
    void createNoteInputRegistersByFlags_data();
    void createNoteInputRegistersByFlags();

    void sourceRegistrationAndActivation();
    void startAndStopDriveEverySource();
    void startAssertions();

    void tapWhileMicrophoneIsActiveIsDiscarded();
    void tapIsTimedFromTheStartLessTheOffset_data();
    void tapIsTimedFromTheStartLessTheOffset();
    void tapIsDatedOnTheTimeLine_data();
    void tapIsDatedOnTheTimeLine();
    void tapBeforeStartOrAfterCompletionDoesNothing();
    void completingTapStopsAndDetaches();
    void explicitTimesAreGraded_data();
    void explicitTimesAreGraded();

    void microphoneNotesReachTheEvaluator();
    void lateNotesNeverReachADeletedEvaluator();
    void noteOfAnEarlierCaptureIsNeverGraded();

private:
    std::unique_ptr<Score> m_answer;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestNoteInput::initTestCase()
{
    EngineTest::startEngine();
    m_asserts = std::make_unique<AssertRecorder>();
    m_answer = EngineTest::makeScore(kFourQuarters);
    // The fixture must yield four notes, since the grading tests below index notes 0 to 3.
    QCOMPARE(m_answer->noteInfoList().size(), 4);
    QVERIFY(NoteInputManager::getInstance()->initialize());
}

void TestNoteInput::init()
{
    // Drops assertions and log lines left by the previous test, so each test sees only its own.
    m_asserts->take();
    LogRecorder::instance().clear();
}

void TestNoteInput::managerBuildsTheSourcesAndInputs()
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    MicNoteInputSource* mic = manager->micSource();
    KeyboardNoteInputSource* keyboard = manager->keyboardSource();
    QVERIFY(mic && keyboard);
    QCOMPARE(mic->name(), QString("mic"));
    QCOMPARE(keyboard->name(), QString("Keyboard"));
    QVERIFY(mic->detector());
    QCOMPARE(mic->detector()->getChunkSize(), 2048u);
    QCOMPARE(mic->detector()->getSubdivisions(), 2u);

    // All three inputs start with the microphone active.
    for (NoteInput* input : {manager->clappingInput(), manager->playingInput(), manager->singingInput()})
        QCOMPARE(input->activeSource(), static_cast<NoteInputSource*>(mic));
    // Only the clapping input also accepts the keyboard.
    QCOMPARE(manager->clappingInput()->sources(), (QSet<NoteInputSource*>{mic, keyboard}));
    QCOMPARE(manager->playingInput()->sources(), QSet<NoteInputSource*>{mic});
    QCOMPARE(manager->singingInput()->sources(), QSet<NoteInputSource*>{mic});

    QCOMPARE(manager->getSourceByType(NoteInputManager::SourceMicrophone), static_cast<NoteInputSource*>(mic));
    QCOMPARE(manager->getSourceByType(NoteInputManager::SourceKeyboard), static_cast<NoteInputSource*>(keyboard));
    // No MIDI source is built, so the lookup by that type yields null.
    QCOMPARE(manager->getSourceByType(NoteInputManager::SourceMidi), static_cast<NoteInputSource*>(nullptr));
    QCOMPARE(manager->getTypeBySource(keyboard), int(NoteInputManager::SourceKeyboard));
    CountingSource stranger("stranger");
    // A source the manager did not build maps to type 0.
    QCOMPARE(manager->getTypeBySource(&stranger), 0);

    // A second initialisation keeps what engines already hold.
    QVERIFY(manager->initialize());
    QCOMPARE(manager->micSource(), mic);
}

void TestNoteInput::managerLooksUpInputsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("which"); // 0 clapping, 1 playing, 2 singing, -1 none
    QTest::newRow("clapping") << "clapping" << 0;
    QTest::newRow("upper case") << "PLAYING" << 1;
    QTest::newRow("mixed case") << "Singing" << 2;
    QTest::newRow("unknown") << "humming" << -1;
}

void TestNoteInput::managerLooksUpInputsByName()
{
    QFETCH(QString, name);
    QFETCH(int, which);
    NoteInputManager* manager = NoteInputManager::getInstance();
    const QList<NoteInput*> inputs{manager->clappingInput(), manager->playingInput(), manager->singingInput()};
    // Names match regardless of case. An unknown name yields null and fires an assertion recorded
    // as "0".
    QCOMPARE(manager->getInputByName(name), which < 0 ? nullptr : inputs.at(which));
    QCOMPARE(m_asserts->take(), which < 0 ? QStringList{"0"} : QStringList());
}

void TestNoteInput::createNoteInputRegistersByFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("mic");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("micActive");
    // From these rows, 4 registers the keyboard and 6 adds the microphone, which then becomes
    // active. 16 registers neither source and leaves no active source.
    QTest::newRow("microphone and keyboard") << 6 << true << true << true;
    QTest::newRow("keyboard") << 4 << false << true << false;
    QTest::newRow("midi only") << 16 << false << false << false;
}

void TestNoteInput::createNoteInputRegistersByFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, mic);
    QFETCH(bool, keyboard);
    QFETCH(bool, micActive);
    NoteInputManager* manager = NoteInputManager::getInstance();
    // The caller owns the returned input.
    std::unique_ptr<NoteInput> input(manager->createNoteInput(flags));
    QCOMPARE(input->sources().contains(manager->micSource()), mic);
    QCOMPARE(input->sources().contains(manager->keyboardSource()), keyboard);
    QCOMPARE(input->activeSource() == manager->micSource(), micActive);
    QCOMPARE(input->activeSource() == nullptr, !mic && !keyboard);
}

void TestNoteInput::sourceRegistrationAndActivation()
{
    NoteInput input;
    CountingSource first("first");
    CountingSource second("second");

    input.registerSource(&first);
    input.registerSource(&second);
    // The first source registered becomes the active one.
    QCOMPARE(input.activeSource(), &first);
    QVERIFY(!LogRecorder::instance().linesContaining("registering first").isEmpty());

    input.setActiveSource(&second);
    QCOMPARE(input.activeSource(), &second);
    QVERIFY(!LogRecorder::instance().linesContaining("setting as active: second").isEmpty());

    // Unregistering leaves the active source as it was.
    input.unregisterSource(&second);
    QCOMPARE(input.activeSource(), &second);
    QVERIFY(!input.sources().contains(&second));

    input.setActiveSource(&second);
    // Activating a source that is no longer registered fires the contains assertion and leaves the
    // active source unchanged.
    QCOMPARE(m_asserts->take(), QStringList{"m_sourceList.contains(src)"});
    QCOMPARE(input.activeSource(), &second);

    input.registerSource(nullptr);
    input.setActiveSource(nullptr);
    // Registering null fires "src". Activating null fires "src" and then the contains check,
    // giving three entries in that order.
    QCOMPARE(m_asserts->take(), (QStringList{"src", "src", "m_sourceList.contains(src)"}));

    // A source that goes away leaves no dangling pointer behind.
    {
        CountingSource transient("transient");
        input.registerSource(&transient);
        input.setActiveSource(&transient);
    }
    QCOMPARE(input.sources(), QSet<NoteInputSource*>{&first});
    QCOMPARE(input.activeSource(), static_cast<NoteInputSource*>(nullptr));
}

void TestNoteInput::startAndStopDriveEverySource()
{
    Evaluator evaluator(*m_answer);
    NoteInput input;
    CountingSource active("active");
    CountingSource idle("idle");
    input.registerSource(&active);
    input.registerSource(&idle);
    input.setEvaluator(&evaluator);

    // start() starts every registered source, active or idle, and attaches the input to each.
    input.start(2.0);
    QVERIFY(input.isStarted());
    QCOMPARE(active.starts + idle.starts, 2);
    QCOMPARE(active.input(), &input);
    QCOMPARE(idle.input(), &input);

    // reset() only clears the flag: sources stay started and attached.
    input.reset();
    QVERIFY(!input.isStarted());
    QCOMPARE(active.stops + idle.stops, 0);
    QCOMPARE(active.input(), &input);

    input.start(2.0);
    input.stop();
    // stop() stops both sources and detaches the input from both.
    QCOMPARE(active.stops + idle.stops, 2);
    QCOMPARE(active.input(), static_cast<NoteInput*>(nullptr));
    QCOMPARE(idle.input(), static_cast<NoteInput*>(nullptr));

    // A stopped input stops nothing again.
    input.stop();
    QCOMPARE(active.stops + idle.stops, 2);
    QVERIFY(m_asserts->take().isEmpty());
}

void TestNoteInput::startAssertions()
{
    Evaluator evaluator(*m_answer);
    NoteInput input;
    CountingSource source("source");
    input.registerSource(&source);

    input.start(0.0);
    // Starting without an evaluator fires the assertion and leaves the input stopped.
    QCOMPARE(m_asserts->take(), QStringList{"mp_evaluator"});
    QVERIFY(!input.isStarted());

    input.setEvaluator(&evaluator);
    input.start(0.0);
    input.start(0.0);
    // A second start while started fires "!m_isStarted" and does not start the source again.
    QCOMPARE(m_asserts->take(), QStringList{"!m_isStarted"});
    QCOMPARE(source.starts, 1);

    input.reset();
    // After reset() the input can be started again without an assertion.
    input.start(0.0);
    QVERIFY(m_asserts->take().isEmpty());
    QCOMPARE(source.starts, 2);
    input.stop();
}

void TestNoteInput::tapWhileMicrophoneIsActiveIsDiscarded()
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    // Flags 6 register both sources, with the microphone active.
    std::unique_ptr<NoteInput> input(manager->createNoteInput(6));
    Evaluator evaluator(*m_answer);
    evaluator.setMode(Evaluator::RHYTHM);
    QSignalSpy grades(&evaluator, &Evaluator::inputEvaluated);
    input->setEvaluator(&evaluator);
    input->start(0.0);

    manager->keyboardSource()->keyPressEvent(nullptr);
    QCOMPARE(grades.count(), 0);
    // With the microphone active, both events of the key press are discarded: the tap and its
    // trailing NONE, giving two log lines.
    QCOMPARE(LogRecorder::instance().linesContaining("discarding input from inactive source source...").size(), 2);

    input->setActiveSource(manager->keyboardSource());
    manager->keyboardSource()->keyPressEvent(nullptr);
    // With the keyboard active, the same press is graded as note 0.
    QCOMPARE(gradedIndices(grades), QList<int>{0});
    input->stop();
}

void TestNoteInput::tapIsTimedFromTheStartLessTheOffset_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<QList<int>>("graded");
    // The tap comes a few milliseconds after the start: with no offset it
    // meets the first note; with 2 s it is far too early and is ignored.
    QTest::newRow("no offset") << 0.0 << QList<int>{0};
    QTest::newRow("offset 2 s") << 2.0 << QList<int>{};
    // -1 s puts "now" at about 1.0 s: the third note.
    QTest::newRow("offset -1 s") << -1.0 << QList<int>{2};
}

void TestNoteInput::tapIsTimedFromTheStartLessTheOffset()
{
    QFETCH(double, offset);
    QFETCH(QList<int>, graded);

    KeyboardAnswer rig(*m_answer);
    // The tap's time is the wall time since start() less the offset.
    rig.input.start(offset);
    rig.keyboard.keyPressEvent(nullptr);
    QCOMPARE(gradedIndices(rig.grades), graded);
    if (!graded.isEmpty())
        QCOMPARE(rhythmOf(rig.grades, 0), Evaluator::PERFECT);
    rig.input.stop();
}

void TestNoteInput::tapIsDatedOnTheTimeLine_data()
{
    QTest::addColumn<double>("heard");    // the position the time line published
    QTest::addColumn<bool>("published");
    QTest::addColumn<QList<int>>("graded");
    // The capture starts at 10.0 s on the time line, 2 s before its zero
    // point: the wall clock since start() plays no part.
    QTest::newRow("at the zero point") << 12.0 << true << QList<int>{0};
    QTest::newRow("a second later") << 13.0 << true << QList<int>{2};
    QTest::newRow("in the lead-in") << 10.5 << true << QList<int>{};
    QTest::newRow("time line not begun") << 0.0 << false << QList<int>{};
}

void TestNoteInput::tapIsDatedOnTheTimeLine()
{
    QFETCH(double, heard);
    QFETCH(bool, published);
    QFETCH(QList<int>, graded);

    AudioTimeLineClock clock;
    if (published)
        clock.publish(AudioTimeLineClock::now(), heard, 0.01);
    KeyboardAnswer rig(*m_answer);
    // Dates taps on this clock, with the capture starting at 10.0 s on the time line.
    rig.input.setTimeLine(&clock, 10.0);
    rig.input.start(2.0);
    rig.keyboard.keyPressEvent(nullptr);
    QCOMPARE(gradedIndices(rig.grades), graded);
    if (!graded.isEmpty())
        QCOMPARE(rhythmOf(rig.grades, 0), Evaluator::PERFECT);
    if (!published)
        QVERIFY(!LogRecorder::instance().linesContaining("the time line has not begun").isEmpty());
    rig.input.stop();
    rig.input.setTimeLine(nullptr, 0.0);
}

void TestNoteInput::tapBeforeStartOrAfterCompletionDoesNothing()
{
    KeyboardAnswer rig(*m_answer);

    rig.keyboard.keyPressEvent(nullptr);
    // Neither a key press nor a direct handleInput grades anything before start().
    rig.input.handleInput(&rig.keyboard, Pitch::C, -1, 0.0);
    QCOMPARE(rig.grades.count(), 0);

    // A tap far beyond the last note ends the capture by overflow.
    rig.input.start(0.0);
    // 10.0 s is far past the last note at 1.5 s.
    rig.input.handleInput(&rig.keyboard, Pitch::C, -1, 10.0);
    QVERIFY(!rig.input.isStarted());
    rig.grades.clear();

    rig.keyboard.keyPressEvent(nullptr);
    rig.input.handleInput(&rig.keyboard, Pitch::C, -1, 0.0);
    // Once the overflow has ended the capture, later input grades nothing.
    QCOMPARE(rig.grades.count(), 0);
    QVERIFY(m_asserts->take().isEmpty());
}

void TestNoteInput::completingTapStopsAndDetaches()
{
    // A single whole note, so one tap can complete the capture.
    const auto single = EngineTest::makeScore("[ \\meter<\"4/4\"> \\bpm<120> c1/1 ]");
    KeyboardAnswer rig(*single);
    QSignalSpy finished(&rig.input, &NoteInput::inputFinished);
    rig.input.start(0.0);

    // The only note: the tap completes the capture. The input stops and lets
    // go of the keyboard, so the tap's trailing NONE event is not sent.
    rig.keyboard.keyPressEvent(nullptr);
    QCOMPARE(gradedIndices(rig.grades), QList<int>{0});
    QCOMPARE(finished.count(), 1);
    QVERIFY(!rig.input.isStarted());
    QCOMPARE(rig.keyboard.input(), static_cast<NoteInput*>(nullptr));
    QCOMPARE(LogRecorder::instance().linesContaining("emitting inputFinished").size(), 1);
    QCOMPARE(LogRecorder::instance().linesContaining("note: NONE").size(), 0);

    // A tap that does not complete sends its NONE event, which grades nothing.
    LogRecorder::instance().clear();
    rig.input.reset();
    rig.evaluator.reset();
    // With an offset of 2 s the tap comes about 2 s before the only note and does not complete the
    // capture. It yields one grade, and its NONE event adds none.
    rig.input.start(2.0);
    rig.keyboard.keyPressEvent(nullptr);
    QCOMPARE(rig.grades.count(), 1);
    QCOMPARE(LogRecorder::instance().linesContaining("note: NONE").size(), 1);
    rig.input.stop();
}

void TestNoteInput::explicitTimesAreGraded_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("grade");
    // Times are given on the input's clock; the offset of 2 s is taken off.
    QTest::newRow("perfect") << 3.07 << 2 << int(Evaluator::PERFECT);
    QTest::newRow("late") << 2.6 << 1 << int(Evaluator::LATE);
    QTest::newRow("very early") << 1.8 << 0 << int(Evaluator::VERY_EARLY);
    QTest::newRow("too early") << 1.7 << -1 << 0;
}

void TestNoteInput::explicitTimesAreGraded()
{
    QFETCH(double, time);
    QFETCH(int, index);
    QFETCH(int, grade);

    KeyboardAnswer rig(*m_answer);
    rig.input.start(2.0);
    rig.input.handleInput(&rig.keyboard, Pitch::C, -1, time);
    if (index < 0) {
        QCOMPARE(rig.grades.count(), 0);
    } else {
        QCOMPARE(gradedIndices(rig.grades), QList<int>{index});
        QCOMPARE(int(rhythmOf(rig.grades, 0)), grade);
    }
    rig.input.stop();
}

void TestNoteInput::microphoneNotesReachTheEvaluator()
{
    // A detector and microphone of the test's own, not the manager's.
    PitchDetector detector;
    MicNoteInputSource mic(&detector);
    NoteInput input;
    input.registerSource(&mic);
    Evaluator evaluator(*m_answer);
    evaluator.setMode(Evaluator::PITCH);
    QSignalSpy grades(&evaluator, &Evaluator::inputEvaluated);
    input.setEvaluator(&evaluator);

    PitchDetector::NoteInfo note;
    note.note = Pitch::C;
    note.octave = 4;
    // Less the start offset of 2.0 s this is 0.1 s, near note 0.
    note.offset = 2.1;

    mic.newNote(note);
    QCOMPARE(grades.count(), 0); // not started

    input.start(2.0);
    // start() makes the microphone the detector's listener.
    QCOMPARE(detector.getListener(), static_cast<PitchListener*>(&mic));
    mic.newNote(PitchDetector::NoteInfo()); // NONE is ignored
    QCOMPARE(grades.count(), 0);
    mic.newNote(note);
    QCOMPARE(gradedIndices(grades), QList<int>{0});
    QCOMPARE(qvariant_cast<Evaluator::EvaluationEntry>(grades.at(0).at(1)).pitchAccuracy, Evaluator::PERFECT);
    input.stop();
}

void TestNoteInput::lateNotesNeverReachADeletedEvaluator()
{
    // A detector thread keeps delivering notes while the owner of the capture
    // stops the input, lets go of the evaluator and deletes it. The sanitizer
    // builds turn a late note into a reported use after free.
    PitchDetector detector;
    MicNoteInputSource mic(&detector);
    NoteInput input;
    input.registerSource(&mic);
    const auto longAnswer = EngineTest::makeScore(
        "[ \\meter<\"4/4\"> \\bpm<240> c1/16 d e f g a b c2 c1 d e f g a b c2 c1 d e f g a b c2 c1 d e f g a b c2 ]");

    // Fifty rounds, each with a fresh evaluator on the heap, raise the chance that a note arrives
    // during the stop and the delete.
    for (int round = 0; round < 50; ++round) {
        auto* evaluator = new Evaluator(*longAnswer);
        evaluator->setMode(Evaluator::PITCH);
        input.setEvaluator(evaluator);
        input.start(0.0);

        std::atomic<bool> go{true};
        // Sends D4 without pause, advancing the offset by 1 ms per note.
        std::thread detectorThread([&] {
            PitchDetector::NoteInfo note;
            note.note = Pitch::D;
            note.octave = 4;
            note.offset = 0.0;
            while (go.load()) {
                mic.newNote(note);
                note.offset += 0.001;
            }
        });
        QThread::usleep(200);
        input.stop();
        input.setEvaluator(nullptr);
        // The evaluator is deleted while the thread is still sending notes for another 200 µs.
        delete evaluator;
        QThread::usleep(200);
        go.store(false);
        detectorThread.join();
    }
    QVERIFY(m_asserts->take().isEmpty());
}

namespace {

// Reports for every chunk the pitch its first sample encodes (value x 10 Hz).
class EncodedPitchStrategy : public PitchDetectionStrategy
{
public:
    void reset() override {}
    void process(QVector<double>& chunk, PitchDetector* detector) override
    {
        // Scales the chunk's first value back to the short it came from and multiplies by 10: a
        // sample of 44 read as 44/32768 gives 440 Hz.
        detector->submitPitch(std::round(chunk.first() * 32768.0) * 10.0);
    }
};

} // namespace

void TestNoteInput::noteOfAnEarlierCaptureIsNeverGraded()
{
    // A feeder thread captures without pause; the samples of capture k encode
    // its pitch: A4 for odd k, C5 for even k, each graded by an evaluator that
    // expects only that pitch. Between captures the input is stopped and
    // started again: a note from a chunk begun in the capture before would be
    // graded off pitch.
    EncodedPitchStrategy strategy;
    PitchDetector detector;
    // Small chunks, so the detector reports many pitches within each capture of about 300 µs.
    QVERIFY(detector.setChunkSize(64));
    QVERIFY(detector.setSubdivisions(1));
    detector.setPitchDetectionStrategy(&strategy);
    MicNoteInputSource mic(&detector);
    NoteInput input;
    input.registerSource(&mic);

    // Every expected note in each answer is the same pitch, so any note of the other pitch is
    // graded off.
    const auto oddAnswer = EngineTest::makeScore(QStringLiteral("[ \\meter<\"4/4\"> \\bpm<120> ") +
                                                 QString("a1/16 ").repeated(64) + "]");
    const auto evenAnswer = EngineTest::makeScore(QStringLiteral("[ \\meter<\"4/4\"> \\bpm<120> ") +
                                                  QString("c2/16 ").repeated(64) + "]");
    Evaluator odd(*oddAnswer);
    Evaluator even(*evenAnswer);
    std::atomic<int> graded{0};
    std::atomic<int> offPitch{0};
    for (Evaluator* evaluator : {&odd, &even}) {
        evaluator->setMode(Evaluator::PITCH);
        // The lambda runs on whichever thread emits, which is why the counters are atomic.
        connect(evaluator, &Evaluator::inputEvaluated, this,
                [&](int, const Evaluator::EvaluationEntry& entry) {
                    // Skipped entries count neither as graded nor as off pitch.
                    if (entry.skipped)
                        return;
                    ++graded;
                    if (entry.pitchAccuracy != Evaluator::PERFECT)
                        ++offPitch;
                },
                Qt::DirectConnection);
    }
    // Samples that come back as 440 Hz and 520 Hz (C5 within a semitone).
    const short oddSample = 44;
    const short evenSample = 52;

    // sample is the value the feeder writes next. fed is the last value it has actually handed to
    // the microphone.
    std::atomic<short> sample{oddSample};
    std::atomic<short> fed{0};
    std::atomic<bool> go{true};
    std::thread feeder([&] {
        while (go.load()) {
            const short value = sample.load();
            mic.newSample(0.0, value);
            fed.store(value);
            std::this_thread::yield();
        }
    });
    for (int capture = 1; capture <= 400; ++capture) {
        // The input is stopped before the evaluator is swapped and reset.
        input.stop();
        Evaluator* evaluator = capture % 2 ? &odd : &even;
        evaluator->reset();
        input.setEvaluator(evaluator);
        // Every sample fed from here on carries the new capture's pitch.
        const short value = capture % 2 ? oddSample : evenSample;
        sample.store(value);
        // The value alternates between captures, so fed equals it only once the feeder has written
        // the new pitch.
        while (fed.load() != value)
            std::this_thread::yield();
        input.start(0.0);
        QThread::usleep(300);
    }
    input.stop();
    go.store(false);
    feeder.join();
    // Waits for the detector to finish its pending chunks, so the counts below are final.
    QVERIFY(detector.wait());

    // At least one note must have been graded, and none of them off pitch.
    QVERIFY(graded.load() > 0);
    QCOMPARE(offPitch.load(), 0);
    QVERIFY(m_asserts->take().isEmpty());
}

QTEST_MAIN(TestNoteInput)
#include "tst_noteinput.moc"
