/*
 * Passes a candidate on only when it carries a pitch, and leaves the note itself unchanged.
 */
#include "silencefilterheuristic.h"

SilenceFilterHeuristic::SilenceFilterHeuristic(PitchDetector* detector)
    : PitchDetectionHeuristic(QStringLiteral("SilenceFilterHeuristic"), detector)
{
}

bool SilenceFilterHeuristic::process(PitchDetector::NoteInfo& note)
{
    return note.note != Pitch::NONE;
}
