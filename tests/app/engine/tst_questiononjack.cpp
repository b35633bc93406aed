// One rhythm question from start to end on a private JACK dummy server (real
// time, no sound card). The student taps when the heard position reaches each
// note: the heard position is worked out from what the callbacks deliver (the
// time line's input clock) and JACK's own capture latency and frame clock,
// never from a wall clock, as a student hears the sound and not a timer.
// Fails when no JACK server can be started.

#include "audio.h"
#include "heardposition.h"
#include "imitationquestionengine.h"
#include "jackdummyserver.h"
#include "keyboardnoteinputsource.h"
#include "midisynth.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "roleitemmodel.h"
#include "scorefixtures.h"
#include "turnstudent.h"
#include "testskip.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using EngineTest::AssertRecorder;
using EngineTest::LogRecorder;
using TestSupport::HeardPosition;

namespace {

// 4/4 at 120: notes expected at 0.0, 0.5, 1.0 and 1.5 s after the zero point.
const QString kQuestion = "[ \\meter<\"4/4\"> \\bpm<120> c1/4 d e f ]";
const QList<double> kNotes{0.0, 0.5, 1.0, 1.5};
// Takes made at most, when the server runs late in them.
const int kTakes = 10;

// The time of every tap the evaluator graded (seconds from the zero point).
QList<double> gradedTapTimes()
{
    QList<double> times;
    static const QRegularExpression offset("current offset: (-?[0-9.]+)\\s+index: -?[0-9]+\\s+note: C");
    for (const QString& line : LogRecorder::instance().linesContaining("current offset:")) {
        const QRegularExpressionMatch match = offset.match(line);
        if (match.hasMatch())
            times << match.captured(1).toDouble();
    }
    return times;
}

} // namespace

class TestQuestionOnJack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tapsAtTheHeardNotesArePerfect_data();
    void tapsAtTheHeardNotesArePerfect();

private:
    JackDummyServer m_server;
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestQuestionOnJack::initTestCase()
{
    EngineTest::startEngine(QsLogging::DebugLevel);
    QString reason;
    if (!m_server.start(false, &reason))
        MISSING_DEVICE(qPrintable(reason));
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

void TestQuestionOnJack::tapsAtTheHeardNotesArePerfect_data()
{
    QTest::addColumn<int>("handlerDelayMs"); // a slow captureBegin handler
    QTest::addColumn<bool>("stall");         // one callback stalls between two notes
    QTest::newRow("plain") << 0 << false;
    QTest::newRow("slow captureBegin handler") << 40 << false;
    QTest::newRow("stalled callback") << 0 << true;
}

void TestQuestionOnJack::tapsAtTheHeardNotesArePerfect()
{
    QFETCH(int, handlerDelayMs);
    QFETCH(bool, stall);
    for (int take = 1;; ++take) {
        LogRecorder::instance().clear();

        auto question = EngineTest::makeScore(kQuestion);
        auto answer = EngineTest::makeScore(kQuestion);
        Score input;
        ImitationQuestionEngine engine;
        HeardPosition heard;
        QString reason;
        QVERIFY2(heard.open("system:capture_1", &reason), qPrintable(reason));
        engine.setTimeLineClock(&heard);
        engine.setSettingsMap({{"playbackMetronomeCountIn", true}, {"playbackMetronome", true},
                               {"captureMetronomeCountIn", true},  {"captureMetronome", false},
                               {"capturePlayback", false},         {"captureType", 1}});
        engine.setQuestionScore(question.get());
        engine.setAnswerScore(answer.get());
        engine.setInputScore(&input);

        QSignalSpy started(&engine, &ImitationQuestionEngine::started);
        QSignalSpy countIn(&engine, &ImitationQuestionEngine::countInBeat);
        QSignalSpy captureEnd(&engine, &ImitationQuestionEngine::captureEnd);
        QSignalSpy finished(&engine, &ImitationQuestionEngine::finished);
        QList<QSignalSpy*> once;
        for (auto signal : {&ImitationQuestionEngine::playbackBegin, &ImitationQuestionEngine::playbackEnd,
                            &ImitationQuestionEngine::preCapture, &ImitationQuestionEngine::captureBegin,
                            &ImitationQuestionEngine::userInputBegin, &ImitationQuestionEngine::userInputEnd})
            once << new QSignalSpy(&engine, signal);
        auto deleteSpies = qScopeGuard([&once] { qDeleteAll(once); });

        if (handlerDelayMs > 0)
            connect(&engine, &ImitationQuestionEngine::captureBegin, this,
                    [handlerDelayMs] { QThread::msleep(static_cast<unsigned long>(handlerDelayMs)); });

        QCOMPARE(engine.start(), 0);
        QVERIFY(started.wait(5000));
        QVERIFY(engine.sequencer().isPlaying());

        // The zero point c is marker 1004's position.
        const double c = TestSupport::turnStart(engine);
        QVERIFY(c > 0.0);
        if (stall)
            heard.stallAt(c + 0.25);

        // The student: a thread that taps when the heard position reaches each
        // note, noting the heard position just before and just after the tap.
        KeyboardNoteInputSource* keyboard = NoteInputManager::getInstance()->keyboardSource();
        std::vector<HeardPosition::Tap> truth;
        std::atomic<bool> cancel{false};
        std::thread student([&] {
            truth = heard.tapWhenHeard(c, kNotes, cancel, [keyboard] { keyboard->keyPressEvent(nullptr); });
        });
        auto joinStudent = qScopeGuard([&] {
            cancel.store(true);
            student.join();
        });

        QVERIFY(finished.wait(30000));
        joinStudent.dismiss();
        cancel.store(true);
        student.join();

        // The ear cannot tell what was heard while the server stalled: half
        // the taps at least are judged, or the take is made again.
        QList<bool> stalled;
        for (const auto& tap : truth)
            stalled << heard.stalledNear(tap.at);
        if (stalled.count(false) < kNotes.size() / 2) {
            QVERIFY2(take < kTakes,
                     "the JACK server stalled around most taps of every take: nothing to judge the dating by");
            qInfo("the JACK server stalled in take %d (cycles late or off JACK's clock, ms: %s), taken again", take,
                  qPrintable(heard.stallLog()));
            QTRY_VERIFY(!engine.sequencer().isPlaying());
            continue;
        }

        QCOMPARE(countIn.count(), 8);
        for (QSignalSpy* spy : once)
            QCOMPARE(spy->count(), 1);
        QVERIFY(captureEnd.count() >= 1);
        QCOMPARE(finished.count(), 1);

        // Every tap is graded at the position heard when it was made, whatever
        // the callback or the main thread did: a tap dated a buffer off is
        // 11.6 ms off. The cycles a loaded machine begins late, short of a
        // stall, leave a few milliseconds (up to 5.1 seen on a virtual
        // machine), and so do the taps on average.
        const QList<double> graded = gradedTapTimes();
        QCOMPARE(graded.size(), kNotes.size());
        QCOMPARE(int(truth.size()), kNotes.size());
        const double tolerance = 0.008;
        double offBy = 0.0;
        qInfo("cycles late or off JACK's clock (ms@s from the first tap): %s",
              qPrintable(heard.stallLog(truth.front().at)));
        for (int i = 0; i < graded.size(); ++i) {
            const HeardPosition::Tap& tap = truth.at(size_t(i));
            const double before = tap.before - c;
            const double after = tap.after - c;
            qInfo("tap %d: graded %.4f s, heard %.4f to %.4f s%s", i, graded.at(i), before, after,
                  stalled.at(i) ? ", not judged: the server stalled" : "");
            if (stalled.at(i))
                continue;
            offBy += tap.offBy(graded.at(i), c);
            QVERIFY2(graded.at(i) >= before - tolerance && graded.at(i) <= after + tolerance,
                     qPrintable(QString("tap %1 graded at %2 s, heard between %3 and %4 s")
                                    .arg(i)
                                    .arg(graded.at(i))
                                    .arg(before)
                                    .arg(after)));
        }
        offBy /= stalled.count(false);
        QVERIFY2(std::fabs(offBy) < 0.004, qPrintable(QString("the taps graded %1 ms off on average").arg(offBy * 1000.0)));

        RoleItemModel* outcome = engine.outcomeModel();
        QCOMPARE(outcome->rowCount(), kNotes.size());
        for (int row = 0; row < kNotes.size(); ++row)
            QCOMPARE(outcome->get(row).value("outcome").toInt(), int(Evaluator::PERFECT));
        QCOMPARE(finished.first().at(0).toDouble(), 1.0);
        // Rhythm colours nothing: the input score shows the answer as it was.
        QCOMPARE(input.gmnCode(), answer->gmnCode());

        // Back to waiting: the time line is empty and no tap counts any more.
        QTRY_VERIFY(!engine.sequencer().isPlaying());
        QVERIFY(!engine.noteInput()->isStarted());
        engine.handleKeyPress();
        QCOMPARE(outcome->rowCount(), kNotes.size());
        break;
    }
}

QTEST_MAIN(TestQuestionOnJack)
#include "tst_questiononjack.moc"
