/*
 * Keeps unpitched candidates unchanged and reduces every pitched one to C1 without a frequency, so
 * later stages only see that something sounded.
 */
#include "booleantransformheuristic.h"

BooleanTransformHeuristic::BooleanTransformHeuristic(PitchDetector* detector)
    : PitchDetectionHeuristic(QStringLiteral("BooleanTransformHeuristic"), detector)
{
}

bool BooleanTransformHeuristic::process(PitchDetector::NoteInfo& note)
{
    if (note.note != Pitch::NONE) {
        note.note = Pitch::C;
        note.octave = 1;
        note.frequency = -1.0;
    }
    return true;
}
