#ifndef TEMPORALMASKINGHEURISTIC_H
#define TEMPORALMASKINGHEURISTIC_H

#include "pitchdetectionheuristic.h"

#include <QVector>

// Lets through, per expected note, only the candidate of its pitch class that
// comes closest to its expected start within the tolerance; a candidate is
// held until it is known to be the best, then released in place of a later one.
class TemporalMaskingHeuristic : public PitchDetectionHeuristic
{
public:
    TemporalMaskingHeuristic(PitchDetector* detector, double tolerance);
    // Needs the expected notes (fatal assertion without).
    void prepare() override;
    bool process(PitchDetector::NoteInfo& note) override;
    void reset() override;

    struct Entry
    {
        PitchDetector::NoteInfo expected;
        PitchDetector::NoteInfo match; // empty until a candidate is kept
        bool used = false;
    };
    const QVector<Entry>& entries() const { return m_entries; }

private:
    // The entry whose kept match became final, or nullptr.
    Entry* findBestMatch(const PitchDetector::NoteInfo& note);

    double m_tolerance;
    QVector<Entry> m_entries;
};

#endif // TEMPORALMASKINGHEURISTIC_H
