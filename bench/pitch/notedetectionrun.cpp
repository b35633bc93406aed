/*
 * Feeds samples one at a time into a newly created detector, pausing for its worker every few
 * chunks. It then merges the notes its listener collected with the onsets left without a note into
 * one time-ordered event list, which toCsv writes in the form ExpectedNotes reads.
 */
#include "notedetectionrun.h"

#include "detectorfactory.h"
#include "pitchlistener.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

namespace {
// Chunks handed over before waiting for the worker: far fewer than the live
// ring holds, so the intake never has to drop one.
const int kChunksInFlight = 8;

class NoteRecorder : public PitchListener
{
public:
    void newNote(const PitchDetector::NoteInfo& note) override
    {
        // The lock keeps each append from interleaving with the copy made in notes().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.append(note);
    }

    QVector<PitchDetector::NoteInfo> notes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }

private:
    mutable std::mutex m_mutex;
    QVector<PitchDetector::NoteInfo> m_notes;
};

void waitForWorker(PitchDetector& detector)
{
    while (!detector.wait()) {
    }
}

bool noteAssociated(const PitchDetector::OnsetInfo& onset)
{
    // An onset counts as having a note when that note has a pitch or a start of 0 or more.
    return onset.note.note != Pitch::NONE || onset.note.offset >= 0.0;
}
} // namespace

QVector<NoteDetectionRun::Event> NoteDetectionRun::run(const QVector<short>& samples,
                                                       const QList<PitchDetector::NoteInfo>& expected,
                                                       double* cpuSeconds)
{
    // std::clock measures the process's CPU time, and the measurement includes the detector's
    // teardown at the end.
    const std::clock_t begin = std::clock();
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    NoteRecorder recorder;
    detector->m_noiseFloor = 0.0;
    detector->m_peakAmplitude = 1.0;
    detector->setListener(&recorder);
    detector->setExpectedNoteList(expected);
    detector->start();

    // Pauses after each eight chunks' worth of samples and once more after the last sample.
    const int batch = static_cast<int>(detector->getChunkSize()) * kChunksInFlight;
    for (int i = 0; i < samples.size(); ++i) {
        detector->addSample(samples.at(i));
        if ((i + 1) % batch == 0)
            waitForWorker(*detector);
    }
    waitForWorker(*detector);

    QVector<Event> events;
    for (const PitchDetector::NoteInfo& note : recorder.notes()) {
        const Event event{note.offset, Pitch::midiNote(note.note, note.octave)};
        // Only a report identical to the one just before it is dropped. The same note reported
        // again after a different one is kept.
        if (events.isEmpty() || events.last().offset != event.offset || events.last().midi != event.midi)
            events.append(event);
    }
    for (const PitchDetector::OnsetInfo& onset : detector->getOnsets()) {
        if (!noteAssociated(onset))
            events.append({onset.offset, -1});
    }
    // The sort is stable, so at equal offsets the notes stay ahead of the note-less onsets, which
    // were appended after them.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.offset < b.offset; });
    detector.reset();
    if (cpuSeconds)
        *cpuSeconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    return events;
}

QString NoteDetectionRun::toCsv(const QVector<Event>& events)
{
    QString csv = QStringLiteral("onset_seconds,midi_note\n");
    for (const Event& event : events)
        csv += QString::asprintf("%.6f,%d\n", event.offset, event.midi);
    return csv;
}
