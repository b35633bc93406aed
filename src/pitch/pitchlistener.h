#ifndef PITCHLISTENER_H
#define PITCHLISTENER_H

#include "pitchdetector.h"

// Receives a detector's results on its worker thread; users pass them on to
// other threads themselves. Never deleted through this interface.
class PitchListener
{
public:
    virtual void newOnset(const PitchDetector::OnsetInfo&) {}
    virtual void newNote(const PitchDetector::NoteInfo& note) = 0;

protected:
    ~PitchListener() = default;
};

#endif // PITCHLISTENER_H
