// The question engine without a device: its time line is inspected and then
// run through the sequencer's callback body, with notes handed to the input
// at chosen times.

#include "audiosequencermarkerevent.h"
#include "imitationquestionengine.h"
#include "imitationquestionsettings.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetector.h"
#include "roleitemmodel.h"
#include "scorefixtures.h"
#include "timelinedriver.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using EngineTest::AssertRecorder;
using EngineTest::LogRecorder;
using EngineTest::TimeLineDriver;

namespace {

// 4/4 at 120: quarter beats of 0.5 s, so a count-in lasts 2 s.
const QString kEightQuarters = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f g a b c2 ]";   // 4 s
// Twelve quarters of 0.5 s each give 6 s; in timeLine its pitch turn is 12 s with 24 turn beats,
// against 10 s and 20 beats for the 4 s question.
const QString kTwelveQuarters = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f g a b c2 d e f g ]"; // 6 s
const QString kFourQuarters = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";            // 2 s
// The second entry is a rest, so the rhythm test expects it to be padded with WRONG and left out
// of the mark.
const QString kWithRest = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 _/4 e f ]";             // 2 s
// At 60 a quarter lasts 1 s, so a count-in has three markers of 1 s each and the three notes last
// 3 s.
const QString kThreeFour = "[ \\meter<\"3/4\"> \\bpm<60> c1/4 d e ]";                 // 3 s

// One flag sets both passes: countIns turns on the playback and capture count-ins together, and
// metronomes does the same for both click tracks.
QVariantMap settingsMap(int captureType, bool countIns, bool metronomes, bool capturePlayback)
{
    return QVariantMap{{"playbackMetronomeCountIn", countIns}, {"playbackMetronome", metronomes},
                       {"captureMetronomeCountIn", countIns},  {"captureMetronome", metronomes},
                       {"capturePlayback", capturePlayback},   {"captureType", captureType}};
}

// An engine marker's id and its place on the time line in seconds.
struct Marker
{
    int id;
    double position;
};

// The engine's own markers (the scores lay theirs as well), by position.
QList<Marker> engineMarkers(ImitationQuestionEngine& engine)
{
    QList<Marker> markers;
    for (const auto& region : engine.sequencer().markerRegions()) {
        // Only regions whose receiver is a child of this engine count, so the markers the scores
        // lay on the same sequencer are left out.
        if (region->receiver() && region->receiver()->parent() == &engine)
            markers.append({region->id(), region->position()});
    }
    // The sort is stable because several markers share a position, such as 1004 and the first turn
    // beat 2001, both at c; equal ones keep the sequencer's order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.position < b.position; });
    return markers;
}

// The student's zero point c: the position of marker 1004.
double captureZero(ImitationQuestionEngine& engine)
{
    // Marker 1004 lies at t1 plus the count-in, where timeLine checks the student's first beat.
    for (const Marker& m : engineMarkers(engine)) {
        if (m.id == 1004)
            return m.position;
    }
    // -1 when no attempt has laid its markers yet.
    return -1.0;
}

// Gives the receiver of the current attempt's markers; markersOfAnEndedAttemptAreDropped posts
// stale markers straight to it.
QObject* attemptReceiver(ImitationQuestionEngine& engine)
{
    for (const auto& region : engine.sequencer().markerRegions()) {
        if (region->receiver() && region->receiver()->parent() == &engine)
            return region->receiver();
    }
    return nullptr;
}

// Every signal of the engine by name, in the order emitted.
class SignalLog
{
public:
    explicit SignalLog(ImitationQuestionEngine& engine)
    {
        // Starting at methodOffset takes only the methods the engine's own class declares, so
        // QObject's signals such as destroyed are not spied.
        const QMetaObject* meta = engine.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            const QByteArray name = method.name();
            // The "2" prefix is what Qt's SIGNAL() macro puts before a signature, so QSignalSpy
            // accepts the string form; this covers every signal without naming each one.
            m_spies.append({name, new QSignalSpy(&engine, ("2" + method.methodSignature()).constData())});
        }
    }
    // The log owns its spies. It is declared after the engine in each test, so it is destroyed
    // first.
    ~SignalLog()
    {
        for (auto& entry : m_spies)
            delete entry.second;
    }
    // Returns -1 for a name the engine does not emit, so a misspelt signal fails any comparison
    // against a real count.
    int count(const char* name) const
    {
        for (const auto& entry : m_spies) {
            if (entry.first == name)
                return entry.second->count();
        }
        return -1;
    }
    // An empty list when the signal never fired; callers index it only after checking the count.
    QList<QVariant> last(const char* name) const
    {
        for (const auto& entry : m_spies) {
            if (entry.first == name && !entry.second->isEmpty())
                return entry.second->last();
        }
        return {};
    }

private:
    // Pairs in declaration order; if two signals share a name, count and last use the first one.
    QList<QPair<QByteArray, QSignalSpy*>> m_spies;
};


// Members are destroyed in reverse order, so the engine goes before the three scores it points to.
struct QuestionFixture
{
    std::unique_ptr<Score> question;
    std::unique_ptr<Score> answer;
    std::unique_ptr<Score> input;
    std::unique_ptr<ImitationQuestionEngine> engine;
};

} // namespace

class TestImitationQuestionEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void timeLine_data();
    void timeLine();
    void rhythmAndPitchPlaysWithoutMetronomeWhateverTheMap();
    void startWithoutScoresDoesNothing();
    void transitionsComeAfterStartReturns();
    void markers_data();
    void markers();

    void rhythmAttemptGradesTapsAndReportsTheOutcome();
    void inputFinishedEndsTheCapture_data();
    void inputFinishedEndsTheCapture();

    void abortInEveryState_data();
    void abortInEveryState();
    void markersOfAnEndedAttemptAreDropped_data();
    void markersOfAnEndedAttemptAreDropped();
    void destructionReleasesOnlyItsOwnInput();

private:
    // Each call gives a fresh engine and scores, so no attempt's state carries into another test.
    QuestionFixture makeQuestion(const QString& questionGmn, const QString& answerGmn, const QVariantMap& settings);
    bool startAttempt(ImitationQuestionEngine& engine);
    // Taps handed to the input with times counted from the capture's zero point.
    void tap(double time);

    // Records failed assertions instead of aborting; cleanup requires that each test leaves none.
    std::unique_ptr<AssertRecorder> m_asserts;
    // Brings up the synth and the note inputs once for the whole case, and puts the microphone's
    // own strategy back at the end.
    EngineTest::EngineInputs m_inputs;
};

void TestImitationQuestionEngine::initTestCase()
{
    // Starts logging at debug level, so the log lines checked below are recorded.
    EngineTest::startEngine();
    m_asserts = std::make_unique<AssertRecorder>();
    // The question is rendered, so the passes end where the music does.
    m_inputs.start();
    // If a QVERIFY inside start failed, it returned early and the input manager is not ready to be
    // set up.
    if (QTest::currentTestFailed())
        return;
    NoteInputManager* manager = NoteInputManager::getInstance();
    // Until the settings choose it, the clapping input listens to the microphone.
    manager->clappingInput()->setActiveSource(manager->keyboardSource());
}

void TestImitationQuestionEngine::cleanupTestCase()
{
    m_inputs.stop();
}

void TestImitationQuestionEngine::init()
{
    // Throws away assertions left by earlier tests and clears the log, so counts of log lines
    // belong to this test alone.
    m_asserts->take();
    LogRecorder::instance().clear();
}

void TestImitationQuestionEngine::cleanup()
{
    // markers() takes its one expected assertion itself, so the list is empty here for every test.
    QCOMPARE(m_asserts->take(), QStringList());
}

QuestionFixture TestImitationQuestionEngine::makeQuestion(const QString& questionGmn, const QString& answerGmn,
                                                   const QVariantMap& settings)
{
    QuestionFixture q;
    q.question = EngineTest::makeScore(questionGmn);
    q.answer = EngineTest::makeScore(answerGmn);
    // An empty score the engine writes the graded answer into; the rhythm test compares its text
    // with the answer's.
    q.input = std::make_unique<Score>();
    q.engine = std::make_unique<ImitationQuestionEngine>();
    // Lets the sequencer play with no audio device, so TimeLineDriver can run the callback body by
    // hand.
    q.engine->setPlayWithoutStream(true);
    q.engine->setSettingsMap(settings);
    q.engine->setQuestionScore(q.question.get());
    q.engine->setAnswerScore(q.answer.get());
    q.engine->setInputScore(q.input.get());
    return q;
}

bool TestImitationQuestionEngine::startAttempt(ImitationQuestionEngine& engine)
{
    QSignalSpy started(&engine, &ImitationQuestionEngine::started);
    engine.start();
    // started comes from the event loop after start returns. wait catches it while waiting, and
    // the count covers an emission that already happened.
    return started.wait(2000) || started.count() == 1;
}

void TestImitationQuestionEngine::tap(double time)
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    // The 2.0 lead matches the input region and marker 1003, which begin 2 s before c, so tap(0.0)
    // lands on the student's first beat.
    manager->clappingInput()->handleInput(manager->keyboardSource(), Pitch::C, -1, 2.0 + time);
}

void TestImitationQuestionEngine::timeLine_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("captureType");
    QTest::addColumn<bool>("countIns");
    QTest::addColumn<bool>("capturePlayback");
    // For example 4 beats of 0.5 s make a 2 s count-in in front of each pass.
    QTest::addColumn<int>("beats");         // count-in markers per pass
    QTest::addColumn<double>("beatLength"); // seconds
    QTest::addColumn<double>("duration");   // the question's
    // The turn runs from c - 2; e.g. 6.3 s for rhythm, which ends it at c + 4.3.
    QTest::addColumn<double>("turn");       // length of the input region or silence
    QTest::addColumn<double>("expected");   // from c to marker 1005
    QTest::addColumn<bool>("microphone");
    // Equals the expected time over beatLength: 4.0 / 0.5 = 8 and 10.0 / 0.5 = 20.
    QTest::addColumn<int>("turnBeats");     // the turn's beats, from c every beatLength

    // Traced: 1000 at 2 + 2 = 4.0, 1001 near 8.0, t1 = 10.0, 1002 at 9.0, c = 12.0, 1003 at 10.0,
    // 1005 at 16.0, end at max(16.3, 16.0) = 16.3, and 2·4 + 7 + 8 = 23 markers.
    QTest::newRow("rhythm, every count-in") << kEightQuarters << 1 << true << false << 4 << 0.5 << 4.0 << 6.3 << 4.0 << false << 8;
    QTest::newRow("rhythm, no count-in") << kEightQuarters << 1 << false << false << 0 << 0.5 << 4.0 << 6.3 << 4.0 << false << 8;
    QTest::newRow("rhythm, played again") << kEightQuarters << 1 << true << true << 4 << 0.5 << 4.0 << 6.3 << 4.0 << false << 8;
    // 1 s beats give a 3 s count-in and three turn beats at c, c + 1 and c + 2.
    QTest::newRow("rhythm, 3/4 at 60") << kThreeFour << 1 << true << false << 3 << 1.0 << 3.0 << 5.3 << 3.0 << false << 3;
    // Pitch answers go to the microphone: one input region of 10 s starting at c - 2, with 1005 at
    // c + 10.
    QTest::newRow("pitch, short question") << kEightQuarters << 2 << true << false << 4 << 0.5 << 4.0 << 10.0 << 10.0 << true << 20;
    QTest::newRow("pitch, long question") << kTwelveQuarters << 2 << false << false << 0 << 0.5 << 6.0 << 12.0 << 12.0 << true << 24;
    // countIns is true but beats is 0: capture type 3 plays with no count-in whatever the map
    // says, as the next test checks directly.
    QTest::newRow("rhythm and pitch") << kEightQuarters << 3 << true << false << 0 << 0.5 << 4.0 << 10.0 << 10.0 << true << 20;
}

void TestImitationQuestionEngine::timeLine()
{
    QFETCH(QString, gmn);
    QFETCH(int, captureType);
    QFETCH(bool, countIns);
    QFETCH(bool, capturePlayback);
    QFETCH(int, beats);
    QFETCH(double, beatLength);
    QFETCH(double, duration);
    QFETCH(double, turn);
    QFETCH(double, expected);
    QFETCH(bool, microphone);
    QFETCH(int, turnBeats);

    // The same text serves as question and answer, and metronomes are always on, so only the
    // capture type and count-in flags change between rows.
    QuestionFixture q = makeQuestion(gmn, gmn, settingsMap(captureType, countIns, true, capturePlayback));
    // The listed duration is the score's own length, so a wrong GMN row fails here before any
    // marker is checked.
    QCOMPARE(q.question->duration(), duration);
    QVERIFY(startAttempt(*q.engine));

    const QList<Marker> markers = engineMarkers(*q.engine);
    // -1 for an id that was not laid, which the check past the last turn beat relies on.
    auto positionOf = [&](int id) {
        for (const Marker& m : markers) {
            if (m.id == id)
                return m.position;
        }
        return -1.0;
    };
    // Count-in markers have ids below 1000. The window is [from, to), moved by 1e-9 so that a
    // marker exactly at from survives rounding.
    auto countInPositions = [&](double from, double to) {
        QList<QPair<int, double>> found;
        for (const Marker& m : markers) {
            if (m.id < 1000 && m.position >= from - 1e-9 && m.position < to - 1e-9)
                found.append({m.id, m.position});
        }
        // Ordered by id, then position, to match expectedCountIn's order.
        std::sort(found.begin(), found.end());
        return found;
    };
    // Beat k falls at from + (k - 1) · beatLength, e.g. 2.0, 2.5, 3.0 and 3.5 for four beats of
    // 0.5 s.
    auto expectedCountIn = [&](double from) {
        QList<QPair<int, double>> list;
        for (int k = 1; k <= beats; ++k)
            list.append({k, from + (k - 1) * beatLength});
        return list;
    };
    const double countIn = beats * beatLength;

    // Every id once: the count-in beats of both passes, the seven phases and the turn's beats.
    QCOMPARE(markers.size(), 2 * beats + 7 + turnBeats);

    // The question pass after 2 s of silence.
    QCOMPARE(countInPositions(0.0, 2.0 + countIn + 1e-6), expectedCountIn(2.0));
    // The question starts once the leading 2 s and its count-in are over: 4.0 with a count-in, 2.0
    // without.
    QCOMPARE(positionOf(1000), 2.0 + countIn);
    // The pass ends where the score's music does: within a render period of its length.
    const double questionEnd = positionOf(1001);
    const double musicEnds = 2.0 + countIn + duration;
    // The pass may end up to 0.1 s past the music, but never before it.
    QVERIFY2(questionEnd >= musicEnds - 1e-9 && questionEnd < musicEnds + 0.1, qPrintable(QString::number(questionEnd)));

    // 2 s of silence, then the capture pass; c is the student's zero point.
    const double t1 = questionEnd + 2.0;
    // Marker 1002 comes 1 s before the capture pass's count-in.
    QCOMPARE(positionOf(1002), t1 - 1.0);
    QCOMPARE(countInPositions(t1, t1 + countIn + 1e-6), expectedCountIn(t1));
    const double c = t1 + countIn;
    // 1003 opens the capture 2 s before c, where the microphone's region also begins.
    QCOMPARE(positionOf(1003), c - 2.0);
    QCOMPARE(positionOf(1004), c);
    // For rhythm the expected answer lasts as long as the question; pitch uses 10 s or 12 s
    // whatever the count-in.
    QCOMPARE(positionOf(1005), c + expected);
    // Turn beats are numbered from 2001, one per beat from c.
    for (int k = 1; k <= turnBeats; ++k)
        QCOMPARE(positionOf(2000 + k), c + (k - 1) * beatLength);
    // No beat past the turn's last.
    QCOMPARE(positionOf(2000 + turnBeats + 1), -1.0);

    // The end: the later of the turn, the expected end and the capture pass.
    const double end = positionOf(1006);
    // Pitch short row: max(c - 2 + 10, c + 10) = c + 10; rhythm row: max(c + 4.3, c + 4) = c +
    // 4.3.
    QVERIFY(end >= std::max(c - 2.0 + turn, c + expected) - 1e-9);
    // With the question played again the capture pass may run longer, so only the lower bound is
    // checked then.
    if (!capturePlayback)
        QCOMPARE(end, std::max(c - 2.0 + turn, std::max(c + expected, c + duration)));
    // The sequencer runs 0.1 s past marker 1006.
    QVERIFY(qAbs(q.engine->sequencer().duration() - 0.1 - end) < 1e-9);

    // The turn feeds the microphone when it takes the answer; otherwise it is silence.
    const auto& inputs = q.engine->sequencer().inputRegions();
    // Only the capture types that sing feed the microphone.
    if (microphone) {
        QCOMPARE(int(inputs.size()), 1);
        QCOMPARE(inputs.front()->position(), c - 2.0);
        QCOMPARE(inputs.front()->duration(), turn);
    } else {
        QCOMPARE(int(inputs.size()), 0);
    }
    QCOMPARE(q.engine->sequencer().isPlaying(), true);
    // Stops the sequencer and input so the engine is destroyed outside an attempt.
    q.engine->abort();
}

void TestImitationQuestionEngine::rhythmAndPitchPlaysWithoutMetronomeWhateverTheMap()
{
    QuestionFixture q = makeQuestion(kEightQuarters, kEightQuarters, settingsMap(3, true, true, true));
    QVERIFY(startAttempt(*q.engine));
    const ImitationQuestionSettings* settings = q.engine->settings();
    // For capture type 3 the engine turns off all four metronome flags but keeps capturePlayback.
    QVERIFY(!settings->playbackMetronomeCountIn && !settings->playbackMetronome);
    QVERIFY(!settings->captureMetronomeCountIn && !settings->captureMetronome);
    QVERIFY(settings->capturePlayback);
    // The question score is built with no count-in and no click track.
    QVERIFY(!q.question->metronomeCountIn());
    QVERIFY(!q.question->metronomeScore());
    QCOMPARE(q.engine->evaluator()->mode(), Evaluator::PITCH);
    // Type 3 grades pitches through the playing input, not the singing one.
    QCOMPARE(q.engine->noteInput(), NoteInputManager::getInstance()->playingInput());
    q.engine->abort();

    // The next question played on an instrument: no count-in, no clicks again.
    q.engine->setSettingsMap(settingsMap(3, true, true, true));
    QVERIFY(startAttempt(*q.engine));
    QVERIFY(!q.engine->settings()->captureMetronome);
    // 7 phase markers and 20 turn beats: no count-in markers in either pass.
    QCOMPARE(engineMarkers(*q.engine).size(), 7 + 20);
    QVERIFY(!q.question->metronomeScore());
    q.engine->abort();

    // A tapped question after it has its count-in and its clicks.
    q.engine->setSettingsMap(settingsMap(1, true, true, true));
    QVERIFY(startAttempt(*q.engine));
    QCOMPARE(engineMarkers(*q.engine).size(), 2 * 4 + 7 + 8);
    QVERIFY(q.question->metronomeScore());
    q.engine->abort();
}

void TestImitationQuestionEngine::startWithoutScoresDoesNothing()
{
    // No settings and no scores have been set.
    ImitationQuestionEngine engine;
    engine.setPlayWithoutStream(true);
    QSignalSpy requested(&engine, &ImitationQuestionEngine::startRequested);
    // start refuses at once and no startRequested follows, even after the event loop runs.
    QCOMPARE(engine.start(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(requested.count(), 0);
    // The refusal is logged exactly once, at error level.
    QCOMPARE(LogRecorder::instance().linesContaining("not enough properties set to initialize").size(), 1);
    QVERIFY(LogRecorder::instance().linesContaining("not enough properties set to initialize").first().startsWith("ERROR"));
    QVERIFY(!engine.sequencer().isPlaying());

    // Set afterwards, the same engine plays.
    auto question = EngineTest::makeScore(kFourQuarters);
    engine.setSettingsMap(settingsMap(1, false, false, false));
    engine.setQuestionScore(question.get());
    // One score can serve as both question and answer.
    engine.setAnswerScore(question.get());
    QVERIFY(startAttempt(engine));
    QVERIFY(engine.sequencer().isPlaying());
    engine.abort();
}

void TestImitationQuestionEngine::transitionsComeAfterStartReturns()
{
    QuestionFixture q = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(1, false, false, false));
    QSignalSpy started(q.engine.get(), &ImitationQuestionEngine::started);
    QSignalSpy requested(q.engine.get(), &ImitationQuestionEngine::startRequested);

    // Each start only queues the attempt; started and startRequested come from the event loop,
    // after start returns.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        q.engine->start();
        QCOMPARE(requested.count(), attempt - 1);
        QCOMPARE(started.count(), attempt - 1);
        QTRY_COMPARE(started.count(), attempt);
        QCOMPARE(requested.count(), attempt);
    }

    // Requests made before the event loop runs again begin one attempt.
    q.engine->start();
    // The second request comes before the event loop runs, so it joins the first one.
    q.engine->start();
    QTRY_COMPARE(started.count(), 3);
    // A short wait so that a late second attempt would show up in the count.
    QTest::qWait(20);
    QCOMPARE(started.count(), 3);
    q.engine->abort();
}

void TestImitationQuestionEngine::markers_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("signal");
    // Ids below 1000 are count-in beats; the beat number is the id.
    QTest::newRow("count-in 1") << 1 << "countInBeat";
    // 7 is beyond any count-in laid here, yet it is still treated as a beat.
    QTest::newRow("count-in 7") << 7 << "countInBeat";
    QTest::newRow("1000") << 1000 << "playbackBegin";
    QTest::newRow("1001") << 1001 << "playbackEnd";
    QTest::newRow("1002") << 1002 << "preCapture";
    QTest::newRow("1003") << 1003 << "captureBegin";
    QTest::newRow("1004") << 1004 << "userInputBegin";
    QTest::newRow("1005") << 1005 << "userInputEnd";
    QTest::newRow("1006") << 1006 << "captureEnd";
    // 999 and 1007 lie just outside the phase ids and emit no signal.
    QTest::newRow("999") << 999 << "";
    QTest::newRow("1007") << 1007 << "";
}

void TestImitationQuestionEngine::markers()
{
    QFETCH(int, id);
    QFETCH(QString, signal);

    // Posted to the engine itself, a marker takes the path of its own event().
    ImitationQuestionEngine engine;
    SignalLog log(engine);
    // sendPostedEvents for this receiver delivers the posted event before the checks below.
    QCoreApplication::postEvent(&engine, new AudioSequencerMarkerEvent(id, 1.0));
    QCoreApplication::sendPostedEvents(&engine);
    // The id is kept even when it is unknown.
    QCOMPARE(engine.lastMarker(), id);
    if (signal.isEmpty()) {
        // An unknown id records one assertion with text "0"; taking it here keeps cleanup's
        // empty-list check true.
        QCOMPARE(m_asserts->take(), QStringList{"0"});
        return;
    }
    QCOMPARE(log.count(signal.toLatin1().constData()), 1);
    // The count-in signal carries the marker id as its beat number.
    if (signal == "countInBeat")
        QCOMPARE(log.last("countInBeat").at(0).toInt(), id);
}

void TestImitationQuestionEngine::rhythmAttemptGradesTapsAndReportsTheOutcome()
{
    QuestionFixture q = makeQuestion(kWithRest, kWithRest, settingsMap(1, true, true, false));
    ImitationQuestionEngine& engine = *q.engine;
    SignalLog log(engine);
    QList<QString> phases;
    // A factory, so each connection keeps its own name while they all share the phase list.
    auto note = [&phases](const char* name) { return [&phases, name] { phases << name; }; };
    connect(&engine, &ImitationQuestionEngine::playbackBegin, this, note("playbackBegin"));
    connect(&engine, &ImitationQuestionEngine::playbackEnd, this, note("playbackEnd"));
    connect(&engine, &ImitationQuestionEngine::preCapture, this, note("preCapture"));
    connect(&engine, &ImitationQuestionEngine::captureBegin, this, note("captureBegin"));
    connect(&engine, &ImitationQuestionEngine::userInputBegin, this, note("userInputBegin"));
    connect(&engine, &ImitationQuestionEngine::userInputEnd, this, note("userInputEnd"));
    connect(&engine, &ImitationQuestionEngine::captureEnd, this, note("captureEnd"));
    connect(&engine, &ImitationQuestionEngine::finished, this, note("finished"));

    // The turn's beats, each with the time line's clock when it arrived.
    QList<QList<double>> turnBeats;
    QVERIFY(startAttempt(engine));
    const double c = captureZero(engine);
    TimeLineDriver driver(engine.sequencer());
    connect(&engine, &ImitationQuestionEngine::turnBeat, this,
            [&](int beat, int beats) { turnBeats.append({double(beat), double(beats), driver.now()}); });
    driver.runUntil(c);
    // Four count-in beats in each of the two passes.
    QCOMPARE(log.count("countInBeat"), 8);
    // By c, five phases have come in order; the other three follow at the end.
    QCOMPARE(phases, (QList<QString>{"playbackBegin", "playbackEnd", "preCapture", "captureBegin", "userInputBegin"}));
    QVERIFY(q.engine->noteInput()->isStarted());

    // Entry 1 is a rest: the grade of entry 2 pads it with WRONG.
    tap(0.0);
    // The third entry is expected at 1.0, so this tap is 20 ms late and still graded PERFECT.
    tap(1.02);
    RoleItemModel* model = engine.outcomeModel();
    // The tap on entry 2 also fills the rest's row, so three rows appear after two taps.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->get(0).value("outcome").toInt(), int(Evaluator::PERFECT));
    QCOMPARE(model->get(1).value("outcome").toInt(), int(Evaluator::WRONG));
    QCOMPARE(model->get(2).value("outcome").toInt(), int(Evaluator::PERFECT));
    QVERIFY(log.count("outcomeModelChanged") >= 2);

    // A second grade for a row that exists is dropped.
    Evaluator::EvaluationEntry late;
    late.rhythmAccuracy = Evaluator::VERY_LATE;
    // The current epoch, so the grade is dropped for its index alone.
    late.epoch = engine.evaluator()->epoch();
    // Index 0 already has a row.
    engine.inputEvaluated(0, late);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->get(0).value("outcome").toInt(), int(Evaluator::PERFECT));
    QCOMPARE(LogRecorder::instance().linesContaining("dropping out of order index 0").size(), 1);

    // Rhythm colours nothing: the input score shows the answer's text.
    QCOMPARE(q.input->gmnCode(), q.answer->gmnCode());
    // At least two changes of the input score by now.
    QVERIFY(log.count("inputScoreChanged") >= 2);

    // The last note is never tapped: the capture ends at 1006 and settles it.
    driver.runToEnd();
    QCOMPARE(log.count("finished"), 1);
    QCOMPARE(phases.mid(5), (QList<QString>{"userInputEnd", "captureEnd", "finished"}));
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->get(3).value("outcome").toInt(), int(Evaluator::WRONG));
    // The rest does not count: two PERFECT notes out of the three notes gives 2/3.
    QCOMPARE(log.last("finished").at(0).toDouble(), 2.0 / 3.0);
    // Marker 1006 of this 2 s rhythm question lies at c + 2.3, so the time line must have passed
    // it.
    QVERIFY(driver.now() >= c + 2.3);
    // Four quarters at 120 from c: a beat every 0.5 s, each within a buffer of its time.
    QCOMPARE(turnBeats.size(), 4);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(turnBeats.at(k).at(0), double(k + 1));
        QCOMPARE(turnBeats.at(k).at(1), 4.0);
        const double at = turnBeats.at(k).at(2);
        // 20 ms is a little more than one 512-frame buffer of about 11.6 ms.
        QVERIFY2(at >= c + 0.5 * k && at < c + 0.5 * k + 0.02, qPrintable(QString::number(at - c)));
    }

    // Back in waitForStart: the time line is emptied, the input stopped.
    QCOMPARE(engine.sequencer().duration(), 0.0);
    QVERIFY(!engine.noteInput()->isStarted());
}

void TestImitationQuestionEngine::inputFinishedEndsTheCapture_data()
{
    QTest::addColumn<int>("captureType");
    QTest::addColumn<QList<double>>("notes");  // from c; the last completes the capture
    QTest::addColumn<double>("finishedAt");     // from c
    QTest::addColumn<double>("outcome");

    // Completed before 1005 (at c + 2): the capture still ends at 1005.
    QTest::newRow("rhythm, completed early") << 1 << QList<double>{0.0, 0.5, 1.0, 1.5} << 2.0 << 1.0;
    // Completed between 1005 and 1006 (c + 2.3): ends at once.
    QTest::newRow("rhythm, completed late") << 1 << QList<double>{0.0, 0.5, 1.0, 2.1} << 2.1 << 0.75;
    // Pitch mode ends as soon as the last note is sung (1005 is at c + 10).
    QTest::newRow("pitch") << 2 << QList<double>{0.0, 0.5, 1.0, 1.5} << 1.5 << 1.0;
}

void TestImitationQuestionEngine::inputFinishedEndsTheCapture()
{
    QFETCH(int, captureType);
    QFETCH(QList<double>, notes);
    QFETCH(double, finishedAt);
    QFETCH(double, outcome);

    // No count-ins or metronomes, so c and the turn follow from the question alone.
    QuestionFixture q = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(captureType, false, false, false));
    ImitationQuestionEngine& engine = *q.engine;
    QSignalSpy finished(&engine, &ImitationQuestionEngine::finished);
    QSignalSpy captureEnd(&engine, &ImitationQuestionEngine::captureEnd);
    QVERIFY(startAttempt(engine));
    const double c = captureZero(engine);
    TimeLineDriver driver(engine.sequencer());
    double finishedTime = -1.0;
    // Records the driver's clock at finished, to compare with the expected end.
    connect(&engine, &ImitationQuestionEngine::finished, this, [&] { finishedTime = driver.now(); });
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    const Pitch::Note pitches[] = {Pitch::C, Pitch::D, Pitch::E, Pitch::F};
    for (int i = 0; i < notes.size(); ++i) {
        // Run the time line to each note's time before it is given, so the engine sees it at the
        // right moment.
        driver.runUntil(c + notes.at(i));
        QCOMPARE(finished.count(), 0);
        if (captureType == 1) {
            tap(notes.at(i));
        } else {
            PitchDetector::NoteInfo info;
            info.note = pitches[i];
            info.octave = 4;
            // Offsets count from the microphone region's first frame, 2 s before c.
            info.offset = 2.0 + notes.at(i);
            mic->newNote(info);
        }
    }
    // The last note completes the input, which stops itself at once.
    QVERIFY(!engine.noteInput()->isStarted());
    // c + 3 is past 1005 at c + 2 and 1006 at c + 2.3.
    driver.runUntil(c + 3.0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toDouble(), outcome);
    // Within one buffer of the expected end.
    QVERIFY2(finishedTime >= c + finishedAt - 1e-9 && finishedTime < c + finishedAt + 0.02,
             qPrintable(QString::number(finishedTime - c)));
    // The time line was stopped: 1006 never comes, nor a second end.
    driver.runToEnd();
    // Delivers anything still queued before the counts.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(captureEnd.count(), 1);
}

void TestImitationQuestionEngine::abortInEveryState_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("before any start") << "never started";
    QTest::newRow("start requested") << "requested";
    QTest::newRow("question pass") << "question";
    QTest::newRow("capture") << "capture";
    QTest::newRow("input completed") << "completed";
    QTest::newRow("on finished") << "finished";
    QTest::newRow("after finished") << "after";
}

void TestImitationQuestionEngine::abortInEveryState()
{
    QFETCH(QString, when);

    // Count-ins are on: 1000 at 4.0 and c = t1 + 2.
    QuestionFixture q = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(1, true, true, false));
    ImitationQuestionEngine& engine = *q.engine;
    SignalLog log(engine);
    double c = 0;
    auto begin = [&] {
        QVERIFY(startAttempt(engine));
        c = captureZero(engine);
    };
    std::unique_ptr<TimeLineDriver> driver;

    if (when == "never started") {
        // Nothing is started, and abort returns 0.
        QCOMPARE(engine.abort(), 0);
    } else if (when == "requested") {
        // The start is still queued; the abort has to cancel it.
        engine.start();
        QCOMPARE(engine.abort(), 0);
        QTest::qWait(20);
        QCOMPARE(log.count("started"), 0);
    } else {
        begin();
        driver = std::make_unique<TimeLineDriver>(engine.sequencer());
        if (when == "question") {
            // 3.0 is before 1000 at 4.0: the question's count-in is still running.
            driver->runUntil(3.0);
            engine.abort();
        } else if (when == "capture") {
            driver->runUntil(c + 0.2);
            tap(0.0);
            engine.abort();
        } else if (when == "completed") {
            driver->runUntil(c + 0.1);
            tap(10.0); // overflow: the input completes, the capture waits for 1005
            engine.abort();
        } else if (when == "finished") {
            // An abort from inside the finished handler itself.
            connect(&engine, &ImitationQuestionEngine::finished, &engine, [&engine] { engine.abort(); });
            driver->runToEnd();
            QCOMPARE(log.count("finished"), 1);
        } else {
            driver->runToEnd();
            QCOMPARE(log.count("finished"), 1);
            engine.abort();
        }
    }

    // Nothing of the aborted attempt comes afterwards.
    const int finishedBefore = log.count("finished");
    // userInputEnd and captureEnd are counted together, because which of them has already fired
    // depends on the row.
    const int phasesBefore = log.count("captureEnd") + log.count("userInputEnd");
    // Whatever the aborted sequencer might still play is run out.
    if (driver)
        driver->runToEnd();
    QTest::qWait(20);
    QCOMPARE(log.count("finished"), finishedBefore);
    QCOMPARE(log.count("captureEnd") + log.count("userInputEnd"), phasesBefore);
    QVERIFY(!engine.sequencer().isPlaying());
    // The input exists only once an attempt has chosen it.
    if (engine.noteInput()) {
        QVERIFY(!engine.noteInput()->isStarted());
        // The abort detaches the engine's evaluator from the input.
        QCOMPARE(engine.noteInput()->evaluator() == engine.evaluator(), false);
    }
    // A late tap reaches nothing.
    engine.handleKeyPress();

    // The next start begins a new attempt from the beginning.
    QSignalSpy outcome(&engine, &ImitationQuestionEngine::finished);
    // begin sets c again for the new attempt.
    begin();
    // The new attempt starts with no rows from the old one.
    QCOMPARE(engine.outcomeModel()->rowCount(), 0);
    TimeLineDriver next(engine.sequencer());
    next.runUntil(c + 0.01);
    tap(0.0);
    next.runToEnd();
    QCOMPARE(outcome.count(), 1);
    // One tap of four notes gives 0.25.
    QCOMPARE(outcome.first().at(0).toDouble(), 0.25);
}

void TestImitationQuestionEngine::markersOfAnEndedAttemptAreDropped_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("abort") << "abort";
    QTest::newRow("reset") << "reset";
    QTest::newRow("new start") << "start";
}

void TestImitationQuestionEngine::markersOfAnEndedAttemptAreDropped()
{
    QFETCH(QString, ending);

    QuestionFixture q = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(1, false, false, false));
    ImitationQuestionEngine& engine = *q.engine;
    QVERIFY(startAttempt(engine));
    // QPointer turns null if the receiver is deleted when the attempt ends; then nothing is
    // posted.
    QPointer<QObject> receiver = attemptReceiver(engine);
    QVERIFY(receiver);
    SignalLog log(engine);

    if (ending == "abort")
        engine.abort();
    else if (ending == "reset")
        engine.reset();
    else
        QVERIFY(startAttempt(engine));

    // Markers of the first attempt that were on their way when it ended.
    if (receiver) {
        // Positions 4.0 and 8.0 need not match the real ones; only the ids are checked.
        QCoreApplication::postEvent(receiver, new AudioSequencerMarkerEvent(1003, 4.0));
        QCoreApplication::postEvent(receiver, new AudioSequencerMarkerEvent(1006, 8.0));
    }
    QTest::qWait(20);
    QCOMPARE(log.count("captureBegin"), 0);
    QCOMPARE(log.count("captureEnd"), 0);
    QCOMPARE(log.count("finished"), 0);
    QVERIFY(!engine.noteInput()->isStarted());
    // The stale markers were not even recorded as the last one.
    QCOMPARE(engine.lastMarker(), 0);
    // Stops the new attempt in the "start" row; for the others it comes after an abort or reset.
    engine.abort();
}

void TestImitationQuestionEngine::destructionReleasesOnlyItsOwnInput()
{
    NoteInput* clapping = NoteInputManager::getInstance()->clappingInput();
    // Both engines use the same clapping input from the manager.
    auto first = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(1, false, false, false));
    auto second = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(1, false, false, false));

    // The first engine takes the input at its capture begin.
    QVERIFY(startAttempt(*first.engine));
    TimeLineDriver firstDriver(first.engine->sequencer());
    QVERIFY(!clapping->isStarted());
    // Marker 1003 at c - 2 starts the capture; 50 ms past it the input must be taken.
    firstDriver.runUntil(captureZero(*first.engine) - 2.0 + 0.05);
    QVERIFY(clapping->isStarted());
    QCOMPARE(clapping->evaluator(), first.engine->evaluator());

    // Destroyed mid-capture, it stops the input and lets go of its evaluator.
    first.engine.reset();
    // The destructor stops the input and clears its evaluator.
    QVERIFY(!clapping->isStarted());
    QCOMPARE(clapping->evaluator(), static_cast<Evaluator*>(nullptr));
    // A key press after the first engine is gone; cleanup then requires that no assertion was
    // recorded.
    NoteInputManager::getInstance()->keyboardSource()->keyPressEvent(nullptr);

    // The second engine owns the input now; a third one going away leaves it be.
    QVERIFY(startAttempt(*second.engine));
    TimeLineDriver secondDriver(second.engine->sequencer());
    secondDriver.runUntil(captureZero(*second.engine) - 2.0 + 0.05);
    QCOMPARE(clapping->evaluator(), second.engine->evaluator());
    {
        // The third engine is aborted before its capture, so it never takes the input; leaving
        // this scope destroys it while the second still holds the input.
        auto third = makeQuestion(kFourQuarters, kFourQuarters, settingsMap(1, false, false, false));
        QVERIFY(startAttempt(*third.engine));
        third.engine->abort();
    }
    // The second engine's capture still runs with its own evaluator.
    QVERIFY(clapping->isStarted());
    QCOMPARE(clapping->evaluator(), second.engine->evaluator());
    second.engine->abort();
    QVERIFY(!clapping->isStarted());
}

// Builds a main that runs every private slot above in order, with a QCoreApplication or
// QApplication as the build chooses.
QTEST_MAIN(TestImitationQuestionEngine)
#include "tst_imitationquestionengine.moc"
