#ifndef IMITATIONQUESTIONENGINE_H
#define IMITATIONQUESTIONENGINE_H

#include "audiosequencer.h"
#include "evaluator.h"
#include "question.h"

#include <QObject>
#include <QPointer>
#include <QStateMachine>
#include <QVariantMap>

class AudioSequencerInputListener;
class ImitationQuestionSettings;
class MicNoteInputSource;
class NoteInput;
class QKeyEvent;
class QState;
class RoleItemModel;
class Score;

// Runs one imitation question: plays the question score, lets the student
// imitate it, grades every expected note and reports a mark between 0 and 1.
// One sequencer time line holds the question pass, the student's turn and the
// markers that drive the phases; a state machine sequences the attempts.
// A page may keep one engine for a run of questions: each start() grades
// against the answer and the settings given last. Given during an attempt,
// they take effect at the next start().
class ImitationQuestionEngine : public QObject, public Question
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap settings READ settingsMap WRITE setSettingsMap NOTIFY settingsMapChanged)
    Q_PROPERTY(Score* questionScore READ questionScore WRITE setQuestionScore NOTIFY questionScoreChanged)
    Q_PROPERTY(Score* answerScore READ answerScore WRITE setAnswerScore NOTIFY answerScoreChanged)
    Q_PROPERTY(Score* inputScore READ inputScore WRITE setInputScore NOTIFY inputScoreChanged)
    Q_PROPERTY(RoleItemModel* outcomeModel READ outcomeModel NOTIFY outcomeModelChanged)

public:
    // Marker ids of the time line; count-in beats are 1 to n, the beats of
    // the student's turn MarkerTurnBeat + 1 to MarkerTurnBeat + n.
    enum MarkerId {
        MarkerPlaybackBegin = 1000,
        MarkerPlaybackEnd = 1001,
        MarkerPreCapture = 1002,
        MarkerCaptureBegin = 1003,
        MarkerUserInputBegin = 1004,
        MarkerUserInputEnd = 1005,
        MarkerCaptureEnd = 1006,
        MarkerTurnBeat = 2000
    };

    static constexpr int kOutcomeRole = 257;

    explicit ImitationQuestionEngine(QObject* parent = nullptr);
    ~ImitationQuestionEngine() override;

    QVariantMap settingsMap() const { return m_settingsMap; }
    void setSettingsMap(const QVariantMap& map);
    const ImitationQuestionSettings* settings() const { return mp_settings; }

    Score* questionScore() const { return mp_questionScore; }
    void setQuestionScore(Score* score) { mp_questionScore = score; }
    Score* answerScore() const { return mp_answerScore; }
    void setAnswerScore(Score* score) { mp_answerScore = score; }
    Score* inputScore() const { return mp_inputScore; }
    void setInputScore(Score* score) { mp_inputScore = score; }
    RoleItemModel* outcomeModel() const { return mp_outcomeModel; }

    Q_INVOKABLE void handleKeyPress();
    Q_INVOKABLE int start(bool retry) override;
    Q_INVOKABLE int start() { return start(false); }
    Q_INVOKABLE int abort() override;
    Q_INVOKABLE void reset() override;
    QWidget* getWidget(Question::WidgetType type) override;
    void showFeedback() override;
    void keyPressEvent(QKeyEvent* event);

    Evaluator* evaluator() const { return mp_evaluator; }
    NoteInput* noteInput() const { return mp_input; }
    int lastMarker() const { return m_lastMarker; }

    // Test hooks. The time line, for inspection and for driving it without a
    // device; whether play() opens a stream or leaves the callback body to
    // the caller; and a listener laid over the whole time line that sees its
    // input clock (used only when no microphone takes the student's turn).
    AudioSequencer& sequencer() { return m_sequencer; }
    void setPlayWithoutStream(bool yes) { m_playWithoutStream = yes; }
    void setTimeLineClock(AudioSequencerInputListener* listener) { mp_timeLineClock = listener; }
    // Test hook: a take played on the time line from the turn's zero point
    // plus offset seconds, as the student would play it (not owned).
    void setStudentTake(AudioBuffer* take, double offset)
    {
        mp_studentTake = take;
        m_studentTakeOffset = offset;
    }

signals:
    void settingsMapChanged();
    void questionScoreChanged();
    void answerScoreChanged();
    void inputScoreChanged();
    void outcomeModelChanged();
    void started();
    void playbackBegin();
    void playbackEnd();
    void preCapture();
    void captureBegin();
    void userInputBegin();
    void userInputEnd();
    void finished(double score);
    void countInBeat(int index);
    // The beat of the student's turn sounding now, from 1 to beats.
    void turnBeat(int beat, int beats);
    // The question's or the answer's music was refused: the question cannot be played or graded.
    void musicRefused();
    void startRequested();
    void captureEnd();

public slots:
    void enter_waitForStartState();
    void enter_startState();
    void enter_evaluateState();
    void inputEvaluated(int idx, Evaluator::EvaluationEntry entry);
    // epoch: the evaluator's when the capture completed; an earlier
    // attempt's completion is dropped.
    void inputFinished(quint64 epoch);

protected:
    bool event(QEvent* event) override;

private:
    friend class AttemptMarkerReceiver;

    bool init();
    // Whether the evaluator, the input and the settings' overrides were made
    // for the answer and the settings map the engine holds now.
    bool bindingCurrent() const;
    bool bind();
    bool prepareAttempt();
    void buildStateMachine();
    void recordQuestion();
    void layTimeLine();
    void sequenceQuestionPass(double offset, bool countIn, bool metronome, bool playback);
    void prepPitchDetection(double offset);
    void newMarker(int id);
    void deliverMarker(quint64 attempt, int id);
    void endAttempt();
    bool ownsInput() const;
    void releaseInput();

    QVariantMap m_settingsMap;
    ImitationQuestionSettings* mp_settings = nullptr;
    QPointer<Score> mp_questionScore;
    QPointer<Score> mp_answerScore;
    QPointer<Score> mp_inputScore;
    RoleItemModel* mp_outcomeModel = nullptr;
    AudioSequencer m_sequencer;
    QStateMachine m_stateMachine;
    QState* mp_waitForStartState = nullptr;
    QState* mp_startState = nullptr;
    QState* mp_evaluateState = nullptr;
    Evaluator* mp_evaluator = nullptr;
    NoteInput* mp_input = nullptr;
    MicNoteInputSource* mp_micSource = nullptr;
    int m_lastMarker = 0;
    bool m_machineBuilt = false;
    // What the evaluator and the input were made for: one engine may run
    // question after question, each with its own answer and settings.
    quint64 m_settingsSerial = 0;
    quint64 m_boundSettingsSerial = 0;
    QPointer<Score> mp_boundAnswer;
    QString m_boundAnswerText;
    // Time-line position of the capture's start (the student's zero point
    // less the capture lead): taps are dated from here.
    double m_captureStart = 0.0;
    int m_turnBeats = 0;

    // Each attempt gets its own marker receiver and number; what arrives for
    // an attempt that was reset, aborted, finished or replaced is dropped.
    quint64 m_attempt = 0;
    bool m_attemptRunning = false;
    QObject* mp_markerReceiver = nullptr;
    // A start request is taken from the event loop; a later request or an
    // abort supersedes one still waiting.
    quint64 m_startRequest = 0;

    bool m_playWithoutStream = false;
    AudioSequencerInputListener* mp_timeLineClock = nullptr;
    AudioBuffer* mp_studentTake = nullptr;
    double m_studentTakeOffset = 0.0;
};

#endif // IMITATIONQUESTIONENGINE_H
