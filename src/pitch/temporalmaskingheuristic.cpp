/*
 * For each expected note copied in by prepare, keeps the same-pitch candidate nearest its expected
 * offset. It releases that candidate through process only when a later candidate shows it to be
 * final, and process then overwrites the incoming note with the released one. Released entries are
 * marked used, so each expected note yields at most one note.
 */
#include "temporalmaskingheuristic.h"

#include "debugging.h"

#include <cmath>

namespace {
bool hasMatch(const TemporalMaskingHeuristic::Entry& entry)
{
    return entry.match.offset >= 0.0 || entry.match.note != Pitch::NONE;
}
} // namespace

TemporalMaskingHeuristic::TemporalMaskingHeuristic(PitchDetector* detector, double tolerance)
    : PitchDetectionHeuristic(QStringLiteral("TemporalMaskingHeuristic"), detector)
    , m_tolerance(tolerance)
{
}

void TemporalMaskingHeuristic::prepare()
{
    const QList<PitchDetector::NoteInfo>& expectedNoteList = mp_detector->getExpectedNoteList();
    DASSERT(expectedNoteList.count(), nullptr);
    m_entries.clear();
    for (const PitchDetector::NoteInfo& note : expectedNoteList) {
        Entry entry;
        entry.expected = note;
        m_entries.append(entry);
    }
    reset();
}

void TemporalMaskingHeuristic::reset()
{
    for (Entry& entry : m_entries) {
        entry.match = PitchDetector::NoteInfo();
        entry.used = false;
    }
}

TemporalMaskingHeuristic::Entry* TemporalMaskingHeuristic::findBestMatch(const PitchDetector::NoteInfo& note)
{
    // The first released entry ends the scan, so each candidate releases at most one entry even
    // when several are ready; the rest wait for later candidates.
    for (Entry& entry : m_entries) {
        if (entry.used)
            continue;
        const double distance = note.offset - entry.expected.offset;
        if (std::fabs(distance) <= m_tolerance && note.note == entry.expected.note) {
            if (!hasMatch(entry)
                || std::fabs(distance) < std::fabs(entry.match.offset - entry.expected.offset)) {
                entry.match = note;
                continue;
            }
            entry.used = true; // the kept match is closer than anything later
            return &entry;
        }
        if (hasMatch(entry) && distance > m_tolerance) {
            entry.used = true; // the window of this entry has passed
            return &entry;
        }
    }
    return nullptr;
}

bool TemporalMaskingHeuristic::process(PitchDetector::NoteInfo& note)
{
    DASSERT(m_entries.size(), nullptr);
    if (m_entries.isEmpty())
        return false;
    Entry& last = m_entries.last();
    // The last entry has no later entry to hand its match on to, so any candidate beyond its
    // window releases it at once, whatever that candidate's pitch.
    if (note.offset - last.expected.offset > m_tolerance && hasMatch(last) && !last.used) {
        last.used = true;
        note = last.match;
        return true;
    }
    // Silent candidates pass through without being held and do not touch the entries.
    if (note.note == Pitch::NONE)
        return true;
    Entry* entry = findBestMatch(note);
    if (!entry)
        return false;
    note = entry->match;
    return true;
}
