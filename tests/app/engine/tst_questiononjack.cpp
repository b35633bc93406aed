// One rhythm question from start to end on a private JACK dummy server (real
// time, no sound card): the question plays, keyboard taps come at chosen
// times after the capture begins, and the graded outcome is reported.
// Skipped when jackd is not installed.

#include "audio.h"
#include "imitationquestionengine.h"
#include "jackdummyserver.h"
#include "midisynth.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "keyboardnoteinputsource.h"
#include "roleitemmodel.h"
#include "scorefixtures.h"
#include "testskip.h"

#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using EngineTest::AssertRecorder;

namespace {

// 4/4 at 120: notes expected at 0.0, 0.5, 1.0 and 1.5 s after the zero point.
const QString kQuestion = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";

} // namespace

class TestQuestionOnJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rhythmQuestionWithTaps();

private:
    JackDummyServer m_server;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestQuestionOnJack::initTestCase()
{
    EngineTest::startEngine(QsLogging::InfoLevel);
    QString reason;
    if (!m_server.start(false, &reason))
        TEST_SKIP(qPrintable(reason));
    m_asserts = std::make_unique<AssertRecorder>();
    QVERIFY(Audio::initialize());
    QVERIFY(Audio::outputDeviceId() >= 0);
    const QString soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (QFile::exists(soundfont))
        MidiSynth::instance()->initialize(soundfont);
    NoteInputManager* manager = NoteInputManager::getInstance();
    QVERIFY(manager->initialize());
    // Until the application settings choose it, the clapping input listens
    // to the microphone; this question is answered on the keyboard.
    manager->clappingInput()->setActiveSource(manager->keyboardSource());
}

void TestQuestionOnJack::cleanupTestCase()
{
    if (m_asserts)
        QCOMPARE(m_asserts->take(), QStringList());
    Audio::terminate();
}

void TestQuestionOnJack::rhythmQuestionWithTaps()
{
    auto question = EngineTest::makeScore(kQuestion);
    auto answer = EngineTest::makeScore(kQuestion);
    Score input;
    ImitationQuestionEngine engine;
    engine.setSettingsMap({{"playbackMetronomeCountIn", true}, {"playbackMetronome", true},
                           {"captureMetronomeCountIn", true},  {"captureMetronome", false},
                           {"capturePlayback", false},         {"captureType", 1}});
    engine.setQuestionScore(question.get());
    engine.setAnswerScore(answer.get());
    engine.setInputScore(&input);

    QSignalSpy started(&engine, &ImitationQuestionEngine::started);
    QSignalSpy countIn(&engine, &ImitationQuestionEngine::countInBeat);
    QSignalSpy playbackBegin(&engine, &ImitationQuestionEngine::playbackBegin);
    QSignalSpy playbackEnd(&engine, &ImitationQuestionEngine::playbackEnd);
    QSignalSpy preCapture(&engine, &ImitationQuestionEngine::preCapture);
    QSignalSpy captureBegin(&engine, &ImitationQuestionEngine::captureBegin);
    QSignalSpy userInputBegin(&engine, &ImitationQuestionEngine::userInputBegin);
    QSignalSpy userInputEnd(&engine, &ImitationQuestionEngine::userInputEnd);
    QSignalSpy captureEnd(&engine, &ImitationQuestionEngine::captureEnd);
    QSignalSpy finished(&engine, &ImitationQuestionEngine::finished);

    // Taps at these times from the zero point, which lies 2 s after the
    // capture begins: on time, 0.1 s late, 0.1 s early; the last note is
    // never tapped.
    const QList<double> taps{0.0, 0.6, 0.9};
    connect(&engine, &ImitationQuestionEngine::captureBegin, this, [&engine, &taps] {
        for (double t : taps)
            QTimer::singleShot(int(2000 + t * 1000), Qt::PreciseTimer, &engine,
                               [&engine] { engine.handleKeyPress(); });
    });

    QCOMPARE(engine.start(), 0);
    QVERIFY(started.wait(5000));
    QVERIFY(engine.sequencer().isPlaying());
    QVERIFY(finished.wait(30000));

    QCOMPARE(started.count(), 1);
    QCOMPARE(countIn.count(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(countIn.at(i).at(0).toInt(), i % 4 + 1);
    for (QSignalSpy* spy : {&playbackBegin, &playbackEnd, &preCapture, &captureBegin, &userInputBegin, &userInputEnd})
        QCOMPARE(spy->count(), 1);
    QVERIFY(captureEnd.count() >= 1);
    QCOMPARE(finished.count(), 1);

    RoleItemModel* outcome = engine.outcomeModel();
    QCOMPARE(outcome->rowCount(), 4);
    const QList<int> expected{Evaluator::PERFECT, Evaluator::LATE, Evaluator::EARLY, Evaluator::WRONG};
    for (int row = 0; row < 4; ++row)
        QCOMPARE(outcome->get(row).value("outcome").toInt(), expected.at(row));
    QCOMPARE(finished.first().at(0).toDouble(), (1.0 + 0.75 + 0.75 + 0.0) / 4.0);

    // Rhythm colours nothing: the input score shows the answer as it was.
    QCOMPARE(input.gmnCode(), answer->gmnCode());

    // Back to waiting: the time line is empty and no tap counts any more.
    QTRY_VERIFY(!engine.sequencer().isPlaying());
    QVERIFY(!engine.noteInput()->isStarted());
    engine.handleKeyPress();
    QCOMPARE(outcome->rowCount(), 4);
}

QTEST_MAIN(TestQuestionOnJack)
#include "tst_questiononjack.moc"
