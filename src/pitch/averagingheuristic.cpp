#include "averagingheuristic.h"

#include "debugging.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
const int kClassCount = Pitch::NONE + 1;
const int kLowestOctave = 0;
const int kHighestOctave = 7;
// An onset this close after a note's first pitch result is that note's own
// attack (the onset coordinator ties notes to onsets with the same reach).
const double kOwnAttack = 0.1; // s
// The pitch tracker reports a tone it has lost for up to its maximum
// confidence (5) of windows: an onset where a tone stops (its release) is
// followed by that much of the same pitch, a repeated note by more.
const double kWindow = 1024.0 / 44100.0; // s, one pitch candidate's
const double kTrackerHold = 5 * kWindow;
// Candidates after an attack that must mostly agree before the same note is
// taken as repeated there.
const int kRepeatVotes = 6;
// A repeat that dips well below the note's level just before its attack (a
// detached sixteenth) is taken once its own pitch is heard this often after
// the attack: no release lies between to be held.
const int kDetachedRepeatVotes = 2;
const double kDipped = 0.6;
// A window under a tenth of the note's loudest (RMS, 20 dB down) is near silence.
const double kNearSilence = 0.1;
// How far around an onset the sound must hold its level, and how much of it
// (the quietest window against the loudest) to be no new attack: a repeat
// sung or played again dips well below that between its two sounds.
const int kSteadyWindows = 3;
const double kSteadyReach = kSteadyWindows * kWindow;
const double kSteadyLevel = 0.8;
// Under vibrato a vowel's level can swing further (a partial sweeping across
// a formant, some 3 dB): around such an onset it stays within this much of
// the steady range the note held before it (about 1.4 dB either way), where
// a repeat dips below that range or its attack rises above it.
const double kSwingLevel = 0.85;
// Windows in a row that show a note sounding on after an onset.
const int kSoundingWindows = 2;
// A note heard in fewer windows than this (about 140 ms) is taken only with
// an attack of its own: a sixteenth sounds for few windows, and so do the
// stray pitches where a tone stops.
const int kHeldWindows = 6;

// A pitch this close to the midpoint between two semitones (in semitones)
// is as much the one note as the other: a voice (or a sampled choir) that
// has found its note may sag there for several windows before it settles.
const double kBorder = 0.1;
const int kMidiNotes = 128;

int classOf(Pitch::Note note)
{
    return note >= Pitch::C && note <= Pitch::NONE ? static_cast<int>(note) : static_cast<int>(Pitch::NONE);
}

int midiOf(const PitchDetector::NoteInfo& candidate)
{
    const int midi = candidate.note == Pitch::NONE ? -1 : Pitch::midiNote(candidate.note, candidate.octave);
    return midi >= 0 && midi < kMidiNotes ? midi : -1;
}

// The note (MIDI) on the other side of the border the candidate's pitch lies
// on; -1 when it lies on none, or its pitch is not its note's (folded).
int borderNeighbour(const PitchDetector::NoteInfo& candidate)
{
    const int midi = midiOf(candidate);
    if (midi < 0 || !(candidate.frequency > 0.0))
        return -1;
    const double off = 69.0 + 12.0 * std::log2(candidate.frequency / 440.0) - midi;
    const int neighbour = std::fabs(off - 0.5) <= kBorder ? midi + 1 : std::fabs(off + 0.5) <= kBorder ? midi - 1 : -1;
    return neighbour >= 0 && neighbour < kMidiNotes ? neighbour : -1;
}
} // namespace

AveragingHeuristic::AveragingHeuristic(PitchDetector* detector, int window, int minimumCount)
    : PitchDetectionHeuristic(QStringLiteral("AveragingHeuristic"), detector)
    , m_window(window)
    , m_minimumCount(minimumCount == 0 ? static_cast<int>(window * 0.4) : minimumCount)
    , m_expectedNoteWeight(2)
    , m_steadyThrough(-1.0)
    , m_waitingMidi(-1)
    , m_waitingFrom(-1.0)
{
}

void AveragingHeuristic::reset()
{
    m_lastResult = PitchDetector::NoteInfo();
    m_candidates.clear();
    m_holds.clear();
    m_levels.clear();
    m_taken.clear();
    m_neighbours.clear();
    m_foundNotes.clear();
    m_steadyThrough = -1.0;
    m_waitingMidi = -1;
    m_waitingFrom = -1.0;
}

void AveragingHeuristic::takeBorders()
{
    int clear[kMidiNotes] = {};
    m_neighbours.clear();
    for (const PitchDetector::NoteInfo& candidate : m_candidates) {
        m_neighbours.append(borderNeighbour(candidate));
        if (midiOf(candidate) >= 0 && m_neighbours.last() < 0)
            ++clear[midiOf(candidate)];
    }
    m_taken.clear();
    for (int i = 0; i < m_candidates.size(); ++i) {
        PitchDetector::NoteInfo taken = m_candidates.at(i);
        const int neighbour = m_neighbours.at(i);
        if (neighbour >= 0 && clear[neighbour] > clear[midiOf(taken)]) {
            taken.note = static_cast<Pitch::Note>(neighbour % 12);
            taken.octave = neighbour / 12 - 1;
        }
        m_taken.append(taken);
    }
}

Pitch::Note AveragingHeuristic::getMostFrequentNoteInWindow() const
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int attained = mp_detector->getAttainedCount();
    const int expectedClass = attained < expected.size() ? classOf(expected.at(attained).note) : -1;

    int counts[kClassCount] = {};
    for (const PitchDetector::NoteInfo& candidate : m_taken) {
        const int cls = classOf(candidate.note);
        counts[cls] += cls == expectedClass ? m_expectedNoteWeight : 1;
    }
    int winner = -1;
    for (int cls = 0; cls < kClassCount; ++cls) {
        if (counts[cls] >= m_minimumCount && (winner < 0 || counts[cls] > counts[winner]))
            winner = cls;
    }
    return winner < 0 ? Pitch::NONE : static_cast<Pitch::Note>(winner);
}

bool AveragingHeuristic::voteOctave(Pitch::Note note, int& octave, double& frequency) const
{
    int counts[kHighestOctave + 1] = {};
    for (const PitchDetector::NoteInfo& candidate : m_taken) {
        if (candidate.note == note && candidate.octave >= kLowestOctave && candidate.octave <= kHighestOctave)
            ++counts[candidate.octave];
    }
    int best = -1;
    for (int o = kLowestOctave; o <= kHighestOctave; ++o) {
        if (counts[o] > 0 && (best < 0 || counts[o] > counts[best]))
            best = o;
    }
    if (best < 0)
        return false;
    double sum = 0.0;
    for (const PitchDetector::NoteInfo& candidate : m_taken) {
        if (candidate.note == note && candidate.octave == best)
            sum += candidate.frequency;
    }
    octave = best;
    frequency = sum / counts[best];
    return true;
}

bool AveragingHeuristic::isNote(int index, Pitch::Note note, int octave) const
{
    const PitchDetector::NoteInfo& candidate = m_candidates.at(index);
    return candidate.note == note && candidate.octave == octave;
}

bool AveragingHeuristic::isTaken(int index, Pitch::Note note, int octave) const
{
    const PitchDetector::NoteInfo& candidate = m_taken.at(index);
    return candidate.note == note && candidate.octave == octave;
}

int AveragingHeuristic::findFirst(Pitch::Note note, int octave, int from) const
{
    for (int i = from; i < m_candidates.size() - 3; ++i) {
        if (isTaken(i, note, octave) && isTaken(i + 1, note, octave) && isTaken(i + 2, note, octave))
            return i;
    }
    return -1;
}

int AveragingHeuristic::findLast(Pitch::Note note, int octave) const
{
    for (int i = m_candidates.size() - 1; i >= 2; --i) {
        if (isNote(i, note, octave) && isNote(i - 1, note, octave))
            return i;
    }
    return -1;
}

bool AveragingHeuristic::dippedBefore(double attack) const
{
    const double loudest = mp_detector->loudestLevel(m_lastResult.offset, attack - kWindow);
    const double quietest = mp_detector->quietestLevel(attack - 3.0 * kWindow, attack + 0.5 * kWindow);
    return loudest > 0.0 && quietest >= 0.0 && quietest < kDipped * loudest;
}

bool AveragingHeuristic::soundsAfter(double time, Pitch::Note note, int octave, int votes) const
{
    // The window's own vote, over the candidates from the time on: an
    // attack's first windows may hold a neighbouring partial or the note before.
    int heard = 0;
    int classes[kClassCount] = {};
    int octaves[kHighestOctave + 1] = {};
    for (int i = 0; i < m_candidates.size(); ++i) {
        const PitchDetector::NoteInfo& candidate = m_candidates.at(i);
        // a pitch the tracker only holds is not heard again
        if (candidate.offset < time || m_holds.at(i) != PitchDetector::Hold::None)
            continue;
        ++heard;
        ++classes[classOf(candidate.note)];
        if (candidate.note == note && candidate.octave >= kLowestOctave && candidate.octave <= kHighestOctave)
            ++octaves[candidate.octave];
    }
    if (heard < votes)
        return false;
    for (int cls = 0; cls < kClassCount; ++cls) {
        if (cls != classOf(note) && classes[cls] >= classes[classOf(note)])
            return false;
    }
    for (int o = kLowestOctave; o <= kHighestOctave; ++o) {
        if (o != octave && octaves[o] >= octaves[octave])
            return false;
    }
    return true;
}

bool AveragingHeuristic::nothingHeardBetween(double from, double to) const
{
    bool seen = false;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const double offset = m_candidates.at(i).offset;
        // a window reaching the next onset holds some of what begins there,
        // and an onset is dated up to half a window after its attack
        if (offset <= from || offset + 1.5 * kWindow > to)
            continue;
        // an attack's first windows may have no pitch either, but they are not silent
        if (m_holds.at(i) != PitchDetector::Hold::OverSilence && m_candidates.at(i).frequency > 0.0)
            return false;
        seen = true;
    }
    return seen;
}

bool AveragingHeuristic::soundedSince(double time) const
{
    const double to = m_candidates.last().offset;
    const double loudest = mp_detector->loudestLevel(time, to);
    const double quietest = mp_detector->quietestLevel(time, to);
    return loudest > 0.0 && quietest >= kNearSilence * loudest;
}

double AveragingHeuristic::onsetAfter(double time) const
{
    for (const PitchDetector::OnsetInfo& onset : mp_detector->getOnsets()) {
        if (onset.offset > time)
            return onset.offset;
    }
    return -1.0;
}

bool AveragingHeuristic::attackNear(double time) const
{
    // An onset is dated at the attack; the pitch settles a few windows later.
    // The last note's own attack is not this note's.
    const double after = m_lastResult.note == Pitch::NONE ? -1.0 : m_lastResult.offset + kOwnAttack;
    for (const PitchDetector::OnsetInfo& onset : mp_detector->getOnsets()) {
        if (onset.offset > after && onset.offset >= time - kOwnAttack && onset.offset <= time + 3.0 * kWindow)
            return true;
    }
    return false;
}

double AveragingHeuristic::heardAfterSilence(double time, Pitch::Note note, int octave) const
{
    const double loudest = mp_detector->loudestLevel(m_lastResult.offset, m_candidates.last().offset);
    bool silence = false;
    int sounding = 0;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const double offset = m_candidates.at(i).offset;
        if (offset < time)
            continue;
        const double level = mp_detector->quietestLevel(offset, offset + kWindow);
        const bool own = isNote(i, note, octave) && m_holds.at(i) == PitchDetector::Hold::None;
        if (level >= 0.0 && level < kNearSilence * loudest) {
            silence = true;
        } else if (silence && own) {
            return offset;
        } else if (!silence) {
            // The note at its level for windows in a row straight after the
            // onset: the onset was its attack (a fast repeat), and the
            // silence after it is the gap before the next note. A release's
            // tail fades within a window.
            sounding = own && level >= kSteadyLevel * loudest ? sounding + 1 : 0;
            if (sounding == kSoundingWindows)
                return -1.0;
        }
    }
    return -1.0;
}

bool AveragingHeuristic::steadyAround(double onset) const
{
    int before = 0;
    int after = 0;
    double quietest = 2.0;
    double loudest = 0.0;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const double offset = m_candidates.at(i).offset;
        if (offset < onset - kSteadyReach || offset > onset + kSteadyReach)
            continue;
        const double level = m_levels.at(i);
        if (level < 0.0)
            return false;
        (offset < onset ? before : after) += 1;
        quietest = std::min(quietest, level);
        loudest = std::max(loudest, level);
    }
    if (before < kSteadyWindows || after < kSteadyWindows || loudest <= 0.0)
        return false;
    if (quietest >= kSteadyLevel * loudest)
        return true;
    // The range the note held before the onset, from where its attack had
    // risen to its level on.
    const double from = m_lastResult.offset + kOwnAttack;
    const double to = onset - kSteadyReach;
    double heldLoudest = 0.0;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const double offset = m_candidates.at(i).offset;
        if (offset >= from && offset < to)
            heldLoudest = std::max(heldLoudest, m_levels.at(i));
    }
    int held = 0;
    double heldQuietest = 2.0;
    for (int i = 0; i < m_candidates.size(); ++i) {
        const double offset = m_candidates.at(i).offset;
        const double level = m_levels.at(i);
        if (offset < from || offset >= to || level < 0.0 || (held == 0 && level < kSteadyLevel * heldLoudest))
            continue;
        ++held;
        heldQuietest = std::min(heldQuietest, level);
    }
    return held >= kSteadyWindows && heldQuietest >= kSteadyLevel * heldLoudest && quietest >= kSwingLevel * heldQuietest
        && kSwingLevel * loudest <= heldLoudest;
}

void AveragingHeuristic::dropOldest()
{
    m_candidates.removeFirst();
    m_holds.removeFirst();
    m_levels.removeFirst();
}

bool AveragingHeuristic::process(PitchDetector::NoteInfo& note)
{
    m_candidates.append(note);
    m_holds.append(mp_detector->candidateHold());
    m_levels.append(mp_detector->candidateLevel());
    if (m_candidates.size() < m_window) {
        DLOG(TraceLevel, "pitch-hrstic", "window is too small");
        return false;
    }
    takeBorders();

    const Pitch::Note winner = getMostFrequentNoteInWindow();
    int octave = 0;
    double frequency = 0.0;
    const bool pitched = winner != Pitch::NONE && voteOctave(winner, octave, frequency);
    if (winner != Pitch::NONE && !pitched)
        DLOG(TraceLevel, "pitch-hrstic", "no candidate of %s lies in octaves 0 to 7", Pitch::noteToStr(winner));
    else
        DLOG(TraceLevel, "pitch-hrstic", "most frequent note is %s%d", Pitch::noteToStr(winner), octave);
    // A window that hears the waiting note an octave off, or no pitch while
    // the sound goes on, has not heard another note.
    if (m_waitingMidi >= 0
        && (pitched ? Pitch::midiNote(winner, octave) != m_waitingMidi && classOf(winner) != m_waitingMidi % 12
                    : !soundedSince(m_waitingFrom)))
        m_waitingMidi = -1;
    // A class heard only outside the octaves a note can have is no note either.
    if (!pitched) {
        m_lastResult = PitchDetector::NoteInfo();
        dropOldest();
        return false;
    }

    // A new note begins after the last note was last heard: a held note's
    // vibrato may reach the next note's pitch for a few windows before it.
    const bool newNote = winner != m_lastResult.note || octave != m_lastResult.octave;
    const int lastHeld = newNote ? findLast(m_lastResult.note, m_lastResult.octave) : -1;
    const int first = findFirst(winner, octave, lastHeld + 1);
    const int last = findLast(winner, octave);
    if (first < 0 || last < 0) {
        dropOldest();
        return false;
    }

    // The same note continues only while no attack lies between: a repeated
    // note has an onset of its own, and a leap of an octave is another note.
    const bool sameNote = winner == m_lastResult.note && octave == m_lastResult.octave;
    double attack = sameNote ? onsetAfter(m_lastResult.offset + kOwnAttack) : -1.0;
    // Vibrato setting in after the attack moves the partials, which shows as
    // an onset, but the note holds its level there: no attack of its own.
    while (attack >= 0.0 && (attack <= m_steadyThrough || steadyAround(attack))) {
        m_steadyThrough = std::max(m_steadyThrough, attack);
        attack = onsetAfter(attack);
    }
    // Past a release the tracker holds the pitch it lost, so the note must be
    // heard beyond that hold to be repeated there.
    double heardFrom = attack + kTrackerHold;
    // A tone's release shows as an onset too: where the tracker only held its
    // pitch over near silence between it and the next onset, the tone had
    // stopped, and the next onset is the repeat's attack, heard from there on.
    for (double next = attack >= 0.0 ? onsetAfter(attack) : -1.0;
         next >= 0.0 && next < attack + kTrackerHold && nothingHeardBetween(attack, next); next = onsetAfter(next)) {
        attack = next;
        heardFrom = next;
    }
    // Where only silence came just before the onset, the tone had stopped
    // already: the onset is the repeat's attack, not the release, and a short
    // repeat (a sixteenth) is heard from there on.
    if (attack >= 0.0 && heardFrom > attack
        && (nothingHeardBetween(attack - 3.0 * kWindow, attack + 0.5 * kWindow) || dippedBefore(attack)))
        heardFrom = attack;
    // Near silence after the onset, before the note sounds again: the onset
    // was where the last tone stopped, or a breath. The repeat begins at the
    // next onset, or where its pitch is heard when it has no onset of its own.
    for (double heard = attack >= 0.0 ? heardAfterSilence(attack, winner, octave) : -1.0; heard >= 0.0;
         heard = heardAfterSilence(attack, winner, octave)) {
        const double next = onsetAfter(attack);
        attack = next >= 0.0 && next <= heard + kOwnAttack ? next : heard;
        heardFrom = attack;
        if (attack == heard)
            break;
    }
    // A semitone from the last note, without a rest between, may be where
    // its vibrato swings: it too must be heard for longer.
    // Two notes sounding together as one gives way to the next repeat at a
    // common period well below both: a fall of more than an octave without a
    // rest between must be heard for longer too.
    const int step = m_lastResult.note == Pitch::NONE
        ? 0
        : Pitch::midiNote(winner, octave) - Pitch::midiNote(m_lastResult.note, m_lastResult.octave);
    const bool joined = m_lastResult.note != Pitch::NONE
        && !nothingHeardBetween(m_candidates.at(first).offset - 3.0 * kWindow, m_candidates.at(first).offset);
    const bool heardLonger = joined && (std::abs(step) == 1 || step < -12);
    if (newNote && (heardLonger || !attackNear(m_candidates.at(first).offset))) {
        int heard = 0;
        for (int i = 0; i < m_candidates.size(); ++i)
            heard += isNote(i, winner, octave) && m_holds.at(i) != PitchDetector::Hold::OverSilence ? 1 : 0;
        if (heard < std::min(kHeldWindows, m_window - 1)) {
            DLOG(TraceLevel, "pitch-hrstic", "%s%d heard briefly without an attack", Pitch::noteToStr(winner), octave);
            if (m_waitingMidi != Pitch::midiNote(winner, octave)) {
                m_waitingMidi = Pitch::midiNote(winner, octave);
                m_waitingFrom = m_candidates.at(first).offset;
            }
            dropOldest();
            return false;
        }
    }
    int startIndex = first;
    if (attack >= 0.0) {
        // A window after the attack that heard another octave (folded back
        // onto this one) may be the start of a leap: the repeat is heard out.
        bool folded = false;
        for (int i = 0; i < m_candidates.size(); ++i)
            folded = folded || (m_candidates.at(i).offset >= attack && m_holds.at(i) == PitchDetector::Hold::Folded);
        const int votes = heardFrom == attack && !folded ? kDetachedRepeatVotes : kRepeatVotes;
        if (!soundsAfter(heardFrom, winner, octave, votes)) {
            DLOG(TraceLevel, "pitch-hrstic", "%s%d repeated at %.2lf: waiting for its pitch", Pitch::noteToStr(winner),
                 octave, attack);
            dropOldest();
            return false;
        }
        // The note sounds again from its attack on.
        startIndex = 0;
        while (m_candidates.at(startIndex).offset < attack)
            ++startIndex;
    }
    const bool continues = sameNote && attack < 0.0;
    // A change of note without an attack of its own (legato) shows first as
    // windows where the last note's pitch is no longer heard and the tracker
    // holds it: the new note has begun by then.
    if (!sameNote) {
        while (startIndex > 0 && m_holds.at(startIndex - 1) == PitchDetector::Hold::OverSound
               && isNote(startIndex - 1, m_lastResult.note, m_lastResult.octave))
            --startIndex;
    }
    double start = continues ? m_lastResult.offset : m_candidates.at(startIndex).offset;
    // Heard from where it was first heard, though those windows have gone.
    if (newNote && attack < 0.0 && m_waitingMidi == Pitch::midiNote(winner, octave) && m_waitingFrom < start)
        start = m_waitingFrom;
    m_waitingMidi = -1;

    note.note = winner;
    note.octave = octave;
    note.frequency = frequency;
    note.offset = start;
    note.duration = m_candidates.at(last).offset - start;

    if (continues) {
        QVector<PitchDetector::NoteInfo>& submitted = mp_detector->getSubmittedNotes();
        // A later heuristic may have dated the submitted note at its onset.
        // An earlier note of the same pitch that ended before this one began
        // is another note: this one was turned down after the vote.
        if (!submitted.isEmpty() && submitted.last().note == winner && submitted.last().octave == octave
            && submitted.last().offset + submitted.last().duration >= start)
            submitted.last().duration = m_candidates.at(last).offset - submitted.last().offset;
        if (!m_foundNotes.isEmpty()) {
            m_foundNotes.last().offset = start;
            m_foundNotes.last().duration = note.duration;
        }
    } else {
        m_foundNotes.append(note);
    }

    m_candidates.erase(m_candidates.begin(), m_candidates.begin() + startIndex);
    m_holds.erase(m_holds.begin(), m_holds.begin() + startIndex);
    m_levels.erase(m_levels.begin(), m_levels.begin() + startIndex);
    m_lastResult = note;
    dropOldest();
    return true;
}
