#ifndef EVALUATOR_H
#define EVALUATOR_H

#include "gmnnotetext.h"
#include "pitch.h"
#include "score.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <mutex>

// Grades a student's imitation note by note against the expected notes of an
// answer score, colours the graded notes in the answer's text and gives the
// outcome mark of the attempt.
//
// Notes arrive on the thread of their source (the detector's worker for the
// microphone, the main thread for taps); the state is guarded, and signals are
// emitted after the guard is released so that a directly connected slot may
// call back in.
class Evaluator : public QObject
{
    Q_OBJECT

public:
    enum accuracy_e
    {
        NONE = 0,
        PERFECT,
        EARLY,
        LATE,
        VERY_EARLY,
        VERY_LATE,
        LOW,
        HIGH,
        VERY_LOW,
        VERY_HIGH,
        WRONG,
        NEUTRAL,
        PLACEHOLDER
    };

    enum mode_e
    {
        RHYTHM = 0,
        PITCH = 1,
        RHYTHM_AND_PITCH = 2
    };

    struct EvaluationEntry
    {
        accuracy_e rhythmAccuracy = NONE;
        accuracy_e pitchAccuracy = NONE;
        bool evaluated = false;  // graded, or settled at the end
        bool skipped = false;    // settled without input
        // The evaluator's epoch when graded, unique in the process: a grade
        // that reaches its receiver after a reset, or from an evaluator that
        // was replaced, carries another one.
        quint64 epoch = 0;
        QString toString() const;
    };

    // Takes the answer's notes and text as they are now; later changes of the
    // score are not seen.
    explicit Evaluator(const Score& answerScore);
    ~Evaluator() override;

    mode_e mode() const;
    void setMode(mode_e mode);

    // Seconds; defaults 0.075, 0.15, 0.25.
    void setRhythmThresholds(double perfect, double slight, double severe);
    // Semitones; defaults 0, 2, 4.
    void setPitchThresholds(int perfect, int slight, int severe);

    // One captured note: octave in the detector's numbering, offset in seconds
    // from the capture's zero point. True when the capture is complete.
    bool evaluate(Pitch::Note note, int octave, double offset);
    // Settles every note not graded yet: wrong and skipped.
    void finalize();
    // Mean mark per sounding note of the graded aspect, 0 to 1.
    double getOutcome() const;
    static double accuracyToMark(accuracy_e accuracy);

    // The answer's text with the graded notes coloured.
    QString getGmnBasedOnInput() const;
    // A new attempt: nothing graded, the text uncoloured, a new epoch.
    void reset();
    quint64 epoch() const;

    QList<EvaluationEntry> evaluationList() const;

    // Test and benchmark hook: told of every event evaluate() is given, on
    // the caller's thread, before it is graded. Set while no capture runs.
    using InputProbe = std::function<void(Pitch::Note note, int octave, double offset)>;
    void setInputProbe(InputProbe probe) { m_inputProbe = std::move(probe); }

signals:
    void inputEvaluated(int index, const Evaluator::EvaluationEntry& entry);

private:
    struct Graded
    {
        int index;
        EvaluationEntry entry;
    };

    bool isSounding(int index) const;
    int matchByTime(double t) const;
    int nextSoundingAfter(int index) const;
    accuracy_e rhythmAccuracy(int index, double t) const;
    accuracy_e pitchAccuracy(int index, Pitch::Note note, int octave, double t);
    void colour(int index, bool correct, Pitch::Note note, int octave);
    void settle(QVector<Graded>& graded);
    void emitGraded(const QVector<Graded>& graded);
    void mapEntriesToText();

    mutable std::mutex m_mutex;
    mode_e m_mode = RHYTHM_AND_PITCH;
    QList<Score::NoteInfo> m_noteInfoList;
    QVector<EvaluationEntry> m_evaluationList;
    double m_rhythmPerfect = 0.075;
    double m_rhythmSlight = 0.15;
    double m_rhythmSevere = 0.25;
    int m_pitchPerfect = 0;
    int m_pitchSlight = 2;
    int m_pitchSevere = 4;
    quint64 m_epoch = 0;
    InputProbe m_inputProbe;
    int m_lastIndex = -1;
    int m_lastSounding = -1;  // index of the last sounding entry; -1 when none
    bool m_complete = false;
    GmnNoteText m_gmnText;
    QVector<int> m_entryEvent;  // entry -> event of m_gmnText; -1 when it has none
};

Q_DECLARE_METATYPE(Evaluator::EvaluationEntry)

#endif // EVALUATOR_H
