#ifndef TIMEUNWRAP_H
#define TIMEUNWRAP_H

class ARMusicalObject;

// A walker over the music of a parsed score (ARMusic::goThrough). The walk
// visits the voices one after the other, each in time order, and calls
// AtPos(object, type) for every object; the default AtPos hands notes and
// empty events to Note, rests to Rest and everything else to Event. A note
// that a tie binds (the first of the tied notes included) is preceded by an
// AtPos call with kTie.
class TimeUnwrap
{
public:
    enum EventType
    {
        kNote = 0,
        kRest = 1,
        kEmpty = 2,
        kChord = 3,
        kClef = 4,
        kMeter = 5,
        kKey = 6,
        kBar = 7,
        kStaffFormat = 8,
        kNoteFormat = 9,
        kTempo = 10,
        kIntensity = 11,
        kAccent = 12,
        kMarcato = 13,
        kStaccato = 14,
        kTenuto = 15,
        kFermata = 16,
        kSlur = 17,
        kBeam = 18,
        kTuplet = 19,
        kOtherTag = 20,
        kTie = 21
    };

    virtual ~TimeUnwrap() {}

    virtual void AtPos(const ARMusicalObject* object, EventType type);
    virtual void Event(const ARMusicalObject* object, EventType type);
    virtual void Note(const ARMusicalObject* object);
    virtual void Rest(const ARMusicalObject* object);
};

#endif // TIMEUNWRAP_H
