#ifndef PITCHDETECTOR_H
#define PITCHDETECTOR_H

#include "pitch.h"

#include <QList>
#include <QVector>

#include <atomic>
#include <mutex>

class DetectorThread;
class OnsetDetectionStrategy;
struct PitchChunk;
class PitchDetectionHeuristic;
class PitchDetectionStrategy;
class PitchListener;

// Turns microphone samples into timed notes. The audio thread feeds samples
// (addSample), full chunks go to the worker thread, which runs the onset and
// pitch strategies; their pitch results pass the heuristic chain and reach the
// listener. The main thread starts captures and sets the expected notes.
//
// Threads: addSample from one audio thread at a time; everything else from any
// thread. The worker analyses a chunk under the detector's lock, and start(),
// reset() and the setters take the same lock, so they never interleave with a
// chunk's analysis. The accessors that return references are meant for the
// strategies and heuristics on the worker, or for callers that waited for the
// worker to be idle.
class PitchDetector
{
public:
    struct NoteInfo
    {
        double frequency = -1.0; // Hz; -1 when none
        Pitch::Note note = Pitch::NONE;
        int octave = -1;
        double offset = -1.0; // seconds since the capture began
        double duration = 0.0; // seconds
    };

    struct OnsetInfo
    {
        double offset = -1.0; // seconds since the capture began
        // Where a tone begun there began, by the strategy's measure (a tone
        // shows its attack sooner than a clap); -1: at offset.
        double toneOffset = -1.0;
        NoteInfo note; // empty when reported; a heuristic may associate one
    };

    PitchDetector();
    virtual ~PitchDetector();

    // Samples whose magnitude is below the noise floor count as silence; the
    // peak amplitude maps to full scale. Written by the settings, read per sample.
    std::atomic<double> m_noiseFloor;
    std::atomic<double> m_peakAmplitude;

    void reset();
    void start();

    // Audio thread: no allocation, no lock, no logging.
    void addSample(short sample);
    void addSample(double sample);

    // Whether a window's frequency is a pitch the strategy kept from earlier
    // windows to bridge a window with no pitch of its own: over sound (where
    // one note gives way to the next), over a quiet window (a note dying
    // away or building up) or over near silence (a note that stopped); or
    // the window heard an octave of that pitch and it was folded back (a
    // stray octave error, or the first windows of an octave leap).
    enum class Hold { None, OverSound, OverQuiet, OverSilence, Folded };

    // Called by the strategies while they analyse a chunk. level: the
    // window's RMS (full scale 1; -1 when the strategy does not tell).
    void submitOnset(unsigned long position, qint64 tonePosition = -1);
    void submitPitch(double frequency, Hold hold = Hold::None, double level = -1.0);
    // How the candidate now passing the chain was found, and how loud its window was.
    Hold candidateHold() const { return m_candidateHold; }
    double candidateLevel() const { return m_candidateLevel; }

    // Analyses one chunk on the caller's thread, as the worker does.
    void process(QVector<double>& chunk);

    // Wait at most 500 ms while the worker has chunks to analyse; true when idle.
    bool stop();
    bool wait();

    // Configuration, before samples are fed. Zero is refused for both (false);
    // so are chunks of more than 2^20 samples.
    bool setChunkSize(unsigned samples);
    bool setSubdivisions(unsigned subdivisions);
    unsigned getChunkSize() const;
    unsigned getSubdivisions() const;

    void setPitchDetectionStrategy(PitchDetectionStrategy* strategy);
    void setOnsetDetectionStrategy(OnsetDetectionStrategy* strategy);
    PitchDetectionStrategy* getPitchDetectionStrategy() const;
    OnsetDetectionStrategy* getOnsetDetectionStrategy() const;
    // The detector keeps, and deletes only when told to own them, its
    // strategies and heuristics.
    void addHeuristic(PitchDetectionHeuristic* heuristic);
    void setOwnsParts(bool owns);
    const QVector<PitchDetectionHeuristic*>& getHeuristics() const { return m_heuristics; }

    void setListener(PitchListener* listener);
    PitchListener* getListener() const;

    // The notes the current question expects, set before start().
    void setExpectedNoteList(const QList<NoteInfo>& notes);
    const QList<NoteInfo>& getExpectedNoteList() const { return m_expectedNoteList; }
    int getAttainedCount() const { return m_attainedCount; }
    // The expected note a pitched candidate is heard against: the next one,
    // unless the candidate lies in the time of a later one that it plainly
    // is and the next one plainly is not (the notes between were lost before
    // the chain). Its pitch class then differs from the next note's by more
    // than a semitone, or it sounds the later note's very pitch where the next
    // note has the same class in another octave. The list's size when every
    // expected note is attained.
    int getReferenceIndex(const NoteInfo& candidate) const;

    // How loud the recent pitch windows were (RMS, the windows of the pitch
    // results, about the last ten seconds): the loudest of those starting
    // within [from, to], and the quietest of those lying wholly within it;
    // -1 when no such window is recorded.
    double loudestLevel(double from, double to) const;
    double quietestLevel(double from, double to) const;

    unsigned getChunkIndex() const { return m_chunkIndex; }
    unsigned getResultIndex() const { return m_resultIndex; }
    QVector<NoteInfo>& getSubmittedNotes() { return m_submittedNotes; }
    QVector<OnsetInfo>& getOnsets() { return m_onsets; }

private:
    friend class DetectorThread;

    PitchDetector(const PitchDetector&) = delete;
    PitchDetector& operator=(const PitchDetector&) = delete;

    // The worker, the only consumer of the ring: analyses the oldest queued
    // chunk; false when none was queued.
    bool processNextChunk();
    void beginIntake(quint64 generation);
    void beginChunk();
    void completeChunk();
    void analyseQueuedChunk(PitchChunk& chunk);
    void analyse(QVector<double>& chunk);
    bool analysisIsStale() const;
    void advanceResultIndex();
    void recordLevels(const QVector<double>& chunk);

    PitchListener* mp_listener;
    OnsetDetectionStrategy* mp_onsetDetectionStrategy;
    PitchDetectionStrategy* mp_pitchDetectionStrategy;
    QVector<PitchDetectionHeuristic*> m_heuristics;
    QList<NoteInfo> m_expectedNoteList;
    int m_attainedCount;
    unsigned m_chunkSize;
    unsigned m_subdivisions;
    unsigned m_chunkIndex;
    unsigned m_resultIndex;
    QVector<NoteInfo> m_submittedNotes;
    QVector<OnsetInfo> m_onsets;
    Hold m_candidateHold;
    struct WindowLevel
    {
        double offset = 0.0;
        double rms = 0.0;
    };
    QVector<WindowLevel> m_levels; // a ring, allocated once
    int m_levelCount;
    int m_nextLevel;
    double m_candidateLevel;
    DetectorThread* mp_thread;
    bool m_ownsParts;

    // Guards everything the worker's analysis touches; recursive so that a
    // listener or heuristic may call back into the detector.
    mutable std::recursive_mutex m_mutex;
    // Raised by reset(): chunks (and the partial chunk) of an earlier capture
    // are dropped instead of being dated in the new one.
    std::atomic<quint64> m_generation;
    quint64 m_analysisGeneration;
    bool m_analysing;
    QVector<double> m_workChunk;

    // Owned by the audio thread.
    PitchChunk* mp_intakeChunk;
    double* mp_intakeData;
    unsigned m_intakeFill;
    unsigned m_intakeChunkSize;
    quint64 m_intakeGeneration;
    quint64 m_intakeSequence;
};

#endif // PITCHDETECTOR_H
