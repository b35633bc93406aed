/*
 * Renames a candidate heard one semitone from its reference expected note to that note when its
 * measured frequency lies close enough to the expected one. It never rejects a candidate and never
 * changes its frequency.
 */
#include "pitchquantizationheuristic.h"

#include "debugging.h"

#include <cmath>
#include <cstdlib>

PitchQuantizationHeuristic::PitchQuantizationHeuristic(PitchDetector* detector, double factor)
    : PitchDetectionHeuristic(QStringLiteral("PitchQuantizationHeuristic"), detector)
    , m_factor(factor)
{
}

bool PitchQuantizationHeuristic::process(PitchDetector::NoteInfo& note)
{
    const QList<PitchDetector::NoteInfo>& expected = mp_detector->getExpectedNoteList();
    const int reference = mp_detector->getReferenceIndex(note);
    if (expected.isEmpty() || reference >= expected.size())
        return true;
    const PitchDetector::NoteInfo& next = expected.at(reference);
    const int d = Pitch::midiNote(note.note, note.octave) - Pitch::midiNote(next.note, next.octave);
    // Only a one-semitone miss is corrected; exact matches and wider misses pass as they are.
    if (std::abs(d) != 1)
        return true;
    const double expectedFrequency = Pitch::noteToFreq(next.note, next.octave);
    const double candidateFrequency = Pitch::noteToFreq(note.note, note.octave);
    // Example: with an expected 440 Hz, a candidate name worth 466 Hz and factor 0.5, the width is
    // 13 Hz. A measured frequency under 453 Hz then takes the expected name.
    const double width = std::fabs(candidateFrequency - expectedFrequency) * m_factor;
    if ((d < 0 && note.frequency > expectedFrequency - width) || (d > 0 && note.frequency < expectedFrequency + width)) {
        DLOG(TraceLevel, "pitch-hrstic", "%.2lf Hz quantized from %s%d to %s%d", note.frequency,
             Pitch::noteToStr(note.note), note.octave, Pitch::noteToStr(next.note), next.octave);
        note.note = next.note;
        note.octave = next.octave;
    }
    return true;
}
