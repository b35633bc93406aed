#ifndef DETECTORTHREAD_H
#define DETECTORTHREAD_H

#include "chunkring.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class PitchDetector;

// The detector's worker: takes full chunks out of the ring in the order they
// were queued and has the detector analyse them, one at a time.
// The hand-over uses std primitives, which ThreadSanitizer can follow.
class DetectorThread : public QThread
{
public:
    explicit DetectorThread(PitchDetector* detector);
    // Asks the worker to quit (chunks still queued are dropped) and waits for it.
    ~DetectorThread() override;

    ChunkRing& getRing() { return m_ring; }

    // Audio thread, after ChunkRing::publish(): never blocks on our mutex.
    void wake();
    void requestQuit();
    // Waits at most timeoutMs while chunks are queued or being analysed;
    // true when the worker became idle.
    bool waitUntilIdle(int timeoutMs = 500);

protected:
    void run() override;

private:
    PitchDetector* mp_detector;
    ChunkRing m_ring;
    std::mutex m_mutex;
    std::condition_variable m_wakeCondition;
    std::condition_variable m_idleCondition;
    std::atomic<bool> m_sleeping;
    std::atomic<bool> m_quit;
    bool m_busy;
    bool m_finished;
};

#endif // DETECTORTHREAD_H
