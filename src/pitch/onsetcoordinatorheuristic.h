#ifndef ONSETCOORDINATORHEURISTIC_H
#define ONSETCOORDINATORHEURISTIC_H

#include "pitchdetectionheuristic.h"
#include "pitchdistanceheuristic.h"

class AveragingHeuristic;

// Ties candidate notes to detected onsets: a candidate is accepted when an
// onset not yet used lies shortly before (or just after) its start, and is
// then dated at that onset; while no notes are expected every candidate is
// accepted and dated at such an onset when there is one. Onsets
// inside notes already found are pruned first. Without such an onset a
// candidate far enough in time and pitch may still pass (the fallback), and
// so may a first note that swells in.
class OnsetCoordinatorHeuristic : public PitchDetectionHeuristic
{
public:
    // tolerance: how far after the candidate's start an onset may lie (s);
    // maxDelay: how far before it (s); bypass: accept everything while no
    // notes are expected.
    OnsetCoordinatorHeuristic(PitchDetector* detector, double tolerance, double maxDelay, bool bypass);

    void prepare() override;
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

    int getLastAssociatedOnset() const { return m_lastAssociated; }

private:
    void pruneOnsetsInsideFoundNotes();
    bool fallback(const PitchDetector::NoteInfo& note);
    // Nothing taken yet and no onset in reach: a note that swells in has no
    // attack to find, and is taken where its pitch is heard, as without
    // expected notes; a sound that did not rise before it (a hum heard from
    // the capture's start) is turned down.
    bool softStart(const PitchDetector::NoteInfo& note);
    // The onset not yet used within reach of the note's start that is nearest
    // to it, one of the note's own sound when there is one; -1 when none.
    int closestOnset(const PitchDetector::NoteInfo& note) const;
    // Near silence lies between the onset and the note's start: the onset
    // belongs to an earlier sound (a release, a breath).
    bool silenceBetween(double onset, const PitchDetector::NoteInfo& note) const;
    // The note last tied to an onset, re-reported as it grows.
    bool isTiedNote(const PitchDetector::NoteInfo& note) const;
    // Associates the note with the onset and dates it there, when the onset is of its own sound.
    void tie(PitchDetector::NoteInfo& note, int onset);

    double m_tolerance;
    double m_maxDelay;
    bool m_bypass;
    int m_lastAssociated;
    double m_tiedStart; // the tied note's start before it was dated; -1: none
    PitchDetector::NoteInfo m_tiedNote;
    AveragingHeuristic* mp_averaging;
    PitchDistanceHeuristic m_pitchDistance;
};

#endif // ONSETCOORDINATORHEURISTIC_H
