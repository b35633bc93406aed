#include "scoremarkerlistener.h"

#include "debugging.h"
#include "score.h"

ScoreMarkerListener::ScoreMarkerListener(Score* score)
    : mp_score(score)
{
}

void ScoreMarkerListener::newMarker(int id, double position)
{
    DLOG(TraceLevel, "score", "[%lu] %s(id=%d, position=%.02lf)", mp_score->serial(), "newMarker", id, position);
    // A marker lies on the start of its note; a little later is inside it.
    mp_score->setCurrentNoteByTimeOffset(position + 0.01);
}
