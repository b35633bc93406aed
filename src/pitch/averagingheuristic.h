#ifndef AVERAGINGHEURISTIC_H
#define AVERAGINGHEURISTIC_H

#include "pitchdetectionheuristic.h"

#include <QList>
#include <QVector>

// Majority vote over a sliding window of candidates (one whose pitch lies on
// the border between two semitones votes for the one the window holds more):
// the winning pitch class (the next expected one counting double) becomes a
// note that starts at the first run of three candidates of that note (class
// and octave) after the last note was last heard, or at the windows just
// before it over which the tracker held another pitch, and lasts to the last
// run of two.
// A note that keeps sounding (same class and octave, no onset since it began
// but within steady sound) is re-reported with its start and a longer
// duration; the detector's last submitted note grows with it.
class AveragingHeuristic : public PitchDetectionHeuristic
{
public:
    // window: candidates voted on; minimumCount: votes a class needs to win
    // (0 means trunc(window x 0.4)).
    AveragingHeuristic(PitchDetector* detector, int window, int minimumCount);
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

    // The notes accepted so far in this capture, a growing note once.
    const QList<PitchDetector::NoteInfo>& getFoundNotes() const { return m_foundNotes; }
    int getWindow() const { return m_window; }
    int getMinimumCount() const { return m_minimumCount; }

private:
    // The winning pitch class (NONE when no class has the minimum count).
    Pitch::Note getMostFrequentNoteInWindow() const;
    // Octave in 0 to 7 and mean frequency of the class's candidates; false
    // when none of them has an octave in that range.
    bool voteOctave(Pitch::Note note, int& octave, double& frequency) const;
    // The first run of three candidates of the note (from the given index
    // on), and the last run of two.
    int findFirst(Pitch::Note note, int octave, int from = 0) const;
    int findLast(Pitch::Note note, int octave) const;
    bool isNote(int index, Pitch::Note note, int octave) const;
    // As the candidate is taken in the vote (see takeBorders).
    bool isTaken(int index, Pitch::Note note, int octave) const;
    // A candidate whose pitch lies on the border between two semitones is
    // taken for the one of the two the window's other candidates hold more
    // often; every other candidate for its own note.
    void takeBorders();
    // The candidates measured from the time on (at least votes of them, a
    // pitch the tracker only holds left out) vote for the note.
    bool soundsAfter(double time, Pitch::Note note, int octave, int votes) const;
    // The level fell well below the last note's just before the attack.
    bool dippedBefore(double attack) const;
    // Only held pitches over near silence, or none, in the windows wholly
    // between the two times (and at least one such window).
    bool nothingHeardBetween(double from, double to) const;
    // No window from the time on fell to near silence.
    bool soundedSince(double time) const;
    // An onset lies a little before the time or just after it.
    bool attackNear(double time) const;
    // The earliest onset after the time; -1 when there is none.
    double onsetAfter(double time) const;
    // Where the note is heard again (a window of its own pitch) after near
    // silence that follows the time; -1 when it is not, when no silence lies
    // between, or when the note sounds on at its level from the time on.
    double heardAfterSilence(double time, Pitch::Note note, int octave) const;
    // The sound holds its level from a little before the onset to a little
    // after it: vibrato setting in or a vowel's partials moving within a held
    // note, not a new attack, which follows a dip or a release; or it swings
    // little beyond the steady range the note held before (a vowel's level
    // under vibrato). false when the windows around it are not all at hand.
    bool steadyAround(double onset) const;
    void dropOldest();

    int m_window;
    int m_minimumCount;
    int m_expectedNoteWeight;
    QList<PitchDetector::NoteInfo> m_candidates;
    QList<PitchDetector::Hold> m_holds; // per candidate
    QList<double> m_levels; // per candidate: its window's RMS, -1 when unknown
    QList<PitchDetector::NoteInfo> m_taken; // per candidate, for this vote
    QVector<int> m_neighbours; // per candidate, for this vote: the note across its border, -1: none
    double m_steadyThrough; // the last onset found within steady sound; -1: none
    // A new note heard too briefly to be taken yet: where its first run of
    // three lay when it was first heard (its windows may leave the window
    // before it has been heard long enough); -1: none waits.
    int m_waitingMidi;
    double m_waitingFrom;
    PitchDetector::NoteInfo m_lastResult;
    QList<PitchDetector::NoteInfo> m_foundNotes;
};

#endif // AVERAGINGHEURISTIC_H
