/*
 * Supplies note names, tag argument lookup, pitch arithmetic and the walk that feeds each voice's
 * objects to a TimeUnwrap. goThrough classifies objects by dynamic type and calls AtPos. AtPos
 * routes notes and empty events to Note, rests to Rest and every other type to Event. The base
 * handlers do nothing, so a walker overrides the ones it needs.
 */
#include "armusic.h"

#include "arnote.h"

const std::string ARNoteName::empty = "empty";
const std::string ARNoteName::names[12] = {"c", "c#", "d", "d#", "e", "f",
                                           "f#", "g", "g#", "a", "a#", "b"};

namespace {

const int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

int mod12(int v)
{
    // The C++ % operator keeps the sign, so -1 gives -1 here and 11 after the correction.
    int r = v % 12;
    return r < 0 ? r + 12 : r;
}

TimeUnwrap::EventType tagEventType(ARMusicalTag::Kind kind)
{
    switch (kind) {
    case ARMusicalTag::Clef: return TimeUnwrap::kClef;
    case ARMusicalTag::Key: return TimeUnwrap::kKey;
    case ARMusicalTag::Meter: return TimeUnwrap::kMeter;
    case ARMusicalTag::Bar: return TimeUnwrap::kBar;
    case ARMusicalTag::StaffFormat: return TimeUnwrap::kStaffFormat;
    case ARMusicalTag::NoteFormat: return TimeUnwrap::kNoteFormat;
    case ARMusicalTag::Other: break;
    }
    return TimeUnwrap::kOtherTag;
}

} // namespace

const ARTagArgument* ARMusicalTag::argument(const char* name, int index) const
{
    // A named match wins over position. With arguments a, x=2 and b, argument("x", 0) gives x=2,
    // and argument("y", 1) gives b, since named arguments are not counted.
    for (const ARTagArgument& a : m_arguments) {
        if (!a.name.empty() && a.name == name)
            return &a;
    }
    int positional = 0;
    for (const ARTagArgument& a : m_arguments) {
        if (!a.name.empty())
            continue;
        if (positional == index)
            return &a;
        ++positional;
    }
    return nullptr;
}

void ARNote::setPitch(int step, int nameAlter, int accidentals, int octave)
{
    m_step = step;
    // step must be 0 to 6. Example: ces has step 0 and nameAlter -1, so m_chromatic is -1 and the
    // name is b.
    m_chromatic = kStepSemitones[step] + nameAlter;
    m_name = &ARNoteName::names[mod12(m_chromatic)];
    m_accidentals = accidentals;
    m_alter = nameAlter + accidentals;
    m_octave = octave;
}

int ARNote::pitchClass() const
{
    return mod12(m_chromatic + m_accidentals);
}

int ARNote::midiPitch() const
{
    // Uses the written octave and the raw chromatic value: c1 gives (1 + 4) * 12 = 60, and ces1
    // gives 59.
    return (m_octave + 4) * 12 + m_chromatic + m_accidentals;
}

void TimeUnwrap::AtPos(const ARMusicalObject* object, EventType type)
{
    switch (type) {
    case kNote:
    case kEmpty:
        Note(object);
        break;
    case kRest:
        Rest(object);
        break;
    default:
        Event(object, type);
        break;
    }
}

void TimeUnwrap::Event(const ARMusicalObject*, EventType) {}
void TimeUnwrap::Note(const ARMusicalObject*) {}
void TimeUnwrap::Rest(const ARMusicalObject*) {}

void ARMusicalVoice::goThrough(TimeUnwrap* walker) const
{
    if (!walker)
        return;
    for (const auto& object : m_objects) {
        const ARMusicalObject* o = object.get();
        if (const ARNote* note = dynamic_cast<const ARNote*>(o)) {
            if (note->isEmptyEvent()) {
                walker->AtPos(o, TimeUnwrap::kEmpty);
                continue;
            }
            // One note can raise several calls: kChord for a chord's first member, kTie if it is
            // tied, then always kNote. The first two reach Event.
            if (note->inChord() && note->chordIndex() == 0)
                walker->AtPos(o, TimeUnwrap::kChord);
            if (note->tiedToNext() || note->tiedFromPrevious())
                walker->AtPos(o, TimeUnwrap::kTie);
            walker->AtPos(o, TimeUnwrap::kNote);
        } else if (dynamic_cast<const ARRest*>(o)) {
            walker->AtPos(o, TimeUnwrap::kRest);
        } else if (const ARMusicalTag* tag = dynamic_cast<const ARMusicalTag*>(o)) {
            walker->AtPos(o, tagEventType(tag->kind()));
        }
    }
}

Fraction ARMusic::duration() const
{
    Fraction longest;
    for (const auto& voice : m_voices) {
        if (longest < voice->duration())
            longest = voice->duration();
    }
    return longest;
}

void ARMusic::goThrough(TimeUnwrap* walker) const
{
    for (const auto& voice : m_voices)
        voice->goThrough(walker);
}
