#include "averagingheuristic.h"

#include "debugging.h"

namespace {
const int kClassCount = Pitch::NONE + 1;
const int kLowestOctave = 0;
const int kHighestOctave = 7;

int classOf(Pitch::Note note)
{
    return note >= Pitch::C && note <= Pitch::NONE ? static_cast<int>(note) : static_cast<int>(Pitch::NONE);
}
} // namespace

AveragingHeuristic::AveragingHeuristic(PitchDetector* detector, int window, int minimumCount)
    : PitchDetectionHeuristic(QStringLiteral("AveragingHeuristic"), detector)
    , m_window(window)
    , m_minimumCount(minimumCount == 0 ? static_cast<int>(window * 0.4) : minimumCount)
    , m_expectedNoteWeight(2)
{
}

void AveragingHeuristic::reset()
{
    m_lastResult = PitchDetector::NoteInfo();
    m_candidates.clear();
    m_foundNotes.clear();
}

Pitch::Note AveragingHeuristic::getMostFrequentNoteInWindow() const
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int attained = mp_detector->getAttainedCount();
    const int expectedClass = attained < expected.size() ? classOf(expected.at(attained).note) : -1;

    int counts[kClassCount] = {};
    for (const PitchDetector::NoteInfo& candidate : m_candidates) {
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
    for (const PitchDetector::NoteInfo& candidate : m_candidates) {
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
    for (const PitchDetector::NoteInfo& candidate : m_candidates) {
        if (candidate.note == note && candidate.octave == best)
            sum += candidate.frequency;
    }
    octave = best;
    frequency = sum / counts[best];
    return true;
}

int AveragingHeuristic::findFirst(Pitch::Note note) const
{
    for (int i = 0; i < m_candidates.size() - 3; ++i) {
        if (m_candidates.at(i).note == note && m_candidates.at(i + 1).note == note
            && m_candidates.at(i + 2).note == note)
            return i;
    }
    return -1;
}

int AveragingHeuristic::findLast(Pitch::Note note) const
{
    for (int i = m_candidates.size() - 1; i >= 2; --i) {
        if (m_candidates.at(i).note == note && m_candidates.at(i - 1).note == note)
            return i;
    }
    return -1;
}

void AveragingHeuristic::dropOldest()
{
    m_candidates.removeFirst();
}

bool AveragingHeuristic::process(PitchDetector::NoteInfo& note)
{
    m_candidates.append(note);
    if (m_candidates.size() < m_window) {
        DLOG(TraceLevel, "pitch-hrstic", "window is too small");
        return false;
    }

    const Pitch::Note winner = getMostFrequentNoteInWindow();
    int octave = 0;
    double frequency = 0.0;
    const bool pitched = winner != Pitch::NONE && voteOctave(winner, octave, frequency);
    if (winner != Pitch::NONE && !pitched)
        DLOG(TraceLevel, "pitch-hrstic", "no candidate of %s lies in octaves 0 to 7", Pitch::noteToStr(winner));
    else
        DLOG(TraceLevel, "pitch-hrstic", "most frequent note is %s%d", Pitch::noteToStr(winner), octave);
    // A class heard only outside the octaves a note can have is no note either.
    if (!pitched) {
        m_lastResult = PitchDetector::NoteInfo();
        dropOldest();
        return false;
    }

    const int first = findFirst(winner);
    const int last = findLast(winner);
    if (first < 0 || last < 0) {
        dropOldest();
        return false;
    }

    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int attained = mp_detector->getAttainedCount();
    double start = m_candidates.at(first).offset;
    const bool newNoteExpected = attained == 0
        || (attained < expected.size() && expected.at(attained).note != expected.at(attained - 1).note);
    if (newNoteExpected && winner == m_lastResult.note)
        start = m_lastResult.offset; // the same note continues
    const double duration = m_candidates.at(last).offset - start;

    note.note = winner;
    note.octave = octave;
    note.frequency = frequency;
    note.offset = start;
    note.duration = duration;

    QVector<PitchDetector::NoteInfo>& submitted = mp_detector->getSubmittedNotes();
    if (!submitted.isEmpty() && submitted.last().note == winner)
        submitted.last().duration = duration;
    if (!m_foundNotes.isEmpty() && m_foundNotes.last().note == winner) {
        m_foundNotes.last().offset = start;
        m_foundNotes.last().duration = duration;
    } else {
        m_foundNotes.append(note);
    }

    m_candidates.erase(m_candidates.begin(), m_candidates.begin() + first);
    m_lastResult = note;
    dropOldest();
    return true;
}
