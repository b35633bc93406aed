/*
 * Grades each captured note against the answer score's note list under one mutex, and reports
 * grades by signal only after the lock is released. evaluate() picks an entry: in PITCH mode the
 * next sounding note, otherwise the entry matched by time. It grades rhythm and/or pitch against
 * the thresholds and colours the matching note of the answer text through GmnNoteText. When the
 * last sounding note is graded, the input overruns or finalize() is called, settle() marks every
 * remaining note wrong and skipped. reset() draws a new epoch so that grades from an earlier
 * attempt can be told apart.
 */
#include "evaluator.h"

#include "debugging.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

const char* const kModule = "qz-eval";

// Indexed by accuracy_e value, so the order must follow the enum exactly, from NONE at 0 to
// PLACEHOLDER at 12.
const char* const g_accuracy_str[] = {"NONE",      "PERFECT",   "EARLY",    "LATE", "VERY_EARLY",
                                      "VERY_LATE", "LOW",       "HIGH",     "VERY_LOW",
                                      "VERY_HIGH", "WRONG",     "NEUTRAL",  "PLACEHOLDER"};

const char* accuracyName(Evaluator::accuracy_e accuracy)
{
    const int index = static_cast<int>(accuracy);
    // A value outside the enum's range gives "?" instead of reading past the table.
    if (index < 0 || index > Evaluator::PLACEHOLDER)
        return "?";
    return g_accuracy_str[index];
}

// Unique in the process: a grade still on its way from an evaluator that was
// reset or replaced never matches the current one.
quint64 nextEpoch()
{
    // Atomic, so evaluators built or reset on different threads still draw distinct values. The
    // first value handed out is 1, so the default epoch 0 of an EvaluationEntry never matches a
    // live evaluator.
    static std::atomic<quint64> s_epoch{0};
    return ++s_epoch;
}

bool isPitchClass(Pitch::Note note)
{
    // Only values from C up to, but not including, NONE count as pitches; anything else the
    // detector sends is not graded.
    return note >= Pitch::C && note < Pitch::NONE;
}

} // namespace

QString Evaluator::EvaluationEntry::toString() const
{
    // Negative field widths left-align each field in a fixed width, so the log lines of successive
    // entries line up in columns.
    return QString("%1 Rhythm:%2 Pitch:%3")
        .arg(skipped ? QStringLiteral("(skipped)") : QString(), -15)
        .arg(QLatin1String(accuracyName(rhythmAccuracy)), -10)
        .arg(QLatin1String(accuracyName(pitchAccuracy)), -10);
}

Evaluator::Evaluator(const Score& answerScore)
    : m_noteInfoList(answerScore.noteInfoList())
{
    // A function-local static, so the metatype is registered once, on the first construction,
    // letting entries travel through queued signal connections.
    static const int registered = qRegisterMetaType<Evaluator::EvaluationEntry>("Evaluator::EvaluationEntry");
    Q_UNUSED(registered);

    m_epoch = nextEpoch();
    EvaluationEntry fresh;
    fresh.epoch = m_epoch;
    // Every entry starts ungraded and stamped with this evaluator's epoch.
    m_evaluationList = QVector<EvaluationEntry>(m_noteInfoList.size(), fresh);
    // Scans backwards and stops at the first sounding entry. When the list holds only rests,
    // m_lastSounding stays -1 and evaluate() completes on the first input.
    for (int i = m_noteInfoList.size() - 1; i >= 0 && m_lastSounding < 0; --i) {
        if (isSounding(i))
            m_lastSounding = i;
    }
    m_gmnText.setText(answerScore.gmnCode());
    mapEntriesToText();
}

Evaluator::~Evaluator() = default;

// Entry i of the note list is the i-th note or rest of the first voice in the
// text: the order in which the score reads the pitches. Where the text and the
// list disagree no note is coloured rather than the wrong one.
void Evaluator::mapEntriesToText()
{
    // Every entry starts at -1, so an abandoned mapping leaves all notes uncoloured.
    m_entryEvent = QVector<int>(m_noteInfoList.size(), -1);
    QVector<int> walked;
    const QVector<GmnNoteText::Event>& events = m_gmnText.events();
    // Empty events hold a place in the text but are not counted in the order that is matched
    // against the list.
    for (int e = 0; e < events.size(); ++e) {
        if (events.at(e).kind != GmnNoteText::Empty)
            walked.append(e);
    }
    // Only the common prefix is mapped: with 5 walked events and 4 entries, entries 0 to 3 are
    // paired.
    const int count = std::min(walked.size(), m_noteInfoList.size());
    for (int i = 0; i < count; ++i) {
        const Score::NoteInfo& info = m_noteInfoList.at(i);
        const GmnNoteText::Event& event = events.at(walked.at(i));
        // Rests in the list are not compared with the text, but the pair still advances in step.
        if (info.note == Pitch::NONE)
            continue;
        // One mismatch of a sounding entry abandons the whole mapping, since every later pairing
        // could be shifted.
        if (event.kind != GmnNoteText::Note || event.pitchClass != info.note || event.octave != info.octave) {
            DLOG(WarnLevel, kModule, "answer text and note list disagree at entry %d; notes will not be coloured", i);
            return;
        }
    }
    // Written only after every checked pair agreed.
    for (int i = 0; i < count; ++i)
        m_entryEvent[i] = walked.at(i);
}

Evaluator::mode_e Evaluator::mode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

void Evaluator::setMode(mode_e mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
}

void Evaluator::setRhythmThresholds(double perfect, double slight, double severe)
{
    // The thresholds must rise strictly, perfect < slight < severe, and perfect must be positive.
    DASSERT(perfect > 0 && slight > perfect && severe > slight, nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rhythmPerfect = perfect;
    m_rhythmSlight = slight;
    m_rhythmSevere = severe;
}

void Evaluator::setPitchThresholds(int perfect, int slight, int severe)
{
    // A perfect threshold of 0 means only an exact semitone match is PERFECT.
    DASSERT(perfect >= 0 && slight > perfect && severe > slight, nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pitchPerfect = perfect;
    m_pitchSlight = slight;
    m_pitchSevere = severe;
}

bool Evaluator::isSounding(int index) const
{
    return m_noteInfoList.at(index).note != Pitch::NONE;
}

int Evaluator::nextSoundingAfter(int index) const
{
    for (int i = index + 1; i < m_noteInfoList.size(); ++i) {
        if (isSounding(i))
            return i;
    }
    return -1;
}

// -1: ignore the input; -2: the input came well after the last expected note.
int Evaluator::matchByTime(double t) const
{
    // Read while evaluate() holds m_mutex, so the three thresholds seen belong to one set.
    const double severe = m_rhythmSevere;
    // An empty list, or a NaN or infinite offset, matches nothing.
    if (m_noteInfoList.isEmpty() || !std::isfinite(t))
        return -1;
    // Input more than one severe window before the first note is ignored: with severe 0.25 and the
    // first note at 1.0, a tap at 0.7 returns -1.
    if (t - m_noteInfoList.first().start < -severe)
        return -1;
    // More than four severe windows after the last note's start counts as overrun: at the default
    // 0.25, anything over 1.0 s past it returns -2.
    if (t - m_noteInfoList.last().start > 4 * severe)
        return -2;
    // A rest or tied continuation needs no tap: it takes one only when no
    // sounding note waits within reach, so it cannot steal the tap of a note
    // that closely follows it.
    for (int pass = 0; pass < 2; ++pass) {
        const bool sounding = pass == 0;
        for (int i = 0; i < m_noteInfoList.size(); ++i) {
            if (isSounding(i) == sounding && !m_evaluationList.at(i).evaluated &&
                std::fabs(t - m_noteInfoList.at(i).start) < severe)
                return i;
        }
    }
    // No ungraded entry lies within the severe window. Fall back to the entry whose start is
    // nearest; its distance is at least severe, so its rhythm grades WRONG.
    int nearest = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m_noteInfoList.size(); ++i) {
        const double distance = std::fabs(t - m_noteInfoList.at(i).start);
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    // The strict comparison above keeps the earlier entry on a tie. An entry that is already
    // graded is never graded twice, so the input is dropped.
    return m_evaluationList.at(nearest).evaluated ? -1 : nearest;
}

Evaluator::accuracy_e Evaluator::rhythmAccuracy(int index, double t) const
{
    DASSERT(index >= 0 && index < m_noteInfoList.size(), "index >= 0 && index < expectedOffsets");
    const double expected = m_noteInfoList.at(index).start;
    const double d = t - expected;
    DLOG(InfoLevel, kModule, "%d -> rhythm offset:%-5.3lf expected:%-5.3f delta:%-5.3f", index, t, expected, d);
    // With the default thresholds, d = +0.1 is not under 0.075, is positive and under 0.15, so
    // LATE. d = -0.2 gives VERY_EARLY. Any |d| of 0.25 or more gives WRONG.
    if (std::fabs(d) < m_rhythmPerfect)
        return PERFECT;
    if (d > 0) {
        if (d < m_rhythmSlight)
            return LATE;
        if (d < m_rhythmSevere)
            return VERY_LATE;
        return WRONG;
    }
    if (d > -m_rhythmSlight)
        return EARLY;
    if (d > -m_rhythmSevere)
        return VERY_EARLY;
    return WRONG;
}

Evaluator::accuracy_e Evaluator::pitchAccuracy(int index, Pitch::Note note, int octave, double t)
{
    DASSERT(index >= 0 && index < m_noteInfoList.size(), "index >= 0 && index < m_noteInfoList.size()");
    const Score::NoteInfo& info = m_noteInfoList.at(index);
    // The list stores octaves in the score's numbering and the input uses the detector's.
    // Converting the expected octave first lets both go through midiNote and be subtracted as
    // semitones.
    const int expectedOctave = Pitch::gmnToMidiOctave(info.octave);
    const int delta = Pitch::midiNote(note, octave) - Pitch::midiNote(info.note, expectedOctave);

    accuracy_e accuracy;
    // With the defaults 0, 2, 4: delta -1 or -2 gives LOW, -3 or -4 VERY_LOW, -5 and below WRONG.
    // Delta +1 gives HIGH, +2 to +4 VERY_HIGH, and above that WRONG.
    if (std::abs(delta) <= m_pitchPerfect)
        accuracy = PERFECT;
    else if (delta < 0)
        accuracy = delta >= -m_pitchSlight ? LOW : delta < -m_pitchSevere ? WRONG : VERY_LOW;
    else
        accuracy = delta < m_pitchSlight ? HIGH : delta > m_pitchSevere ? WRONG : VERY_HIGH;

    // Colouring happens inside the lock held by evaluate(), so the text and the grade change
    // together.
    colour(index, accuracy == PERFECT, note, octave);
    DLOG(DebugLevel, kModule, "%d -> pitch  offset:%-5.3lf expected:%s%d actual:%s%d delta:%d", index, t,
         Pitch::noteToStr(info.note), expectedOctave, Pitch::noteToStr(note), octave, delta);
    return accuracy;
}

void Evaluator::colour(int index, bool correct, Pitch::Note note, int octave)
{
    // Entries with no mapped event are logged and left uncoloured; after a failed mapping that is
    // every entry.
    const int event = index >= 0 && index < m_entryEvent.size() ? m_entryEvent.at(index) : -1;
    if (event < 0) {
        DLOG(DebugLevel, kModule, "no note of the answer text for entry %d", index);
        return;
    }
    if (correct)
        m_gmnText.colourCorrect(event);
    else
        m_gmnText.colourWrong(event, note, octave - Pitch::gmnToMidiOctave(0));
}

bool Evaluator::evaluate(Pitch::Note note, int octave, double offset)
{
    DLOG_ENTERED(kModule);
    // Runs before the lock and before the completion check, so the probe also sees inputs that are
    // then ignored.
    if (m_inputProbe)
        m_inputProbe(note, octave, offset);
    QVector<Graded> graded;
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once the capture is complete, further input reports completion and changes no grade.
        if (m_complete)
            return true;
        if (m_lastSounding < 0) {
            // Nothing to capture: any input finds the capture complete.
            settle(graded);
            complete = true;
        } else {
            int index;
            // PITCH mode ignores timing. Each valid pitch goes to the next sounding entry after
            // the last graded one, so rests are stepped over.
            if (m_mode == PITCH) {
                if (!isPitchClass(note))
                    return false;
                index = nextSoundingAfter(m_lastIndex);
            } else {
                index = matchByTime(offset);
                DLOG(DebugLevel, kModule, "current offset: %f\tindex: %d\tnote: %s\n", offset, index,
                     Pitch::noteToStr(note));
            }
            if (index == -1)
                return false;
            if (index == -2) {
                DLOG(WarnLevel, kModule, "Terminating due to overflow.");
                settle(graded);
                complete = true;
            } else {
                // Checked after matching, so an unpitched event past the overrun limit still ends
                // the capture.
                if (!isPitchClass(note))
                    return false;
                EvaluationEntry& entry = m_evaluationList[index];
                // In the rhythm modes rhythm is graded for rests too; pitch is graded only for
                // sounding entries.
                entry.rhythmAccuracy = m_mode != PITCH ? rhythmAccuracy(index, offset) : NONE;
                entry.pitchAccuracy = m_mode != RHYTHM && isSounding(index)
                                          ? pitchAccuracy(index, note, octave, offset)
                                          : NONE;
                entry.evaluated = true;
                // PITCH mode uses this to find the next entry.
                m_lastIndex = index;
                graded.append({index, entry});
                // Reaching or passing the last sounding entry, for example by a tap matched to a
                // trailing rest, ends the capture.
                if (index >= m_lastSounding) {
                    DLOG(DebugLevel, kModule, "terminating after processing the final note.");
                    settle(graded);
                    complete = true;
                }
            }
        }
    }
    // Emitted outside the lock, so a directly connected slot can call back into the evaluator
    // without deadlocking.
    emitGraded(graded);
    return complete;
}

void Evaluator::finalize()
{
    QVector<Graded> graded;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // When the capture is already complete, every entry is already evaluated, so settle adds
        // nothing.
        settle(graded);
    }
    emitGraded(graded);
}

// Caller holds the lock.
void Evaluator::settle(QVector<Graded>& graded)
{
    DLOG_ENTERED(kModule);
    for (int i = 0; i < m_evaluationList.size(); ++i) {
        EvaluationEntry& entry = m_evaluationList[i];
        // Entries graded by input keep their grades.
        if (entry.evaluated)
            continue;
        entry.evaluated = true;
        // Rests are marked evaluated, but are neither graded nor emitted.
        if (!isSounding(i))
            continue;
        if (m_mode != PITCH)
            entry.rhythmAccuracy = WRONG;
        if (m_mode != RHYTHM)
            entry.pitchAccuracy = WRONG;
        entry.skipped = true;
        graded.append({i, entry});
    }
    m_complete = true;
}

void Evaluator::emitGraded(const QVector<Graded>& graded)
{
    for (const Graded& g : graded)
        emit inputEvaluated(g.index, g.entry);
}

double Evaluator::getOutcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DASSERT(m_noteInfoList.count() == m_evaluationList.count(), nullptr);
    // The outcome of both aspects together is the pitch mean: the rhythm
    // grades are reported per note only.
    const bool rhythm = m_mode == RHYTHM;
    int count = 0;
    double sum = 0;
    const int size = std::min(m_noteInfoList.count(), m_evaluationList.count());
    // Only sounding entries count. Three notes graded PERFECT, LATE and WRONG give (1 + 0.75 + 0)
    // / 3, about 0.58.
    for (int i = 0; i < size; ++i) {
        if (!isSounding(i))
            continue;
        ++count;
        const EvaluationEntry& entry = m_evaluationList.at(i);
        sum += accuracyToMark(rhythm ? entry.rhythmAccuracy : entry.pitchAccuracy);
    }
    // With no sounding notes the outcome is 0 instead of a division by zero.
    return count > 0 ? sum / count : 0.0;
}

double Evaluator::accuracyToMark(accuracy_e accuracy)
{
    // Mild misses are worth 0.75 and severe ones 0.5. Everything else, including an ungraded NONE,
    // is worth 0.
    switch (accuracy) {
    case PERFECT:
        return 1.0;
    case EARLY:
    case LATE:
    case LOW:
    case HIGH:
        return 0.75;
    case VERY_EARLY:
    case VERY_LATE:
    case VERY_LOW:
    case VERY_HIGH:
        return 0.5;
    case NONE:
    case WRONG:
    case NEUTRAL:
    case PLACEHOLDER:
        break;
    }
    return 0.0;
}

QString Evaluator::getGmnBasedOnInput() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Rendered under the lock, so a note being coloured on another thread is never seen half done.
    return m_gmnText.render();
}

void Evaluator::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_lastSounding and the entry-to-event mapping depend only on the answer, so they are kept.
    m_lastIndex = -1;
    m_complete = false;
    m_epoch = nextEpoch();
    EvaluationEntry fresh;
    fresh.epoch = m_epoch;
    m_evaluationList = QVector<EvaluationEntry>(m_noteInfoList.size(), fresh);
    // Removes the marks but keeps the scanned events, so the mapping stays valid.
    m_gmnText.clearColours();
}

quint64 Evaluator::epoch() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_epoch;
}

QList<Evaluator::EvaluationEntry> Evaluator::evaluationList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy taken under the lock.
    return m_evaluationList.toList();
}
