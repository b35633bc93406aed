#ifndef NOTEDETECTIONRUN_H
#define NOTEDETECTIONRUN_H

#include "pitchdetector.h"

#include <QList>
#include <QString>
#include <QVector>

// Runs the application's detector over recorded samples through its live
// intake, as fast as the worker allows and without losing a chunk, as a first
// capture would (noise floor 0, peak amplitude 1).
class NoteDetectionRun
{
public:
    struct Event
    {
        double offset; // seconds
        int midi; // -1: an onset with no note
    };

    // Every note the listener received (a growing note re-reported with the
    // same start and pitch once) and every onset left without a note, in time order.
    static QVector<Event> run(const QVector<short>& samples, const QList<PitchDetector::NoteInfo>& expected,
                              double* cpuSeconds = nullptr);
    // "onset_seconds,midi_note" and one line per event.
    static QString toCsv(const QVector<Event>& events);

private:
    NoteDetectionRun() = delete;
};

#endif // NOTEDETECTIONRUN_H
