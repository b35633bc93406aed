// The microphone as a note source, through the engine's time line driven
// buffer by buffer (no device) and the real detector: sung tones and claps
// graded with their times, also when the capture's start reaches the main
// thread late; the debug record of a question and its capture file.

#include "arvolin.h"
#include "evaluator.h"
#include "imitationquestionengine.h"
#include "imitationquestionsettings.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "micsignals.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetector.h"
#include "questionrecord.h"
#include "roleitemmodel.h"
#include "scorefixtures.h"
#include "timelinedriver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>

using EngineTest::AssertRecorder;
using EngineTest::LogRecorder;
using EngineTest::MicTake;
using EngineTest::TimeLineDriver;

namespace {

// Notes at 0.0, 0.5, 1.0 and 1.5 s after the zero point.
const QString kSteps = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";
const QList<double> kStepFrequencies{261.63, 293.66, 329.63, 349.23};
const QList<double> kStepTimes{0.0, 0.5, 1.0, 1.5};

// Builds the engine's settings with every count-in, metronome and playback during capture switched
// off, so the take holds only what the performance writes into it. The tests pass 2 for the sung
// questions and 1 for the clapped and tapped ones.
QVariantMap settingsMap(int captureType)
{
    return QVariantMap{{"playbackMetronomeCountIn", false}, {"playbackMetronome", false},
                       {"captureMetronomeCountIn", false},  {"captureMetronome", false},
                       {"capturePlayback", false},          {"captureType", captureType}};
}

// The manager is one instance shared by every test in the run. initTestCase initializes it once,
// so sources and inputs persist from one test to the next.
NoteInputManager* manager()
{
    return NoteInputManager::getInstance();
}

// The manager's microphone source. Its detector outlives each attempt, so state such as the
// expected note list carries over from one attempt into the next.
MicNoteInputSource* mic()
{
    return manager()->micSource();
}

// Walks the sequencer's marker regions and returns the position in seconds on the time line of the
// one with this id. Returns -1.0 when no region matches.
double markerPosition(ImitationQuestionEngine& engine, int id)
{
    for (const auto& region : engine.sequencer().markerRegions()) {
        if (region->id() == id)
            return region->position();
    }
    return -1.0;
}

// The engine is given raw pointers to the three scores. Because the scores are declared before
// engine, they are destroyed after it.
struct Attempt
{
    std::unique_ptr<Score> question;
    std::unique_ptr<Score> answer;
    std::unique_ptr<Score> input;
    std::unique_ptr<ImitationQuestionEngine> engine;
};

Attempt makeQuestion(int captureType)
{
    Attempt q;
    // Question and answer are built from the same notation, so the expected answer is exactly what
    // was asked.
    q.question = EngineTest::makeScore(kSteps);
    q.answer = EngineTest::makeScore(kSteps);
    q.input = std::make_unique<Score>();
    q.engine = std::make_unique<ImitationQuestionEngine>();
    q.engine->setPlayWithoutStream(true);
    q.engine->setSettingsMap(settingsMap(captureType));
    q.engine->setQuestionScore(q.question.get());
    q.engine->setAnswerScore(q.answer.get());
    q.engine->setInputScore(q.input.get());
    return q;
}

// One attempt's outcome as the student sees it, and the time of every event
// the evaluator was given (seconds from the zero point).
struct Result
{
    // One outcome value per row of the engine's outcome model, read after the attempt ends.
    QList<int> rows;
    // Stays -1.0 when finished never arrives, so a comparison with 1.0 or 0.0 fails.
    double outcome = -1.0;
    // Filled by the evaluator's input probe under the mutex in playAttempt, in the order the
    // evaluator received the events.
    QList<double> times;
};

// What the student does, relative to the zero point c of the turn.
using Performance = std::function<void(MicTake& take, double c)>;

// Plays one attempt of the question; the capture's start (marker 1003) reaches
// the main thread lateBuffers buffers after the buffer that holds it.
Result playAttempt(Attempt& q, const Performance& perform, int lateBuffers = 0)
{
    Result result;
    ImitationQuestionEngine& engine = *q.engine;
    QSignalSpy started(&engine, &ImitationQuestionEngine::started);
    QSignalSpy finished(&engine, &ImitationQuestionEngine::finished);
    engine.start();
    // started may be emitted inside start() itself, before wait() listens. wait() then times out
    // with false although count() is already 1, hence the second test. With neither, the empty
    // result is returned.
    if (!started.wait(2000) && started.count() == 0)
        return result;

    std::mutex mutex;
    // The probe records the offset of every event the evaluator is handed. The lock keeps appends
    // made from different threads from interleaving.
    engine.evaluator()->setInputProbe([&](Pitch::Note, int, double offset) {
        std::lock_guard<std::mutex> lock(mutex);
        result.times << offset;
    });

    // c is the zero point of the turn and the base for every time in kStepTimes. captureBegin lies
    // earlier on the time line.
    const double c = markerPosition(engine, ImitationQuestionEngine::MarkerUserInputBegin);
    const double captureBegin = markerPosition(engine, ImitationQuestionEngine::MarkerCaptureBegin);
    // The take runs one second past the sequence, so every frame the driver asks for lies inside
    // it.
    MicTake take(engine.sequencer().duration() + 1.0);
    perform(take, c);

    TimeLineDriver driver(engine.sequencer());
    driver.setInput([&take](qint64 frame) { return take.at(frame); });
    PitchDetector* detector = mic()->detector();
    // -1 until the buffer holding captureBegin is reached, then counts buffers from that one.
    int held = -1;
    while (engine.sequencer().isPlaying() && finished.isEmpty()) {
        // True only for the first buffer whose end, now() plus kFrames/kRate seconds, passes
        // captureBegin.
        const bool holdsCaptureBegin = held < 0 && driver.now() + TimeLineDriver::kFrames / TimeLineDriver::kRate > captureBegin;
        if (holdsCaptureBegin)
            held = 0;
        // With lateBuffers 3, held is 0, 1 and 2 on the buffer holding the start and the two after
        // it, so deliver() is skipped for those three. The fourth buffer (held 3) delivers. With
        // lateBuffers 0, the holding buffer delivers at once.
        const bool deliverNow = held < 0 || held >= lateBuffers;
        driver.process();
        if (deliverNow)
            driver.deliver();
        // Counting stops once held passes lateBuffers, so from then on every buffer is delivered.
        if (held >= 0 && held <= lateBuffers)
            ++held;
        // The detector keeps pace with the time line, as it does in real time.
        detector->wait();
        // Lets queued signals, such as finished, reach the spies between buffers.
        QCoreApplication::processEvents();
    }
    // After the sequencer stops, up to 50 waits of 10 ms are given for finished to arrive.
    for (int i = 0; i < 50 && finished.isEmpty(); ++i)
        QTest::qWait(10);

    // The probe's lambda captures result and mutex, which are locals of this function, so it is
    // removed before returning.
    engine.evaluator()->setInputProbe(nullptr);
    if (!finished.isEmpty())
        result.outcome = finished.first().at(0).toDouble();
    RoleItemModel* model = engine.outcomeModel();
    for (int i = 0; i < model->rowCount(); ++i)
        result.rows << model->get(i).value("outcome").toInt();
    return result;
}

// Each tone is its step frequency times ratio, begins at c + step time + shift, and lasts 0.35 s,
// which is shorter than the 0.5 s spacing, so the four tones are separated by silence.
Performance sing(double ratio, double shift = 0.0)
{
    return [ratio, shift](MicTake& take, double c) {
        for (int i = 0; i < kStepTimes.size(); ++i)
            take.tone(kStepFrequencies.at(i) * ratio, c + kStepTimes.at(i) + shift, 0.35);
    };
}

// Room noise, when asked for, is written over the whole take before the four claps.
Performance clap(double shift, double noise = 0.0)
{
    return [shift, noise](MicTake& take, double c) {
        if (noise > 0.0)
            take.roomNoise(noise);
        for (double t : kStepTimes)
            take.clap(c + t + shift);
    };
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a missing file compares unequal to
    // one that was written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads an unsigned 32-bit little-endian value starting at byte at. For example, the bytes 44 AC
// 00 00 give 0xAC44 = 44100.
quint32 le32(const QByteArray& data, int at)
{
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 | quint32(quint8(data[at + 2])) << 16
        | quint32(quint8(data[at + 3])) << 24;
}

} // namespace

class TestMicNoteInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sungTonesGradedInPitch_data();
    void sungTonesGradedInPitch();
    void clapsAreTaps_data();
    void clapsAreTaps();
    void noneIsIgnoredAndNothingOutsideAnAttempt();
    void debugRecordAndCapture();
    void plantedLinksAreNotFollowed();

private:
    // Receives the question records for the whole run and is removed with the test object.
    QTemporaryDir m_records;
    // Collects the expressions of assertions that fire; cleanup requires it to be empty after
    // every test.
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestMicNoteInput::initTestCase()
{
    EngineTest::startEngine(QsLogging::InfoLevel);
    m_asserts = std::make_unique<AssertRecorder>();
    QVERIFY(manager()->initialize());
    QVERIFY(m_records.isValid());
    QuestionRecord::setDirectory(m_records.path());
    // The values a first start applies.
    mic()->detector()->m_noiseFloor = 0.0;
    mic()->detector()->m_peakAmplitude = 1.0;
}

void TestMicNoteInput::init()
{
    // Each test begins with the microphone as the clapping input's source, because
    // debugRecordAndCapture switches it to the keyboard.
    manager()->clappingInput()->setActiveSource(mic());
    Arvolin::getInstance()->debugMode = false;
}

void TestMicNoteInput::cleanup()
{
    // Every test must end with no assertion recorded.
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestMicNoteInput::sungTonesGradedInPitch_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("grade");
    QTest::addColumn<double>("outcome");

    QTest::newRow("in tune") << 1.0 << int(Evaluator::PERFECT) << 1.0;
    // Folded to the nearest octave: a fifth high is a fourth low.
    QTest::newRow("a fifth high") << 1.5 << int(Evaluator::WRONG) << 0.0;
}

void TestMicNoteInput::sungTonesGradedInPitch()
{
    QFETCH(double, ratio);
    QFETCH(int, grade);
    QFETCH(double, outcome);

    QList<double> onTimeTimes;
    // Each case is played twice: once with the capture's start delivered on time, and once three
    // buffers late.
    for (int late : {0, 3}) {
        Attempt q = makeQuestion(2);
        const Result result = playAttempt(q, sing(ratio), late);
        // All four notes must carry the same grade.
        QCOMPARE(result.rows, QVector<int>(kStepTimes.size(), grade).toList());
        QCOMPARE(result.outcome, outcome);
        // Exactly one event is evaluated per sung tone.
        QCOMPARE(result.times.size(), kStepTimes.size());
        if (ratio == 1.0) {
            // By step, the detector finds each start within a few windows.
            for (int i = 0; i < kStepTimes.size(); ++i)
                QVERIFY2(qAbs(result.times.at(i) - kStepTimes.at(i)) < 0.05,
                         qPrintable(QString("note %1 at %2").arg(i).arg(result.times.at(i))));
        }
        // The detector counts from the input region, not from when the main
        // thread saw the capture begin.
        if (late == 0)
            onTimeTimes = result.times;
        else
            QCOMPARE(result.times, onTimeTimes);
    }
}

void TestMicNoteInput::clapsAreTaps_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("noise");
    QTest::addColumn<int>("grade");

    QTest::newRow("on time") << 0.0 << 0.0 << int(Evaluator::PERFECT);
    QTest::newRow("on time in room noise") << 0.0 << 0.02 << int(Evaluator::PERFECT);
    QTest::newRow("0.1 s late") << 0.1 << 0.0 << int(Evaluator::LATE);
}

void TestMicNoteInput::clapsAreTaps()
{
    QFETCH(double, shift);
    QFETCH(double, noise);
    QFETCH(int, grade);

    QList<double> onTimeTimes;
    for (int late : {0, 3}) {
        Attempt q = makeQuestion(1);
        // A pitch question before leaves its expected notes behind.
        PitchDetector::NoteInfo stale;
        stale.note = Pitch::A;
        stale.octave = 4;
        stale.offset = 2.0;
        mic()->detector()->setExpectedNoteList({stale});
        const Result result = playAttempt(q, clap(shift, noise), late);
        // The clapped attempt must clear the expected list it inherited.
        QVERIFY(mic()->detector()->getExpectedNoteList().isEmpty());
        QCOMPARE(result.rows, QVector<int>(kStepTimes.size(), grade).toList());
        // Room noise makes onsets as the region opens, long before anything
        // is expected; the evaluator ignores them.
        QList<double> taps;
        // An onset at -1.8 s is dropped, while one at -0.1 s is kept.
        for (double t : result.times) {
            if (t > -0.5)
                taps << t;
        }
        QCOMPARE(taps.size(), kStepTimes.size());
        // For the 0.1 s late row, the second clap must fall within 0.03 s of 0.6 s.
        for (int i = 0; i < kStepTimes.size(); ++i)
            QVERIFY2(qAbs(taps.at(i) - kStepTimes.at(i) - shift) < 0.03,
                     qPrintable(QString("clap %1 at %2").arg(i).arg(taps.at(i))));
        if (late == 0)
            onTimeTimes = result.times;
        else
            QCOMPARE(result.times, onTimeTimes);
    }
}

void TestMicNoteInput::noneIsIgnoredAndNothingOutsideAnAttempt()
{
    PitchDetector* detector = mic()->detector();
    detector->wait();
    // wait() lets the detector finish pending work, so the chunk index read here is settled.
    const unsigned chunksBefore = detector->getChunkIndex();
    // Three chunks' worth of samples, at the manager's chunk size of 2048, fed with no attempt
    // running, must not advance the chunk index.
    for (int i = 0; i < 3 * 2048; ++i)
        mic()->newSample(0.0, 1000);
    detector->wait();
    QCOMPARE(detector->getChunkIndex(), chunksBefore);

    Attempt q = makeQuestion(2);
    ImitationQuestionEngine& engine = *q.engine;
    QSignalSpy started(&engine, &ImitationQuestionEngine::started);
    engine.start();
    QVERIFY(started.wait(2000) || started.count() == 1);
    QList<double> times;
    engine.evaluator()->setInputProbe([&times](Pitch::Note, int, double offset) { times << offset; });
    TimeLineDriver driver(engine.sequencer());
    // Runs the time line up to the zero point, where the engine's note input must have started.
    driver.runUntil(markerPosition(engine, ImitationQuestionEngine::MarkerUserInputBegin));
    QVERIFY(engine.noteInput()->isStarted());

    PitchDetector::NoteInfo none;
    none.offset = 2.5;
    // A NoteInfo with no note set stands for NONE and reaches the evaluator not at all.
    mic()->newNote(none);
    QVERIFY(times.isEmpty());
    PitchDetector::NoteInfo c4;
    c4.note = Pitch::C;
    c4.octave = 4;
    c4.offset = 2.5;
    mic()->newNote(c4);
    // The detector's offset of 2.5 s arrives as 0.5: the 2 s between the start of the input region
    // and the zero point is taken off.
    QCOMPARE(times, QList<double>{0.5});
    // The probe captures the local times, so it is removed once the attempt is aborted.
    engine.abort();
    engine.evaluator()->setInputProbe(nullptr);
}

void TestMicNoteInput::debugRecordAndCapture()
{
    Arvolin::getInstance()->debugMode = true;
    // Old files are removed, so what is read below was written by this attempt alone.
    QFile::remove(QuestionRecord::infoPath());
    QFile::remove(QuestionRecord::capturePath());

    Attempt q = makeQuestion(2);
    MicTake heard(0.0);
    double regionStart = 0.0;
    // After singing, the take is copied into heard. regionStart is set 2 s before the zero point,
    // where the capture file begins.
    const Result result = playAttempt(q, [&](MicTake& take, double c) {
        sing(1.0)(take, c);
        heard = take;
        regionStart = c - 2.0;
    });
    QCOMPARE(result.outcome, 1.0);

    const QStringList lines = QString::fromUtf8(readFile(QuestionRecord::infoPath())).split('\n');
    const QStringList expectedLines{QStringLiteral("Path: "),
                                    "Type: " + ImitationQuestionSettings::captureTypeName(2),
                                    "GMN: " + q.answer->gmnCode(), QString()};
    // Three lines, plus an empty last element from the final newline. The Path line is empty.
    QCOMPARE(lines, expectedLines);
    // Neither the group nor others may read the info file.
    QCOMPARE(QFile(QuestionRecord::infoPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    // Mono, 16 bits, 44100 Hz, holding the input region's samples from its
    // first on, through the last note.
    const QByteArray wav = readFile(QuestionRecord::capturePath());
    QVERIFY(wav.size() > 44);
    // In the 44-byte header, bytes 24..27 hold the sample rate, 22..23 the channel count, 34..35
    // the bits per sample and 40..43 the data size in bytes.
    QCOMPARE(le32(wav, 24), 44100u);
    QCOMPARE(quint16(quint8(wav[22]) | quint8(wav[23]) << 8), quint16(1));
    QCOMPARE(quint16(quint8(wav[34]) | quint8(wav[35]) << 8), quint16(16));
    const int samples = int(le32(wav, 40) / 2);
    QCOMPARE(samples, (wav.size() - 44) / 2);
    // 3.5 s covers the 2 s from the region start to the zero point plus 1.5 s to the last note:
    // 154350 samples.
    QVERIFY2(samples >= int(3.5 * 44100), qPrintable(QString::number(samples)));
    // The take's frame index of the first recorded sample.
    const long long first = std::llround(regionStart * 44100.0);
    for (int i = 0; i < samples; ++i) {
        const short recorded = short(quint8(wav[44 + 2 * i]) | quint8(wav[45 + 2 * i]) << 8);
        if (recorded != heard.at(first + i))
            QFAIL(qPrintable(QString("sample %1 differs").arg(i)));
    }

    // Nothing is recorded once the attempt is over.
    for (int i = 0; i < 1000; ++i)
        mic()->newSample(0.0, 1234);
    QCOMPARE(readFile(QuestionRecord::capturePath()), wav);

    // A keyboard question after it leaves both files as they are.
    const QByteArray info = readFile(QuestionRecord::infoPath());
    // With the keyboard active and no key pressed, the tap question grades all four notes WRONG
    // and must touch neither file.
    manager()->clappingInput()->setActiveSource(manager()->keyboardSource());
    Attempt taps = makeQuestion(1);
    const Result tapped = playAttempt(taps, [](MicTake&, double) {});
    QCOMPARE(tapped.rows, QVector<int>(4, int(Evaluator::WRONG)).toList());
    QCOMPARE(readFile(QuestionRecord::capturePath()), wav);
    QCOMPARE(readFile(QuestionRecord::infoPath()), info);
    // A keyboard question leaves the microphone with no capture path.
    QVERIFY(mic()->capturePath().isEmpty());

    // Outside debug mode nothing is written either.
    Arvolin::getInstance()->debugMode = false;
    QFile::remove(QuestionRecord::infoPath());
    QFile::remove(QuestionRecord::capturePath());
    manager()->clappingInput()->setActiveSource(mic());
    Attempt quiet = makeQuestion(2);
    QCOMPARE(playAttempt(quiet, sing(1.0)).outcome, 1.0);
    QVERIFY(!QFile::exists(QuestionRecord::infoPath()));
    QVERIFY(!QFile::exists(QuestionRecord::capturePath()));
}

void TestMicNoteInput::plantedLinksAreNotFollowed()
{
    Arvolin::getInstance()->debugMode = true;
    QTemporaryDir elsewhere;
    const QString victimInfo = elsewhere.filePath("notes.txt");
    const QString victimCapture = elsewhere.filePath("song.wav");
    for (const QString& victim : {victimInfo, victimCapture}) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QFile::remove(QuestionRecord::infoPath());
    QFile::remove(QuestionRecord::capturePath());
    // Each record path is made a symbolic link to a file elsewhere that holds "keep me".
    QVERIFY(QFile::link(victimInfo, QuestionRecord::infoPath()));
    QVERIFY(QFile::link(victimCapture, QuestionRecord::capturePath()));

    Attempt q = makeQuestion(2);
    QCOMPARE(playAttempt(q, sing(1.0)).outcome, 1.0);

    // The link targets keep their contents, and the links stay links, while the attempt itself
    // still completes.
    QCOMPARE(readFile(victimInfo), QByteArray("keep me"));
    QCOMPARE(readFile(victimCapture), QByteArray("keep me"));
    QVERIFY(QFileInfo(QuestionRecord::infoPath()).isSymLink());
    QVERIFY(QFileInfo(QuestionRecord::capturePath()).isSymLink());
    Arvolin::getInstance()->debugMode = false;
}

QTEST_MAIN(TestMicNoteInput)
#include "tst_micnoteinput.moc"
