// One engine answering question after question, as the exercise page runs
// them: each question is graded against its own answer, through the input of
// its own capture type, and the input score shows its own music. The time
// line runs without a device; taps go through the keyboard source and sung or
// played notes through the microphone source, as a student's would.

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

using EngineTest::AssertRecorder;
using EngineTest::LogRecorder;
using EngineTest::TimeLineDriver;

namespace {

struct Note
{
    double time; // seconds from the student's zero point
    Pitch::Note pitch;
    int octave;  // the detector's numbering: the score's octave 1 is 4
};

struct QuestionCase
{
    QString gmn;      // the question and its answer
    int captureType;  // 1 tapped, 2 sung, 3 played
    QList<Note> notes; // the answer's notes, as a perfect student gives them
};

// Four quarters at 120 (a beat of 0.5 s), two halves at 60 (2 s each), a
// sung melody and a played one in 3/4 at 60 (1 s a beat).
const QMap<QString, QuestionCase>& questions()
{
    static const QMap<QString, QuestionCase> table{
        {"four taps",
         {"[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]", 1,
          {{0.0, Pitch::C, 4}, {0.5, Pitch::D, 4}, {1.0, Pitch::E, 4}, {1.5, Pitch::F, 4}}}},
        {"two taps", {"[ \\meter<\"4/4\"> \\bpm<60> c1/2 g1/2 ]", 1, {{0.0, Pitch::C, 4}, {2.0, Pitch::G, 4}}}},
        {"three sung",
         {"[ \\meter<\"4/4\"> \\bpm<120> e1/4 g1/4 c2/2 ]", 2,
          {{0.0, Pitch::E, 4}, {0.5, Pitch::G, 4}, {1.0, Pitch::C, 5}}}},
        {"four played",
         {"[ \\meter<\"3/4\"> \\bpm<60> a1/4 b1/4 c2/4 d2/4 ]", 3,
          {{0.0, Pitch::A, 4}, {1.0, Pitch::B, 4}, {2.0, Pitch::C, 5}, {3.0, Pitch::D, 5}}}},
    };
    return table;
}

QVariantMap settingsMap(int captureType)
{
    return QVariantMap{{"playbackMetronomeCountIn", true}, {"playbackMetronome", false},
                       {"captureMetronomeCountIn", true},  {"captureMetronome", false},
                       {"capturePlayback", false},         {"captureType", captureType}};
}

// The input each capture type is answered on.
NoteInput* inputOf(int captureType)
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    switch (captureType) {
    case 1: return manager->clappingInput();
    case 2: return manager->singingInput();
    default: return manager->playingInput();
    }
}

double captureZero(ImitationQuestionEngine& engine)
{
    for (const auto& region : engine.sequencer().markerRegions()) {
        if (region->id() == ImitationQuestionEngine::MarkerUserInputBegin && region->receiver()
            && region->receiver()->parent() == &engine)
            return region->position();
    }
    return -1.0;
}


} // namespace

class TestQuestionsInARow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eachQuestionGradedAgainstItsOwnAnswer_data();
    void eachQuestionGradedAgainstItsOwnAnswer();
    void nextQuestionGivenDuringAnAttempt_data();
    void nextQuestionGivenDuringAnAttempt();
    void refusedMusicIsReported_data();
    void refusedMusicIsReported();
    void questionEmptiedBeforeItsAttemptBegins();
    void nextQuestionStartedFromAGradeHandler_data();
    void nextQuestionStartedFromAGradeHandler();

private:
    // What the page does for each question: the scores' music and the settings.
    void give(const QuestionCase& question);
    // Starts the question and waits for its attempt to begin; the zero point.
    double begin();
    // Sends the answer's notes from `from` on at their times on the time line.
    void answer(TimeLineDriver& driver, double c, const QuestionCase& question, int from = 0, int to = -1);
    // The attempt graded every note PERFECT against this question's answer.
    void checkGradedAgainst(const QuestionCase& question, const QSignalSpy& finished);

    std::unique_ptr<AssertRecorder> m_asserts;
    EngineTest::EngineInputs m_inputs;
    std::unique_ptr<Score> m_question;
    std::unique_ptr<Score> m_answer;
    std::unique_ptr<Score> m_input;
    std::unique_ptr<ImitationQuestionEngine> m_engine;
};

void TestQuestionsInARow::initTestCase()
{
    EngineTest::startEngine();
    m_asserts = std::make_unique<AssertRecorder>();
    m_inputs.start();
    if (QTest::currentTestFailed())
        return;
    NoteInputManager* manager = NoteInputManager::getInstance();
    // As the settings choose for a student without a clapping microphone.
    manager->clappingInput()->setActiveSource(manager->keyboardSource());
}

void TestQuestionsInARow::cleanupTestCase()
{
    m_inputs.stop();
}

// Like the page: one engine and one set of scores for the whole run.
void TestQuestionsInARow::init()
{
    m_asserts->take();
    LogRecorder::instance().clear();
    m_question = std::make_unique<Score>();
    m_answer = std::make_unique<Score>();
    m_input = std::make_unique<Score>();
    m_engine = std::make_unique<ImitationQuestionEngine>();
    m_engine->setPlayWithoutStream(true);
    m_engine->setQuestionScore(m_question.get());
    m_engine->setAnswerScore(m_answer.get());
    m_engine->setInputScore(m_input.get());
}

void TestQuestionsInARow::cleanup()
{
    m_engine.reset();
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestQuestionsInARow::give(const QuestionCase& question)
{
    QVERIFY(m_question->setGMNCode(question.gmn));
    QVERIFY(m_answer->setGMNCode(question.gmn));
    m_engine->setSettingsMap(settingsMap(question.captureType));
}

double TestQuestionsInARow::begin()
{
    QSignalSpy started(m_engine.get(), &ImitationQuestionEngine::started);
    m_engine->start();
    if (!started.wait(2000) && started.isEmpty())
        return -1.0;
    return captureZero(*m_engine);
}

void TestQuestionsInARow::answer(TimeLineDriver& driver, double c, const QuestionCase& question, int from, int to)
{
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    if (to < 0)
        to = question.notes.size();
    for (int i = from; i < to; ++i) {
        const Note& note = question.notes.at(i);
        driver.runUntil(c + note.time);
        if (question.captureType == 1) {
            m_engine->handleKeyPress();
        } else {
            // The detector dates a note from the capture's start, 2 s before c.
            PitchDetector::NoteInfo info;
            info.note = note.pitch;
            info.octave = note.octave;
            info.offset = 2.0 + note.time;
            mic->newNote(info);
        }
    }
}

void TestQuestionsInARow::checkGradedAgainst(const QuestionCase& question, const QSignalSpy& finished)
{
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toDouble(), 1.0);
    QCOMPARE(m_engine->noteInput(), inputOf(question.captureType));

    RoleItemModel* rows = m_engine->outcomeModel();
    QCOMPARE(rows->rowCount(), question.notes.size());
    for (int row = 0; row < rows->rowCount(); ++row)
        QCOMPARE(rows->get(row).value("outcome").toInt(), int(Evaluator::PERFECT));

    // Tapping colours nothing: the input score is the answer's text. Sung
    // and played notes are written in as they came, which were the answer's.
    if (question.captureType == 1) {
        QCOMPARE(m_input->gmnCode(), EngineTest::makeScore(question.gmn)->gmnCode());
    } else {
        const QList<Score::NoteInfo>& shown = m_input->noteInfoList();
        QCOMPARE(shown.size(), question.notes.size());
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown.at(i).note, question.notes.at(i).pitch);
            QCOMPARE(shown.at(i).octave, question.notes.at(i).octave - 3);
        }
    }
}

void TestQuestionsInARow::eachQuestionGradedAgainstItsOwnAnswer_data()
{
    QTest::addColumn<QStringList>("run");
    QTest::newRow("tapped, then tapped with fewer notes") << QStringList{"four taps", "two taps"};
    QTest::newRow("tapped, then tapped with more notes") << QStringList{"two taps", "four taps"};
    QTest::newRow("tapped, then sung") << QStringList{"four taps", "three sung"};
    QTest::newRow("sung, then played") << QStringList{"three sung", "four played"};
    QTest::newRow("played, then tapped") << QStringList{"four played", "two taps"};
    QTest::newRow("tapped, sung, tapped") << QStringList{"four taps", "three sung", "two taps"};
    QTest::newRow("sung, played, sung") << QStringList{"three sung", "four played", "three sung"};
}

void TestQuestionsInARow::eachQuestionGradedAgainstItsOwnAnswer()
{
    QFETCH(QStringList, run);

    for (const QString& name : run) {
        const QuestionCase& question = questions().value(name);
        give(question);
        QSignalSpy finished(m_engine.get(), &ImitationQuestionEngine::finished);
        const double c = begin();
        QVERIFY2(c > 0.0, qPrintable(name));
        const QString shownBeforeGrades = m_input->gmnCode();
        QCOMPARE(m_engine->outcomeModel()->rowCount(), 0);

        TimeLineDriver driver(m_engine->sequencer());
        answer(driver, c, question);
        driver.runToEnd();
        checkGradedAgainst(question, finished);
        if (QTest::currentTestFailed()) {
            qWarning("question \"%s\" of the run", qPrintable(name));
            return;
        }
        QVERIFY(!m_engine->noteInput()->isStarted());
        // Before its first grade the input score showed this question's
        // answer, not the graded notes of the one before.
        if (name != run.first())
            QCOMPARE(shownBeforeGrades, m_answer->gmnCode());
    }
}

void TestQuestionsInARow::nextQuestionGivenDuringAnAttempt_data()
{
    QTest::addColumn<QString>("when");
    // The page moves on while the student still taps: the attempt runs to
    // its end on the question it began with.
    QTest::newRow("during the turn") << "turn";
    // The page starts the next question without stopping this one.
    QTest::newRow("then started at once") << "start";
    // Given after start() and before the attempt begins: the attempt is the new question's.
    QTest::newRow("before the attempt begins") << "requested";
}

void TestQuestionsInARow::nextQuestionGivenDuringAnAttempt()
{
    QFETCH(QString, when);
    const QuestionCase& first = questions().value("four taps");
    const QuestionCase& second = questions().value("three sung");
    NoteInput* clapping = NoteInputManager::getInstance()->clappingInput();
    QSignalSpy finished(m_engine.get(), &ImitationQuestionEngine::finished);
    QSignalSpy started(m_engine.get(), &ImitationQuestionEngine::started);

    give(first);
    if (when == "requested") {
        m_engine->start();
        give(second);
        QVERIFY(started.wait(2000) || started.count() == 1);
        TimeLineDriver driver(m_engine->sequencer());
        const double c = captureZero(*m_engine);
        answer(driver, c, second);
        driver.runToEnd();
        checkGradedAgainst(second, finished);
        return;
    }

    const double c = begin();
    QVERIFY(c > 0.0);
    TimeLineDriver driver(m_engine->sequencer());
    answer(driver, c, first, 0, 2);
    QCOMPARE(m_engine->outcomeModel()->rowCount(), 2);
    give(second);

    if (when == "turn") {
        answer(driver, c, first, 2);
        driver.runToEnd();
        checkGradedAgainst(first, finished);
        finished.clear();
        const double next = begin();
        QVERIFY(next > 0.0);
        TimeLineDriver nextDriver(m_engine->sequencer());
        answer(nextDriver, next, second);
        nextDriver.runToEnd();
        checkGradedAgainst(second, finished);
        return;
    }

    // The first attempt ends without a mark, and lets go of the tapping input.
    const double next = begin();
    QVERIFY(next > 0.0);
    QVERIFY(!clapping->isStarted());
    QVERIFY(clapping->evaluator() == nullptr);
    m_engine->handleKeyPress();
    TimeLineDriver nextDriver(m_engine->sequencer());
    answer(nextDriver, next, second);
    nextDriver.runToEnd();
    checkGradedAgainst(second, finished);
}

void TestQuestionsInARow::refusedMusicIsReported_data()
{
    QTest::addColumn<bool>("answerRefused");
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<bool>("accepted"); // by the score
    QTest::addColumn<QString>("logged");
    const QString unreadable = "[ c1/4 d1/4 \\meter<";
    const QString unread = "the question's or the answer's music was refused";
    const QString empty = "the question's or the answer's music holds no note";
    QTest::newRow("the answer unreadable") << true << unreadable << false << unread;
    QTest::newRow("the question unreadable") << false << unreadable << false << unread;
    // Music the score takes but that holds nothing to play or grade.
    QTest::newRow("the question blank") << false << "   " << true << empty;
    QTest::newRow("the question an empty voice") << false << "[ ]" << true << empty;
    QTest::newRow("the answer an empty voice") << true << "[ ]" << true << empty;
}

void TestQuestionsInARow::refusedMusicIsReported()
{
    QFETCH(bool, answerRefused);
    QFETCH(QString, gmn);
    QFETCH(bool, accepted);
    QFETCH(QString, logged);
    const QuestionCase& first = questions().value("four taps");
    give(first);
    const double c = begin();
    QVERIFY(c > 0.0);
    m_engine->abort();

    // No attempt may play or grade it, and the page learns at once that this
    // question cannot be played.
    QSignalSpy requested(m_engine.get(), &ImitationQuestionEngine::startRequested);
    QSignalSpy refused(m_engine.get(), &ImitationQuestionEngine::musicRefused);
    QSignalSpy started(m_engine.get(), &ImitationQuestionEngine::started);
    Score* refusing = answerRefused ? m_answer.get() : m_question.get();
    QCOMPARE(refusing->setGMNCode(gmn), accepted);
    m_engine->setSettingsMap(settingsMap(1));
    QCOMPARE(m_engine->start(), 0);
    QCOMPARE(refused.count(), 1);
    QTest::qWait(20);
    QCOMPARE(requested.count(), 0);
    QCOMPARE(started.count(), 0);
    QVERIFY(!m_engine->sequencer().isPlaying());
    const QStringList lines = LogRecorder::instance().linesContaining(logged);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("ERROR"), qPrintable(lines.first()));
    const QString named = (answerRefused ? "answer \"" : "question \"") + gmn + "\"";
    QVERIFY2(lines.first().contains(named), qPrintable(lines.first()));

    // Given music it takes, the same engine goes on.
    give(questions().value("two taps"));
    QSignalSpy finished(m_engine.get(), &ImitationQuestionEngine::finished);
    const double next = begin();
    QVERIFY(next > 0.0);
    TimeLineDriver driver(m_engine->sequencer());
    answer(driver, next, questions().value("two taps"));
    driver.runToEnd();
    checkGradedAgainst(questions().value("two taps"), finished);
    QCOMPARE(refused.count(), 1);
}

// The attempt begins from the event loop, after start() returned: music
// that lost its notes by then is reported, not played.
void TestQuestionsInARow::questionEmptiedBeforeItsAttemptBegins()
{
    give(questions().value("four taps"));
    QSignalSpy refused(m_engine.get(), &ImitationQuestionEngine::musicRefused);
    QSignalSpy playbackBegins(m_engine.get(), &ImitationQuestionEngine::playbackBegin);
    QCOMPARE(m_engine->start(), 0);
    QCOMPARE(refused.count(), 0);
    QVERIFY(m_question->setGMNCode("[ ]"));
    QTRY_COMPARE(refused.count(), 1);
    QTest::qWait(20);
    QVERIFY(!m_engine->sequencer().isPlaying());
    QCOMPARE(playbackBegins.count(), 0);
}

void TestQuestionsInARow::nextQuestionStartedFromAGradeHandler_data()
{
    QTest::addColumn<int>("tapped");   // taps given of the four
    QTest::addColumn<int>("movesOnAt"); // grade rows shown when the page moves on
    QTest::addColumn<double>("firstMark"); // -1: the first attempt gives none
    // The tap that completes the capture; the page starts the next question
    // before the attempt ends, so the first one gives no mark.
    QTest::newRow("on the last tap's grade") << 4 << 4 << -1.0;
    // Closing the capture grades the two notes not tapped, one after the
    // other; the page moves on at the first of them. The mark is the first
    // question's: two of four notes right.
    QTest::newRow("on the first of the closing grades") << 2 << 3 << 0.5;
}

// A page that gives the next question and starts it from the handler of a
// grade: the evaluator still emitting that grade is replaced under it.
void TestQuestionsInARow::nextQuestionStartedFromAGradeHandler()
{
    QFETCH(int, tapped);
    QFETCH(int, movesOnAt);
    QFETCH(double, firstMark);
    const QuestionCase& first = questions().value("four taps");
    const QuestionCase& second = questions().value("two taps");

    QObject page;
    bool movedOn = false;
    connect(m_engine.get(), &ImitationQuestionEngine::outcomeModelChanged, &page, [&]() {
        if (movedOn || m_engine->outcomeModel()->rowCount() != movesOnAt)
            return;
        movedOn = true;
        give(second);
        m_engine->start();
    });

    give(first);
    QSignalSpy finished(m_engine.get(), &ImitationQuestionEngine::finished);
    QSignalSpy started(m_engine.get(), &ImitationQuestionEngine::started);
    const double c = begin();
    QVERIFY(c > 0.0);
    started.clear();
    {
        TimeLineDriver driver(m_engine->sequencer());
        answer(driver, c, first, 0, tapped);
        // Up to the page's move: the driver would run the next attempt on.
        while (!movedOn && m_engine->sequencer().isPlaying())
            driver.step();
    }
    QVERIFY(movedOn);

    QVERIFY(started.wait(2000) || started.count() == 1);
    if (firstMark < 0) {
        QCOMPARE(finished.count(), 0);
    } else {
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.takeFirst().at(0).toDouble(), firstMark);
    }
    const double next = captureZero(*m_engine);
    QVERIFY(next > 0.0);
    TimeLineDriver driver(m_engine->sequencer());
    answer(driver, next, second);
    driver.runToEnd();
    checkGradedAgainst(second, finished);
}

QTEST_MAIN(TestQuestionsInARow)
#include "tst_questionsinarow.moc"
