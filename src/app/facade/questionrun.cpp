/*
 * Runs one run of questions as a phase machine that QML reads through properties. beginQuestion
 * either shows a choice or starts an imitation attempt, and the note* reports move that attempt
 * through listen, getReady, yourTurn and turnOver. Grading, stopping or a refusal ends the
 * attempt. An imitation attempt holds one push of the shared interaction lock, from beginAttempt
 * until one of those ends or destruction. settle appends each graded question's best outcome, and
 * finish averages them into the mark.
 */
#include "questionrun.h"

#include "qmlglobals.h"

#include <algorithm>

QuestionRun::QuestionRun(QObject* parent)
    : QObject(parent)
{
}

QuestionRun::~QuestionRun()
{
    releaseLock();
}

bool QuestionRun::choicePlayable() const
{
    return choiceQuestion() && (m_phase == QLatin1String("choice") || m_phase == QLatin1String("graded"));
}

void QuestionRun::setTest(bool test)
{
    if (m_test == test)
        return;
    m_test = test;
    emit changed();
}

void QuestionRun::setBeatsPerMeasure(int beats)
{
    if (m_beatsPerMeasure == beats)
        return;
    m_beatsPerMeasure = beats;
    emit changed();
}

void QuestionRun::load(int count)
{
    m_questionCount = std::max(0, count);
    emit changed();
}

void QuestionRun::start()
{
    m_outcomes.clear();
    m_mark = -1.0;
    m_passed = false;
    m_questionIndex = -1;
    emit changed();
}

bool QuestionRun::beginQuestion(int index, const QVariantMap& attributes)
{
    // The index is stored even when it is out of range, so the page sees the run pass its last
    // question.
    m_questionIndex = index;
    if (index < 0 || index >= m_questionCount) {
        emit changed();
        return false;
    }
    m_attributes = attributes;
    m_lastOutcome = -1.0;
    m_bestOutcome = -1.0;
    m_chosenAnswer = -1;
    m_countInBeat = 0;
    m_turnBeat = 0;
    m_tapsOpen = false;
    // A choice question takes no lock and waits in choice until it is heard and answered; an
    // imitation starts listening at once.
    if (choiceQuestion()) {
        m_questionHeard = false;
        emit changed();
        setPhase(QStringLiteral("choice"));
    } else {
        beginAttempt();
    }
    return true;
}

void QuestionRun::beginAttempt()
{
    m_lastOutcome = -1.0;
    m_countInBeat = 0;
    m_turnBeat = 0;
    m_tapsOpen = false;
    takeLock();
    emit changed();
    setPhase(QStringLiteral("listen"));
}

bool QuestionRun::retry()
{
    // Any other phase, such as listen or choice, refuses the retry.
    if (m_phase != QLatin1String("stopped") && !(retryAllowed() && m_phase == QLatin1String("graded")))
        return false;
    beginAttempt();
    return true;
}

bool QuestionRun::stop()
{
    m_tapsOpen = false;
    if (!m_holdingLock) {
        emit changed();
        return false;
    }
    releaseLock();
    m_countInBeat = 0;
    m_turnBeat = 0;
    emit changed();
    setPhase(QStringLiteral("stopped"));
    return true;
}

bool QuestionRun::settle()
{
    // Only graded questions add to the outcomes; a refused one returns true without adding, so it
    // is left out of the average.
    if (m_phase == QLatin1String("graded")) {
        m_outcomes.append(m_bestOutcome);
        emit changed();
        emit questionSettled(m_questionIndex, m_bestOutcome);
        return true;
    }
    // A fault of the content must not cost the student.
    return m_phase == QLatin1String("refused");
}

bool QuestionRun::finish()
{
    // Example: outcomes 1.0, 0.0 and 1.0 give 2/3, about 0.67, which passes. A run of zero
    // questions is marked 0.0 and fails. A run whose questions were all refused has no outcomes,
    // so the mark stays -1 and false is returned.
    const bool marked = !m_outcomes.isEmpty() || m_questionCount == 0;
    double sum = 0.0;
    for (const QVariant& outcome : qAsConst(m_outcomes))
        sum += outcome.toDouble();
    m_mark = marked ? (m_outcomes.isEmpty() ? 0.0 : sum / m_outcomes.size()) : -1.0;
    m_passed = marked && m_mark >= kPassMark;
    emit changed();
    setPhase(QStringLiteral("result"));
    return marked;
}

void QuestionRun::noteCountInBeat(int beat)
{
    // Example: with 4 beats per measure, taps open on beat 4 of a getReady count-in; a measure of
    // 0 beats is treated as 1.
    m_countInBeat = beat;
    // From the count-in's last beat a tap may be early for the first note: the engine grades it.
    if (m_phase == QLatin1String("getReady") && beat >= std::max(1, m_beatsPerMeasure))
        m_tapsOpen = true;
    emit changed();
}

void QuestionRun::notePlaybackBegin()
{
    m_countInBeat = 0;
    emit changed();
    setPhase(QStringLiteral("listen"));
}

void QuestionRun::notePlaybackEnd()
{
    m_countInBeat = 0;
    emit changed();
}

void QuestionRun::notePreCapture()
{
    m_countInBeat = 0;
    emit changed();
    setPhase(QStringLiteral("getReady"));
}

void QuestionRun::noteCaptureBegin()
{
    // Without a count-in the turn starts unannounced; its taps count from here.
    if (!captureCountIn())
        m_tapsOpen = true;
    emit changed();
    setPhase(QStringLiteral("getReady"));
}

void QuestionRun::noteUserInputBegin()
{
    m_countInBeat = 0;
    m_tapsOpen = true;
    emit changed();
    setPhase(QStringLiteral("yourTurn"));
}

void QuestionRun::noteTurnBeat(int beat, int beats)
{
    m_turnBeat = beat;
    m_turnBeats = beats;
    emit changed();
}

void QuestionRun::noteUserInputEnd()
{
    m_tapsOpen = false;
    m_turnBeat = 0;
    emit changed();
    if (m_phase == QLatin1String("yourTurn"))
        setPhase(QStringLiteral("turnOver"));
}

void QuestionRun::noteFinished(double outcome)
{
    // A report that comes after stop() or a refusal has released the lock is ignored, so it cannot
    // grade an attempt that has already ended.
    if (m_holdingLock)
        grade(outcome);
}

void QuestionRun::noteMusicRefused()
{
    // An imitation refused as its attempt starts; a choice question as it is shown, before it plays.
    const bool choiceShown = choiceQuestion() && m_phase == QLatin1String("choice") && !m_questionHeard;
    // Only an attempt under way, or a choice question not yet heard, can be refused; any other
    // report is dropped.
    if (!m_holdingLock && !choiceShown)
        return;
    if (m_holdingLock)
        releaseLock();
    m_countInBeat = 0;
    m_turnBeat = 0;
    m_tapsOpen = false;
    emit changed();
    setPhase(QStringLiteral("refused"));
}

void QuestionRun::noteHeard()
{
    if (!choiceQuestion() || m_questionHeard)
        return;
    m_questionHeard = true;
    emit changed();
}

bool QuestionRun::choose(int choice)
{
    // An index outside the choices list is refused, and so is a second answer once grading has
    // left the choice phase.
    if (m_phase != QLatin1String("choice") || !m_questionHeard || choice < 0
        || choice >= m_attributes.value(QStringLiteral("choices")).toList().size())
        return false;
    m_chosenAnswer = choice;
    // The right answer scores 1.0 and any other scores 0.0; grade() has no lock to release here,
    // because a choice question never takes one.
    grade(choice == m_attributes.value(QStringLiteral("answer")).toInt() ? 1.0 : 0.0);
    return true;
}

bool QuestionRun::captureCountIn() const
{
    // Imitation questions are counted in unless they say otherwise.
    const QVariant countIn = m_attributes.value(QStringLiteral("captureMetronomeCountIn"));
    return !countIn.isValid() || countIn.toBool();
}

void QuestionRun::grade(double outcome)
{
    releaseLock();
    m_countInBeat = 0;
    m_turnBeat = 0;
    m_tapsOpen = false;
    m_lastOutcome = outcome;
    // bestOutcome starts at -1, so the first graded attempt always becomes the best.
    m_bestOutcome = std::max(m_bestOutcome, outcome);
    emit changed();
    setPhase(QStringLiteral("graded"));
}

void QuestionRun::setPhase(const QString& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    emit changed();
}

void QuestionRun::takeLock()
{
    if (m_holdingLock)
        return;
    QmlGlobals::getInstance()->pushLock();
    m_holdingLock = true;
}

void QuestionRun::releaseLock()
{
    if (!m_holdingLock)
        return;
    // The flag is cleared before the pop, so a handler of the lock's signal that calls back here
    // finds nothing left to release.
    m_holdingLock = false;
    QmlGlobals::getInstance()->popLock();
}
