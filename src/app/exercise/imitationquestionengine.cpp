#include "imitationquestionengine.h"

#include "audiosequencermarkerevent.h"
#include "debugging.h"
#include "imitationquestionsettings.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetector.h"
#include "questionrecord.h"
#include "roleitemmodel.h"
#include "score.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFinalState>
#include <QState>
#include <QStandardItem>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

const char* const kModule = "qz-iqe";

// Silence before the question and between the two passes (seconds).
const double kLeadSilence = 2.0;
// How long before the student's zero point the capture begins: taps and
// detector notes count from there, less this offset.
const double kCaptureLead = 2.0;

// Music a score took that has no note to play or to grade ("", "[ ]").
bool holdsNoNote(const Score& score)
{
    return score.noteInfoList().isEmpty() || score.measureInfoList().isEmpty();
}

} // namespace

// Receives the markers of one attempt and passes them on only while that
// attempt is the engine's current one.
class AttemptMarkerReceiver : public QObject
{
public:
    AttemptMarkerReceiver(ImitationQuestionEngine* engine, quint64 attempt)
        : QObject(engine)
        , mp_engine(engine)
        , m_attempt(attempt)
    {
    }

    bool event(QEvent* event) override
    {
        if (event->type() != AudioSequencerMarkerEvent::customType())
            return QObject::event(event);
        mp_engine->deliverMarker(m_attempt, static_cast<AudioSequencerMarkerEvent*>(event)->id());
        return true;
    }

private:
    ImitationQuestionEngine* mp_engine;
    quint64 m_attempt;
};

ImitationQuestionEngine::ImitationQuestionEngine(QObject* parent)
    : QObject(parent)
    , mp_outcomeModel(new RoleItemModel(QHash<int, QByteArray>{{kOutcomeRole, QByteArrayLiteral("outcome")}}))
    , m_sequencer(44100, 2)
{
    DLOG_ENTERED(kModule);
}

ImitationQuestionEngine::~ImitationQuestionEngine()
{
    DLOG(TraceLevel, kModule, "destroying imitation question engine");
    ++m_startRequest;
    endAttempt();
    // No sample may reach the microphone source, and no note the evaluator,
    // once it is deleted.
    m_sequencer.reset();
    releaseInput();
    delete mp_evaluator;
    mp_evaluator = nullptr;
    delete mp_settings;
    mp_settings = nullptr;
    delete mp_outcomeModel;
    mp_outcomeModel = nullptr;
}

void ImitationQuestionEngine::setSettingsMap(const QVariantMap& map)
{
    DLOG_ENTERED(kModule);
    srand(static_cast<unsigned>(time(nullptr)));
    m_settingsMap = map;
    ++m_settingsSerial;
    delete mp_settings;
    mp_settings = new ImitationQuestionSettings(&m_settingsMap);
    const bool success = mp_settings->load();
    DASSERT(success, nullptr);
    DLOG(InfoLevel, kModule, "captureMetronome : %d", mp_settings->captureMetronome);
}

bool ImitationQuestionEngine::init()
{
    if (!mp_questionScore || !mp_answerScore || m_settingsMap.isEmpty() || mp_settings == nullptr) {
        DLOG(ErrorLevel, kModule, "not enough properties set to initialize");
        return false;
    }
    // A refused text leaves the previous question's music in the score.
    if (!mp_questionScore->textAccepted() || !mp_answerScore->textAccepted()) {
        DLOG(ErrorLevel, kModule, "the question's or the answer's music was refused: nothing to play or grade"
             " (question \"%s\", answer \"%s\")", qPrintable(mp_questionScore->gmnCode()),
             qPrintable(mp_answerScore->gmnCode()));
        emit musicRefused();
        return false;
    }
    if (holdsNoNote(*mp_questionScore) || holdsNoNote(*mp_answerScore)) {
        DLOG(ErrorLevel, kModule, "the question's or the answer's music holds no note: nothing to play or grade"
             " (question \"%s\", answer \"%s\")", qPrintable(mp_questionScore->gmnCode()),
             qPrintable(mp_answerScore->gmnCode()));
        emit musicRefused();
        return false;
    }
    if (bindingCurrent()) {
        DLOG(TraceLevel, kModule, "already initialized");
        return true;
    }
    if (!bind())
        return false;
    if (!m_machineBuilt) {
        buildStateMachine();
        m_machineBuilt = true;
    }
    return true;
}

bool ImitationQuestionEngine::bindingCurrent() const
{
    return mp_evaluator && mp_answerScore && m_boundSettingsSerial == m_settingsSerial
           && mp_boundAnswer == mp_answerScore && m_boundAnswerText == mp_answerScore->gmnCode();
}

bool ImitationQuestionEngine::bind()
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    if (manager->clappingInput() == nullptr) {
        DLOG(ErrorLevel, kModule, "the note inputs are not built");
        return false;
    }

    Evaluator::mode_e mode;
    NoteInput* input;
    switch (mp_settings->captureType) {
    case ImitationQuestionSettings::CaptureRhythm:
        mode = Evaluator::RHYTHM;
        input = manager->clappingInput();
        break;
    case ImitationQuestionSettings::CapturePitch:
        mode = Evaluator::PITCH;
        input = manager->singingInput();
        break;
    case ImitationQuestionSettings::CaptureRhythmAndPitch:
        mode = Evaluator::PITCH;
        mp_settings->playbackMetronomeCountIn = false;
        mp_settings->playbackMetronome = false;
        mp_settings->captureMetronomeCountIn = false;
        mp_settings->captureMetronome = false;
        input = manager->playingInput();
        break;
    default:
        DASSERT(0, nullptr);
        return false;
    }

    // A capture still running grades against the evaluator about to go.
    endAttempt();
    m_sequencer.stop(false);
    releaseInput();
    if (mp_evaluator) {
        // A handler of its grade may be starting this question while it is
        // still emitting: it goes once control is back in the event loop (or
        // with the engine), and no one hears from it until then.
        mp_evaluator->disconnect();
        mp_evaluator->setParent(this);
        mp_evaluator->deleteLater();
    }
    mp_evaluator = new Evaluator(*mp_answerScore);
    mp_evaluator->setMode(mode);
    if (mode == Evaluator::RHYTHM)
        mp_evaluator->setRhythmThresholds(0.075, 0.15, 0.25);
    connect(mp_evaluator, &Evaluator::inputEvaluated, this, &ImitationQuestionEngine::inputEvaluated);

    if (mp_input != input) {
        if (mp_input)
            disconnect(mp_input, &NoteInput::inputFinished, this, &ImitationQuestionEngine::inputFinished);
        mp_input = input;
        connect(mp_input, &NoteInput::inputFinished, this, &ImitationQuestionEngine::inputFinished);
    }
    mp_micSource = nullptr;

    m_boundSettingsSerial = m_settingsSerial;
    mp_boundAnswer = mp_answerScore;
    m_boundAnswerText = mp_answerScore->gmnCode();
    DLOG(DebugLevel, kModule, "graded as %s against %d expected entries",
         qPrintable(ImitationQuestionSettings::captureTypeName(mp_settings->captureType)),
         mp_answerScore->noteInfoList().size());
    return true;
}

void ImitationQuestionEngine::buildStateMachine()
{
    auto* root = new QState();
    mp_waitForStartState = new QState(root);
    mp_startState = new QState(root);
    mp_evaluateState = new QState(root);
    connect(mp_waitForStartState, &QState::entered, this, &ImitationQuestionEngine::enter_waitForStartState);
    connect(mp_startState, &QState::entered, this, &ImitationQuestionEngine::enter_startState);
    connect(mp_evaluateState, &QState::entered, this, &ImitationQuestionEngine::enter_evaluateState);
    root->setInitialState(mp_waitForStartState);

    mp_waitForStartState->addTransition(this, &ImitationQuestionEngine::startRequested, mp_startState);
    mp_startState->addTransition(this, &ImitationQuestionEngine::captureEnd, mp_evaluateState);
    mp_evaluateState->addTransition(this, &ImitationQuestionEngine::finished, mp_waitForStartState);
    mp_startState->addTransition(this, &ImitationQuestionEngine::startRequested, mp_startState);
    mp_evaluateState->addTransition(this, &ImitationQuestionEngine::startRequested, mp_startState);

    m_stateMachine.addState(root);
    m_stateMachine.addState(new QFinalState());
    m_stateMachine.setInitialState(root);

    QEventLoop loop;
    connect(&m_stateMachine, &QStateMachine::started, &loop, &QEventLoop::quit);
    m_stateMachine.start();
    loop.exec();
}

int ImitationQuestionEngine::start(bool)
{
    DLOG_ENTERED(kModule);
    if (!prepareAttempt())
        return 0;

    // The machine takes the transition from the event loop, after start()
    // has returned; of several requests before then, the last one counts.
    const quint64 request = ++m_startRequest;
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            if (request == m_startRequest)
                emit startRequested();
        },
        Qt::QueuedConnection);
    return 0;
}

bool ImitationQuestionEngine::prepareAttempt()
{
    if (!init())
        return false;

    NoteInputSource* nis = mp_input->activeSource();
    DASSERT(nis, nullptr);
    if (nis == nullptr)
        return false;
    DLOG(DebugLevel, kModule, "input source is: %s", qPrintable(nis->name()));

    mp_micSource = qobject_cast<MicNoteInputSource*>(nis);
    if (mp_micSource == nullptr)
        DLOG(DebugLevel, kModule, "not using microphone input");
    recordQuestion();
    return true;
}

int ImitationQuestionEngine::abort()
{
    DLOG_ENTERED(kModule);
    ++m_startRequest;
    endAttempt();
    m_sequencer.stop(false);
    releaseInput();
    return 0;
}

void ImitationQuestionEngine::reset()
{
    DLOG_ENTERED(kModule);
    endAttempt();
    // The input first: once it is reset no note is being graded.
    if (ownsInput())
        mp_input->reset();
    if (mp_evaluator)
        mp_evaluator->reset();
    m_sequencer.reset();
    mp_outcomeModel->clear();
    emit outcomeModelChanged();
    // Until the first grade the input score shows the answer as given.
    if (mp_evaluator && mp_inputScore) {
        mp_inputScore->setGMNCode(mp_evaluator->getGmnBasedOnInput());
        emit inputScoreChanged();
    }
    m_lastMarker = 0;
}

void ImitationQuestionEngine::handleKeyPress()
{
    DLOG_ENTERED(kModule);
    if (KeyboardNoteInputSource* keyboard = NoteInputManager::getInstance()->keyboardSource())
        keyboard->keyPressEvent(nullptr);
}

QWidget* ImitationQuestionEngine::getWidget(Question::WidgetType)
{
    return nullptr;
}

void ImitationQuestionEngine::showFeedback()
{
}

void ImitationQuestionEngine::keyPressEvent(QKeyEvent*)
{
}

bool ImitationQuestionEngine::event(QEvent* event)
{
    if (event->type() == AudioSequencerMarkerEvent::customType()) {
        newMarker(static_cast<AudioSequencerMarkerEvent*>(event)->id());
        return true;
    }
    return QObject::event(event);
}

void ImitationQuestionEngine::enter_waitForStartState()
{
    DLOG_ENTERED(kModule);
    m_sequencer.reset();
}

void ImitationQuestionEngine::enter_startState()
{
    DLOG_ENTERED(kModule);
    // An answer or settings given since start() are the ones this attempt
    // grades against.
    // The question's music is not part of the binding: checked again here.
    const bool prepared = (mp_questionScore && bindingCurrent() && mp_questionScore->textAccepted()
                           && !holdsNoNote(*mp_questionScore))
                          || prepareAttempt();
    reset();

    // The receiver of the previous attempt is no longer referred to by the
    // (reset) time line; its undelivered markers go with it.
    delete mp_markerReceiver;
    const quint64 attempt = ++m_attempt;
    mp_markerReceiver = new AttemptMarkerReceiver(this, attempt);
    m_attemptRunning = true;

    emit started();
    if (attempt != m_attempt || !m_attemptRunning)
        return;

    if (!prepared) {
        endAttempt();
        return;
    }
    DASSERT(!mp_questionScore->measureInfoList().isEmpty(), nullptr);
    if (mp_questionScore->measureInfoList().isEmpty()) {
        endAttempt();
        return;
    }

    layTimeLine();
    prepPitchDetection(kCaptureLead);
    // The detector counts from the input region's first sample, however late
    // the main thread sees the capture begin.
    if (mp_micSource)
        mp_micSource->beginCapture();
    m_sequencer.prepare();
    if (m_playWithoutStream)
        m_sequencer.playWithoutStream();
    else
        m_sequencer.play();
}

// Every attempt sets the capture path: one left from a microphone attempt
// would let the next capture, on whatever input, overwrite its recording.
void ImitationQuestionEngine::recordQuestion()
{
    QString capturePath;
    if (mp_micSource && QuestionRecord::enabled()) {
        QuestionRecord::writeInfo(QuestionRecord::currentActivityPath(),
                                  ImitationQuestionSettings::captureTypeName(mp_settings->captureType),
                                  mp_answerScore->gmnCode());
        capturePath = QuestionRecord::capturePath();
    }
    if (MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource())
        mic->setCapturePath(capturePath);
}

void ImitationQuestionEngine::layTimeLine()
{
    Score& question = *mp_questionScore;
    const int tempo = question.tempo();

    QList<double> beats;
    double countInLength = 0.0;
    for (const Score::BeatInfo& beat : question.measureInfoList().first().beatList) {
        beats.append(240.0 * beat.length / tempo);
        countInLength += beats.last();
    }

    auto addCountInMarkers = [&](double from) {
        double position = from;
        for (int k = 0; k < beats.size(); ++k) {
            m_sequencer.addMarker(mp_markerReceiver, k + 1, position, true);
            position += beats.at(k);
        }
    };

    m_sequencer.reset();
    m_sequencer.addSilence(kLeadSilence, 0.0, true);
    const double t0 = m_sequencer.duration();

    // The question pass.
    sequenceQuestionPass(t0, mp_settings->playbackMetronomeCountIn, mp_settings->playbackMetronome, true);
    double musicBegins = t0;
    if (mp_settings->playbackMetronomeCountIn) {
        addCountInMarkers(t0);
        musicBegins = t0 + countInLength;
    }
    m_sequencer.addMarker(mp_markerReceiver, MarkerPlaybackBegin, musicBegins, true);
    m_sequencer.addMarker(mp_markerReceiver, MarkerPlaybackEnd, m_sequencer.duration(), true);
    m_sequencer.addSilence(kLeadSilence, m_sequencer.duration(), true);
    const double t1 = m_sequencer.duration();
    m_sequencer.addMarker(mp_markerReceiver, MarkerPreCapture, t1 - 1.0, true);

    // The capture pass, and the student's turn from its zero point c.
    sequenceQuestionPass(t1, mp_settings->captureMetronomeCountIn, mp_settings->captureMetronome,
                         mp_settings->capturePlayback);
    double c = t1;
    if (mp_settings->captureMetronomeCountIn) {
        addCountInMarkers(t1);
        c = t1 + countInLength;
    }

    const double duration = question.duration();
    const bool pitchMode = mp_evaluator->mode() == Evaluator::PITCH;
    const double turnLength = pitchMode ? std::max(10.0, 2.0 * duration) : duration + 2.3;
    const double expectedEnd = pitchMode ? turnLength : duration;

    m_captureStart = c - kCaptureLead;
    if (mp_micSource)
        m_sequencer.addInput(mp_micSource, turnLength, c - kCaptureLead, true);
    else
        m_sequencer.addSilence(turnLength, c - kCaptureLead, true);

    m_sequencer.addMarker(mp_markerReceiver, MarkerCaptureBegin, c - kCaptureLead, true);
    m_sequencer.addMarker(mp_markerReceiver, MarkerUserInputBegin, c, true);
    m_sequencer.addMarker(mp_markerReceiver, MarkerUserInputEnd, c + expectedEnd, true);
    m_sequencer.addMarker(mp_markerReceiver, MarkerCaptureEnd, m_sequencer.duration(), true);

    // The turn's beats at the question's pulse, so a page can show how much of it is left.
    const double beat = beats.isEmpty() || beats.first() <= 0.0 ? 60.0 / tempo : beats.first();
    m_turnBeats = std::max(1, static_cast<int>(std::ceil(expectedEnd / beat - 1e-9)));
    for (int k = 0; k < m_turnBeats; ++k)
        m_sequencer.addMarker(mp_markerReceiver, MarkerTurnBeat + k + 1, c + k * beat, true);

    if (mp_studentTake)
        m_sequencer.addOutput(mp_studentTake, c + m_studentTakeOffset, true, false);
    if (mp_timeLineClock && !mp_micSource)
        m_sequencer.addInput(mp_timeLineClock, m_sequencer.duration(), 0.0, true);
}

void ImitationQuestionEngine::sequenceQuestionPass(double offset, bool countIn, bool metronome, bool playback)
{
    Score& question = *mp_questionScore;
    question.setMetronomeMode(Metronome::ModeMonotone);
    question.setMetronomeCountIn(countIn);
    question.setMetronomeScore(metronome);
    question.setPlaybackEnabled(playback);
    question.sequence(m_sequencer, offset);
}

void ImitationQuestionEngine::prepPitchDetection(double offset)
{
    // A rhythm question expects no pitches: an earlier question's list would
    // steer the detector's heuristics.
    QList<PitchDetector::NoteInfo> expected;
    const QList<Score::NoteInfo>& notes = mp_answerScore->noteInfoList();
    for (int i = 0; i < notes.size() && mp_settings->captureType != ImitationQuestionSettings::CaptureRhythm; ++i) {
        const Score::NoteInfo& note = notes.at(i);
        if (note.note == Pitch::NONE)
            continue;
        PitchDetector::NoteInfo info;
        info.frequency = -1.0;
        info.note = note.note;
        info.octave = Pitch::gmnToMidiOctave(note.octave);
        info.offset = note.start + offset;
        info.duration = 0.0;
        DLOG(DebugLevel, kModule, "expected note %lu\t%s\t%f\n", static_cast<unsigned long>(i),
             Pitch::noteToStr(info.note), info.offset);
        expected.append(info);
    }

    MicNoteInputSource* mic = mp_micSource ? mp_micSource : NoteInputManager::getInstance()->micSource();
    if (mic && mic->detector())
        mic->detector()->setExpectedNoteList(expected);
}

void ImitationQuestionEngine::deliverMarker(quint64 attempt, int id)
{
    if (attempt != m_attempt || !m_attemptRunning) {
        DLOG(DebugLevel, kModule, "dropping marker %d of an ended attempt", id);
        return;
    }
    newMarker(id);
}

void ImitationQuestionEngine::newMarker(int id)
{
    DLOG(DebugLevel, kModule, "recv marker: %d", id);
    // A beat of the turn moves no phase: the capture's end still goes by the phase markers.
    if (id > MarkerTurnBeat && id <= MarkerTurnBeat + m_turnBeats) {
        emit turnBeat(id - MarkerTurnBeat, m_turnBeats);
        return;
    }
    m_lastMarker = id;
    const quint64 attempt = m_attempt;
    // A handler of any of these signals may abort, reset or restart.
    auto stillCurrent = [this, attempt] { return attempt == m_attempt && m_attemptRunning; };

    if (id <= 998) {
        emit countInBeat(id);
        return;
    }
    switch (id) {
    case MarkerPlaybackBegin:
        emit playbackBegin();
        break;
    case MarkerPlaybackEnd:
        emit playbackEnd();
        break;
    case MarkerPreCapture:
        emit preCapture();
        break;
    case MarkerCaptureBegin:
        emit captureBegin();
        if (stillCurrent() && mp_input) {
            mp_input->reset();
            mp_input->setEvaluator(mp_evaluator);
            mp_input->setTimeLine(&m_sequencer.clock(), m_captureStart);
            mp_input->start(kCaptureLead);
        }
        break;
    case MarkerUserInputBegin:
        emit userInputBegin();
        break;
    case MarkerUserInputEnd:
        emit userInputEnd();
        if (stillCurrent() && mp_input && !mp_input->isStarted())
            emit captureEnd();
        break;
    case MarkerCaptureEnd:
        emit captureEnd();
        break;
    default:
        DASSERT(0, nullptr);
        break;
    }
}

void ImitationQuestionEngine::inputEvaluated(int idx, Evaluator::EvaluationEntry entry)
{
    DLOG_ENTERED(kModule);
    if (!m_attemptRunning || mp_evaluator == nullptr)
        return;
    if (entry.epoch != mp_evaluator->epoch()) {
        DLOG(DebugLevel, kModule, "dropping grade %d of an earlier attempt", idx);
        return;
    }

    int value = entry.pitchAccuracy;
    if (value != Evaluator::WRONG && mp_evaluator->mode() != Evaluator::PITCH)
        value = entry.rhythmAccuracy;

    auto appendRow = [this](int grade) {
        auto* item = new QStandardItem;
        item->setData(grade, kOutcomeRole);
        mp_outcomeModel->appendRow(item);
    };
    while (mp_outcomeModel->rowCount() < idx)
        appendRow(Evaluator::WRONG);
    if (mp_outcomeModel->rowCount() == idx)
        appendRow(value);
    else
        DLOG(WarnLevel, kModule, "dropping out of order index %d", idx);

    if (mp_inputScore) {
        mp_inputScore->setGMNCode(mp_evaluator->getGmnBasedOnInput());
        emit inputScoreChanged();
    }
    emit outcomeModelChanged();
}

void ImitationQuestionEngine::inputFinished(quint64 epoch)
{
    DLOG_ENTERED(kModule);
    // The inputs are shared: a completion that belongs to another engine's
    // capture, or to an attempt that is over, is not ours to end.
    if (!m_attemptRunning || !ownsInput())
        return;
    if (epoch != mp_evaluator->epoch()) {
        DLOG(DebugLevel, kModule, "dropping the completion of an earlier attempt");
        return;
    }
    if (m_lastMarker > MarkerUserInputBegin || mp_evaluator->mode() == Evaluator::PITCH) {
        DLOG(DebugLevel, kModule, "implicit capture end");
        emit captureEnd();
    }
}

void ImitationQuestionEngine::enter_evaluateState()
{
    DLOG_ENTERED(kModule);
    m_sequencer.stop(false);
    if (ownsInput())
        mp_input->stop();
    // Grades posted from the detector's thread before the input stopped are
    // counted in the mark: they belong in the outcome model too.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // A handler of the closing grades may start the next question, and with
    // it another evaluator: the mark is this attempt's.
    Evaluator* evaluator = mp_evaluator;
    evaluator->finalize();
    const double outcome = evaluator->getOutcome();
    endAttempt();
    emit finished(outcome);
}

void ImitationQuestionEngine::endAttempt()
{
    m_attemptRunning = false;
}

bool ImitationQuestionEngine::ownsInput() const
{
    return mp_input && mp_evaluator && mp_input->evaluator() == mp_evaluator;
}

void ImitationQuestionEngine::releaseInput()
{
    // Stop before letting go of the evaluator; another engine may own the
    // input by now, and then it is left alone.
    if (!ownsInput())
        return;
    mp_input->stop();
    mp_input->setEvaluator(nullptr);
    mp_input->setTimeLine(nullptr, 0.0);
}
