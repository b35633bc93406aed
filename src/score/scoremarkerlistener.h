#ifndef SCOREMARKERLISTENER_H
#define SCOREMARKERLISTENER_H

#include "audiosequencermarkereventlistener.h"

class Score;

// Receives a score's note markers and moves its current note.
class ScoreMarkerListener : public AudioSequencerMarkerEventListener
{
    Q_OBJECT

public:
    explicit ScoreMarkerListener(Score* score);

    void newMarker(int id, double position) override;

private:
    Score* mp_score;
};

#endif // SCOREMARKERLISTENER_H
