#include "detectorthread.h"

#include "pitchdetector.h"

#include <chrono>

namespace {
// The audio thread wakes the worker without taking the mutex, so a wake-up can
// slip in between the worker's last look at the ring and its wait. The wait is
// therefore bounded: a lost wake-up delays a chunk by this much at most.
const std::chrono::milliseconds kWakeFallback(10);
}

DetectorThread::DetectorThread(PitchDetector* detector)
    : mp_detector(detector)
    , m_sleeping(false)
    , m_quit(false)
    , m_busy(false)
    , m_finished(false)
{
}

DetectorThread::~DetectorThread()
{
    requestQuit();
    wait();
    // QThread::wait() synchronises through primitives that ThreadSanitizer
    // cannot see; taking the mutex the worker released last shows it the order.
    std::lock_guard<std::mutex> lock(m_mutex);
}

void DetectorThread::wake()
{
    if (m_sleeping.load(std::memory_order_seq_cst))
        m_wakeCondition.notify_one();
}

void DetectorThread::requestQuit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit.store(true);
    m_wakeCondition.notify_all();
}

bool DetectorThread::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idleCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return m_finished || (!m_busy && m_ring.isEmpty()); });
}

void DetectorThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit.load()) {
        if (m_ring.isEmpty()) {
            m_busy = false;
            m_idleCondition.notify_all();
            m_sleeping.store(true, std::memory_order_seq_cst);
            m_wakeCondition.wait_for(lock, kWakeFallback, [this] { return m_quit.load() || !m_ring.isEmpty(); });
            m_sleeping.store(false);
            continue;
        }
        m_busy = true;
        lock.unlock();
        while (!m_quit.load() && mp_detector->processNextChunk()) {
        }
        lock.lock();
    }
    m_finished = true;
    m_idleCondition.notify_all();
}
