#ifndef QUESTIONRUN_H
#define QUESTIONRUN_H

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Where a run of questions stands: the current question and its phase, its
// attempts and the best of them, the outcomes settled so far, the run's mark,
// and the interaction lock held while a question plays and listens. A
// question page shows it and passes on what the question engine, the score
// player and the student do; the page calls the engine, the player and the
// learner records itself.
class QuestionRun : public QObject
{
    Q_OBJECT
    // "ready", "listen", "getReady", "yourTurn", "turnOver", "graded",
    // "stopped", "choice", "refused", "result"
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(int questionIndex READ questionIndex NOTIFY changed)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY changed)
    Q_PROPERTY(QVariantMap attributes READ attributes NOTIFY changed)
    Q_PROPERTY(bool choiceQuestion READ choiceQuestion NOTIFY changed)
    // A choice is answered once its question has been heard.
    Q_PROPERTY(bool questionHeard READ questionHeard NOTIFY changed)
    Q_PROPERTY(double lastOutcome READ lastOutcome NOTIFY changed)
    // The best graded attempt of the current question: the one that counts.
    Q_PROPERTY(double bestOutcome READ bestOutcome NOTIFY changed)
    Q_PROPERTY(int chosenAnswer READ chosenAnswer NOTIFY changed)
    // The count-in beat sounding now (from 1), 0 outside a count-in.
    Q_PROPERTY(int countInBeat READ countInBeat NOTIFY changed)
    // The beat of the student's turn sounding now (from 1 to turnBeats), 0 outside the turn.
    Q_PROPERTY(int turnBeat READ turnBeat NOTIFY changed)
    Q_PROPERTY(int turnBeats READ turnBeats NOTIFY changed)
    // Taps reach the engine from the last beat of the student's count-in to the end of the turn.
    Q_PROPERTY(bool tapsOpen READ tapsOpen NOTIFY changed)
    Q_PROPERTY(bool holdingLock READ holdingLock NOTIFY changed)
    // A graded question may be tried again (a stopped one always may).
    Q_PROPERTY(bool retryAllowed READ retryAllowed NOTIFY changed)
    // The question's music may be played now: a choice, before and after it is answered.
    Q_PROPERTY(bool choicePlayable READ choicePlayable NOTIFY changed)
    // The settled outcome of every graded question so far.
    Q_PROPERTY(QVariantList outcomes READ outcomes NOTIFY changed)
    // The run's mark once it has ended; -1 before, and when no question could be shown.
    Q_PROPERTY(double mark READ mark NOTIFY changed)
    Q_PROPERTY(bool passed READ passed NOTIFY changed)
    Q_PROPERTY(double passMark READ passMark CONSTANT)
    // A quiz or an exam: the first attempt of every question counts.
    Q_PROPERTY(bool test READ test WRITE setTest NOTIFY changed)
    // Beats of the question's first measure: the student's count-in.
    Q_PROPERTY(int beatsPerMeasure READ beatsPerMeasure WRITE setBeatsPerMeasure NOTIFY changed)

public:
    static constexpr double kPassMark = 0.6;

    explicit QuestionRun(QObject* parent = nullptr);
    // A page that goes away mid-question leaves no lock behind.
    ~QuestionRun() override;

    QString phase() const { return m_phase; }
    int questionIndex() const { return m_questionIndex; }
    int questionCount() const { return m_questionCount; }
    QVariantMap attributes() const { return m_attributes; }
    bool choiceQuestion() const { return m_attributes.contains(QStringLiteral("choices")); }
    bool questionHeard() const { return m_questionHeard; }
    double lastOutcome() const { return m_lastOutcome; }
    double bestOutcome() const { return m_bestOutcome; }
    int chosenAnswer() const { return m_chosenAnswer; }
    int countInBeat() const { return m_countInBeat; }
    int turnBeat() const { return m_turnBeat; }
    int turnBeats() const { return m_turnBeats; }
    bool tapsOpen() const { return m_tapsOpen; }
    bool holdingLock() const { return m_holdingLock; }
    bool retryAllowed() const { return !choiceQuestion() && !m_test; }
    bool choicePlayable() const;
    QVariantList outcomes() const { return m_outcomes; }
    double mark() const { return m_mark; }
    bool passed() const { return m_passed; }
    double passMark() const { return kPassMark; }
    bool test() const { return m_test; }
    void setTest(bool test);
    int beatsPerMeasure() const { return m_beatsPerMeasure; }
    void setBeatsPerMeasure(int beats);

    // The questions of the activity are chosen: count of them.
    Q_INVOKABLE void load(int count);
    // A new run from its first question on; beginQuestion(0) follows.
    Q_INVOKABLE void start();
    // Shows the question of this index with its attributes; an imitation
    // question begins its first attempt (the page starts the engine). False
    // past the last question: finish() follows.
    Q_INVOKABLE bool beginQuestion(int index, const QVariantMap& attributes);
    // Another attempt at the current question; false when none is allowed.
    Q_INVOKABLE bool retry();
    // Stops what plays and listens; true when an attempt was under way (the
    // page aborts the engine). The question may be tried again.
    Q_INVOKABLE bool stop();
    // Settles the graded or refused question; true when the run goes on
    // (beginQuestion of the next index follows).
    Q_INVOKABLE bool settle();
    // The run's mark from the settled outcomes; false when no question could
    // be shown, so there is no mark to store.
    Q_INVOKABLE bool finish();

    // What the question engine reports.
    Q_INVOKABLE void noteCountInBeat(int beat);
    Q_INVOKABLE void notePlaybackBegin();
    Q_INVOKABLE void notePlaybackEnd();
    Q_INVOKABLE void notePreCapture();
    Q_INVOKABLE void noteCaptureBegin();
    Q_INVOKABLE void noteUserInputBegin();
    Q_INVOKABLE void noteTurnBeat(int beat, int beats);
    Q_INVOKABLE void noteUserInputEnd();
    Q_INVOKABLE void noteFinished(double outcome);
    // The score refused the question's music: it is passed over, and left out of the mark.
    Q_INVOKABLE void noteMusicRefused();

    // What the score player and the student do with a choice question.
    Q_INVOKABLE void noteHeard();
    Q_INVOKABLE bool choose(int choice);

signals:
    void phaseChanged();
    void changed();
    // A graded question was settled: its outcome goes to the learner records.
    void questionSettled(int index, double outcome);

private:
    bool captureCountIn() const;
    void beginAttempt();
    void grade(double outcome);
    void setPhase(const QString& phase);
    void takeLock();
    void releaseLock();

    QString m_phase = QStringLiteral("ready");
    int m_questionIndex = -1;
    int m_questionCount = 0;
    QVariantMap m_attributes;
    bool m_questionHeard = false;
    double m_lastOutcome = -1.0;
    double m_bestOutcome = -1.0;
    int m_chosenAnswer = -1;
    int m_countInBeat = 0;
    int m_turnBeat = 0;
    int m_turnBeats = 0;
    bool m_tapsOpen = false;
    bool m_holdingLock = false;
    QVariantList m_outcomes;
    double m_mark = -1.0;
    bool m_passed = false;
    bool m_test = false;
    int m_beatsPerMeasure = 4;
};

#endif // QUESTIONRUN_H
