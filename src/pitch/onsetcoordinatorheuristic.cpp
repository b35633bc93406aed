#include "onsetcoordinatorheuristic.h"

#include "averagingheuristic.h"
#include "debugging.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// A window under a tenth of the note's loudest (RMS, 20 dB down) is near silence.
const double kNearSilence = 0.1;
// A first note without an onset must have risen out of what came before it:
// its loudest window at least four times (12 dB) the quietest one that lies
// within kSwellSeconds before it, how far into a swell its pitch may first
// be heard (s).
const double kRise = 0.25;
const double kSwellSeconds = 0.3;

bool hasNote(const PitchDetector::OnsetInfo& onset)
{
    return onset.note.note != Pitch::NONE || onset.note.offset >= 0.0;
}
} // namespace

OnsetCoordinatorHeuristic::OnsetCoordinatorHeuristic(PitchDetector* detector, double tolerance, double maxDelay,
                                                     bool bypass)
    : PitchDetectionHeuristic(QStringLiteral("OnsetCoordinatorHeuristic"), detector)
    , m_tolerance(tolerance)
    , m_maxDelay(maxDelay)
    , m_bypass(bypass)
    , m_lastAssociated(-1)
    , m_tiedStart(-1.0)
    , mp_averaging(nullptr)
    , m_pitchDistance(detector)
{
}

void OnsetCoordinatorHeuristic::prepare()
{
    m_pitchDistance.prepare();
    for (PitchDetectionHeuristic* heuristic : mp_detector->getHeuristics()) {
        if (auto* averaging = dynamic_cast<AveragingHeuristic*>(heuristic)) {
            mp_averaging = averaging;
            break;
        }
    }
}

void OnsetCoordinatorHeuristic::reset()
{
    m_lastAssociated = -1;
    m_tiedStart = -1.0;
    m_tiedNote = PitchDetector::NoteInfo();
}

void OnsetCoordinatorHeuristic::pruneOnsetsInsideFoundNotes()
{
    const QList<PitchDetector::NoteInfo>& found = mp_averaging->getFoundNotes();
    QVector<PitchDetector::OnsetInfo>& onsets = mp_detector->getOnsets();
    for (int n = found.size() - 2; n >= 0; --n) {
        const PitchDetector::NoteInfo& note = found.at(n);
        for (int k = onsets.size() - 1; k >= 0 && !hasNote(onsets.at(k)); --k) {
            const double offset = onsets.at(k).offset;
            if (offset >= note.offset && offset < note.offset + note.duration - 2.0 * m_tolerance) {
                DLOG(TraceLevel, "pitch-hrstic", "removing onset %d (%.2lf)", k, offset);
                onsets.remove(k);
            }
        }
    }
}

bool OnsetCoordinatorHeuristic::fallback(const PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const QVector<PitchDetector::NoteInfo>& submitted = mp_detector->getSubmittedNotes();
    const int attained = mp_detector->getAttainedCount();
    if (attained < 1 || attained >= expected.size() || submitted.isEmpty())
        return false;
    const PitchDetector::NoteInfo& next = expected.at(attained);
    const PitchDetector::NoteInfo& previous = expected.at(attained - 1);
    const double minTimeDelta = (next.offset - previous.offset) * 0.5;
    const double timeDelta = note.offset - submitted.last().offset;
    if (timeDelta <= minTimeDelta) {
        DLOG(TraceLevel, "pitch-hrstic", "\tfallback rejected due to time interval");
        return false;
    }
    // Without an onset only a change of pitch tells a new note while the
    // submitted one may still sound; the expected notes cannot: a repeated or
    // near one would otherwise hold up every note after it when the student
    // plays it legato. Once the submitted note has ended, the same pitch
    // again is a note of its own.
    const PitchDetector::NoteInfo& last = submitted.last();
    const int pitchDelta = std::abs(Pitch::midiNote(note.note, note.octave) - Pitch::midiNote(last.note, last.octave));
    const bool lastEnded = note.offset > last.offset + last.duration + m_tolerance;
    if (pitchDelta < 1 && !lastEnded) {
        DLOG(TraceLevel, "pitch-hrstic", "\tfallback rejected due to pitch distance");
        return false;
    }
    DLOG(TraceLevel, "pitch-hrstic", "\tattempting fallback (minTimeDelta=%.2lf timeDelta=%.2lf pitchDelta=%d)",
         minTimeDelta, timeDelta, pitchDelta);
    PitchDetector::NoteInfo candidate = note;
    return m_pitchDistance.process(candidate);
}

int OnsetCoordinatorHeuristic::closestOnset(const PitchDetector::NoteInfo& note) const
{
    const QVector<PitchDetector::OnsetInfo>& onsets = mp_detector->getOnsets();
    // Of the onsets within reach the nearest: an attack can show twice, and
    // the newest, just after the note's start, would date the note late. A
    // note begun softly may give no onset of its own: then the nearest may
    // be a release or a breath before it, which still lets the note pass.
    int nearest = -1;
    bool nearestOwn = false;
    for (int k = onsets.size() - 1; k > m_lastAssociated; --k) {
        const double c = note.offset - onsets.at(k).offset;
        if ((c < 0 && std::fabs(c) > m_tolerance) || c > m_maxDelay)
            continue;
        const bool own = !silenceBetween(onsets.at(k).offset, note);
        if (nearest < 0 || (own && !nearestOwn)
            || (own == nearestOwn && std::fabs(c) < std::fabs(note.offset - onsets.at(nearest).offset))) {
            nearest = k;
            nearestOwn = own;
        }
    }
    return nearest;
}

bool OnsetCoordinatorHeuristic::silenceBetween(double onset, const PitchDetector::NoteInfo& note) const
{
    const double window = mp_detector->getChunkSize() / 44100.0 / mp_detector->getSubdivisions();
    const double heard = mp_detector->loudestLevel(note.offset, note.offset + std::max(note.duration, window));
    const double quietest = mp_detector->quietestLevel(onset, note.offset);
    return heard > 0.0 && quietest >= 0.0 && quietest < kNearSilence * heard;
}

bool OnsetCoordinatorHeuristic::softStart(const PitchDetector::NoteInfo& note)
{
    const double window = mp_detector->getChunkSize() / 44100.0 / mp_detector->getSubdivisions();
    const double heard = mp_detector->loudestLevel(note.offset, note.offset + std::max(note.duration, window));
    const double before = mp_detector->quietestLevel(note.offset - kSwellSeconds, note.offset);
    if (heard <= 0.0 || before < 0.0 || before >= kRise * heard) {
        DLOG(TraceLevel, "pitch-hrstic", "no onset and no rise before it; rejecting note");
        return false;
    }
    // Its re-reports as it grows are the same note.
    m_tiedStart = note.offset;
    m_tiedNote = note;
    DLOG(TraceLevel, "pitch-hrstic", "first note swelled in (%.2lf)", note.offset);
    return true;
}

bool OnsetCoordinatorHeuristic::isTiedNote(const PitchDetector::NoteInfo& note) const
{
    return m_tiedStart >= 0.0 && note.offset == m_tiedStart && note.note == m_tiedNote.note
        && note.octave == m_tiedNote.octave;
}

void OnsetCoordinatorHeuristic::tie(PitchDetector::NoteInfo& note, int onset)
{
    QVector<PitchDetector::OnsetInfo>& onsets = mp_detector->getOnsets();
    m_lastAssociated = onset;
    m_tiedStart = note.offset;
    // The note began with its attack, not when its pitch had settled; a tone
    // shows its attack sooner than a clap.
    const double attack = onsets.at(onset).toneOffset >= 0.0 ? onsets.at(onset).toneOffset : onsets.at(onset).offset;
    if (!silenceBetween(attack, note)) {
        note.duration = std::max(0.0, note.duration + note.offset - attack);
        note.offset = attack;
    }
    m_tiedNote = note;
    onsets[onset].note = note;
    DLOG(TraceLevel, "pitch-hrstic", "associated onset %d (%.2lf)", onset, attack);
}

bool OnsetCoordinatorHeuristic::process(PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    QVector<PitchDetector::OnsetInfo>& onsets = mp_detector->getOnsets();
    if (m_lastAssociated >= onsets.size())
        m_lastAssociated = onsets.size() - 1; // the onsets were cleared behind our back

    if (expected.isEmpty() && m_bypass) {
        DLOG(TraceLevel, "pitch-hrstic", "bypassing");
        // Still dated at its onset, when it has one; a growing note keeps the date.
        if (isTiedNote(note)) {
            note.duration = std::max(0.0, note.duration + note.offset - m_tiedNote.offset);
            note.offset = m_tiedNote.offset;
        } else {
            const int closest = closestOnset(note);
            if (closest >= 0)
                tie(note, closest);
        }
        return true;
    }
    if (!mp_detector->getOnsetDetectionStrategy()) {
        DASSERT(mp_detector->getOnsetDetectionStrategy(), nullptr);
        return false;
    }
    // The same note again, grown longer: it has its onset already, or began without one.
    if (isTiedNote(note))
        return false;

    if (mp_averaging)
        pruneOnsetsInsideFoundNotes();
    // Pruning removes only onsets newer than the last association, so its index holds.
    const int closest = closestOnset(note);

    const int attained = mp_detector->getAttainedCount();
    if (closest < 0) {
        DLOG(TraceLevel, "pitch-hrstic", "no onset within range");
        if (attained == 0)
            return softStart(note);
        return fallback(note);
    }
    DLOG(TraceLevel, "pitch-hrstic", "closest onset is %d (%.2lf)", closest, onsets.at(closest).offset);

    if (m_lastAssociated >= 0 && attained >= 1 && attained < expected.size()) {
        const double minDelta = (expected.at(attained).offset - expected.at(attained - 1).offset) / 5.0;
        const double elapsed = onsets.at(closest).offset - onsets.at(m_lastAssociated).offset;
        DLOG(TraceLevel, "pitch-hrstic", "time since last onset = %.2lf; minDelta=%lf", elapsed, minDelta);
        if (minDelta > elapsed) {
            DLOG(TraceLevel, "pitch-hrstic", "not enough time elapsed since last onset; rejecting note");
            return false;
        }
    }

    tie(note, closest);
    return true;
}
