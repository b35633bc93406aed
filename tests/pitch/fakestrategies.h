#ifndef FAKESTRATEGIES_H
#define FAKESTRATEGIES_H

// Small stand-ins for the detection strategies, heuristics and listeners, so
// that the detector's frame can be checked without real signal analysis.
// Strategies and heuristics run under the detector's lock; listeners guard
// what they record because tests read it from their own thread.

#include "onsetdetectionstrategy.h"
#include "pitchdetectionheuristic.h"
#include "pitchdetectionstrategy.h"
#include "pitchdetector.h"
#include "pitchlistener.h"

#include <QStringList>
#include <QVector>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

// Short sample value v fed through addSample(short) comes back as v Hz.
inline double decodeFrequency(double sample)
{
    return std::round(sample * 32768.0);
}

// Reports, for every window of a chunk, the frequency encoded in the window's
// first sample, plus the number of chunks seen since the last reset (so that a
// missed reset changes the output).
class ScriptedPitchStrategy : public PitchDetectionStrategy
{
public:
    explicit ScriptedPitchStrategy(QStringList* calls = nullptr)
        : mp_calls(calls)
    {
    }

    void reset() override
    {
        if (mp_calls)
            mp_calls->append(QStringLiteral("reset pitch"));
        m_chunksSinceReset = 0;
        ++resets;
    }

    void process(QVector<double>& chunk, PitchDetector* detector) override
    {
        chunks.append(chunk);
        if (beforeSubmitting)
            beforeSubmitting(chunks.size());
        const unsigned subdivisions = detector->getSubdivisions();
        const int window = chunk.size() / static_cast<int>(subdivisions);
        for (unsigned i = 0; i < subdivisions; ++i) {
            const double encoded = decodeFrequency(chunk.at(static_cast<int>(i) * window));
            detector->submitPitch(encoded > 0 ? encoded + countSinceReset * m_chunksSinceReset : encoded);
        }
        ++m_chunksSinceReset;
    }

    QVector<QVector<double>> chunks;
    // Added per chunk since the last reset; 0 keeps the encoded frequencies.
    double countSinceReset = 0.0;
    // Called before the chunk's results are submitted (worker thread).
    std::function<void(int chunkCount)> beforeSubmitting;
    int resets = 0;

private:
    QStringList* mp_calls;
    int m_chunksSinceReset = 0;
};

// Reports an onset at each of the given positions within every chunk.
class ScriptedOnsetStrategy : public OnsetDetectionStrategy
{
public:
    explicit ScriptedOnsetStrategy(QStringList* calls = nullptr)
        : mp_calls(calls)
    {
    }

    void reset() override
    {
        if (mp_calls)
            mp_calls->append(QStringLiteral("reset onset"));
        m_position = 0;
    }

    void process(QVector<double>& chunk, PitchDetector* detector) override
    {
        for (unsigned long offset : positionsInChunk)
            detector->submitOnset(m_position + offset);
        m_position += static_cast<unsigned long>(chunk.size());
    }

    void skip(quint64 samples) override { m_position += static_cast<unsigned long>(samples); }

    QVector<unsigned long> positionsInChunk;

private:
    QStringList* mp_calls;
    unsigned long m_position = 0;
};

// Gives a detector an onset strategy that reports nothing, for as long as it lives.
class FakeStrategyHolder
{
public:
    explicit FakeStrategyHolder(PitchDetector& detector)
        : m_detector(detector)
    {
        m_detector.setOnsetDetectionStrategy(&m_onsets);
    }
    ~FakeStrategyHolder() { m_detector.setOnsetDetectionStrategy(nullptr); }
    FakeStrategyHolder(const FakeStrategyHolder&) = delete;
    FakeStrategyHolder& operator=(const FakeStrategyHolder&) = delete;

private:
    PitchDetector& m_detector;
    ScriptedOnsetStrategy m_onsets;
};

// Accepts or rejects by a predicate and may rewrite the candidate; logs its
// calls into a shared list to show the order of the chain.
class FakeHeuristic : public PitchDetectionHeuristic
{
public:
    FakeHeuristic(const QString& name, PitchDetector* detector, QStringList* calls)
        : PitchDetectionHeuristic(name, detector)
        , mp_calls(calls)
    {
    }

    void prepare() override { mp_calls->append(QStringLiteral("prepare ") + m_name); }
    void reset() override { mp_calls->append(QStringLiteral("reset ") + m_name); }

    bool process(PitchDetector::NoteInfo& note) override
    {
        seen.append(note);
        if (rewrite)
            rewrite(note);
        return accept ? accept(note) : true;
    }

    QVector<PitchDetector::NoteInfo> seen;
    std::function<bool(const PitchDetector::NoteInfo&)> accept;
    std::function<void(PitchDetector::NoteInfo&)> rewrite;

private:
    QStringList* mp_calls;
};

class RecordingListener : public PitchListener
{
public:
    void newOnset(const PitchDetector::OnsetInfo& onset) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onsets.append(onset);
    }

    void newNote(const PitchDetector::NoteInfo& note) override
    {
        if (onNote)
            onNote(note);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.append(note);
    }

    QVector<PitchDetector::NoteInfo> notes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }

    QVector<PitchDetector::OnsetInfo> onsets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onsets;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.clear();
        m_onsets.clear();
    }

    // Worker thread, before the note is recorded.
    std::function<void(const PitchDetector::NoteInfo&)> onNote;

private:
    mutable std::mutex m_mutex;
    QVector<PitchDetector::NoteInfo> m_notes;
    QVector<PitchDetector::OnsetInfo> m_onsets;
};

// Holds the worker inside a strategy until the test opens it.
class Gate
{
public:
    void waitUntilOpen()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }

    bool waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

// Waits for the worker to analyse everything queued; the detector's own wait
// gives up after 500 ms, which a loaded machine may need more than once.
inline bool waitForWorker(PitchDetector& detector)
{
    for (int i = 0; i < 40; ++i) {
        if (detector.wait())
            return true;
    }
    return false;
}

inline void feed(PitchDetector& detector, short value, int count)
{
    for (int i = 0; i < count; ++i)
        detector.addSample(value);
}

#endif // FAKESTRATEGIES_H
