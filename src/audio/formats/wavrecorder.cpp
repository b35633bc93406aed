#include "wavrecorder.h"

#include "debugging.h"

#include <algorithm>
#include <chrono>

namespace {

const char* const kModule = "audio-wav";
const int kSampleRate = 44100;
// How often the writer empties the ring.
const std::chrono::milliseconds kWriterPeriod(20);

} // namespace

WavRecorder::WavRecorder(double ringSeconds)
    : m_capacity(std::max<std::size_t>(std::size_t(ringSeconds * kSampleRate), kSampleRate / 10))
    , m_ring(new short[m_capacity])
{
}

WavRecorder::~WavRecorder()
{
    close();
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

WavWriter::Status WavRecorder::open(const QString& path, bool privateFile)
{
    close();
    std::lock_guard<std::mutex> lock(m_fileMutex);
    const WavDesc mono16 = {};
    const WavWriter::Status status = m_file.open(path, mono16, privateFile);
    if (status != WavWriter::StatusSuccess)
        return status;
    m_open = true;
    // Nothing pushes now (see close), so what a late push left behind goes.
    m_read.store(m_written.load(std::memory_order_acquire), std::memory_order_release);
    m_dropped.store(0, std::memory_order_relaxed);
    if (!m_writer.joinable())
        m_writer = std::thread(&WavRecorder::run, this);
    m_accepting.store(true);
    return status;
}

void WavRecorder::close()
{
    // Both flags are sequentially consistent: either push() sees the
    // recording closed, or this sees its store in progress and waits for it,
    // so the drain below takes every sample pushed before.
    m_accepting.store(false);
    while (m_pushing.load())
        std::this_thread::yield();
    std::lock_guard<std::mutex> lock(m_fileMutex);
    closeLocked();
}

bool WavRecorder::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_open;
}

void WavRecorder::push(short sample)
{
    m_pushing.store(true);
    if (m_accepting.load()) {
        const std::size_t written = m_written.load(std::memory_order_relaxed);
        if (written - m_read.load(std::memory_order_acquire) < m_capacity) {
            m_ring[written % m_capacity] = sample;
            m_written.store(written + 1, std::memory_order_release);
        } else {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    m_pushing.store(false);
}

void WavRecorder::run()
{
    std::unique_lock<std::mutex> lock(m_fileMutex);
    while (!m_quit) {
        m_wake.wait_for(lock, kWriterPeriod, [this]() { return m_quit; });
        if (m_open)
            drainLocked();
    }
}

void WavRecorder::drainLocked()
{
    const std::size_t written = m_written.load(std::memory_order_acquire);
    std::size_t read = m_read.load(std::memory_order_relaxed);
    while (read < written) {
        const std::size_t at = read % m_capacity;
        const std::size_t count = std::min(written - read, m_capacity - at);
        m_file.addData16(m_ring.get() + at, int(count));
        read += count;
        // Handed back to push() as soon as it is in the file.
        m_read.store(read, std::memory_order_release);
    }
}

void WavRecorder::closeLocked()
{
    if (!m_open)
        return;
    drainLocked();
    m_file.close();
    m_open = false;
    const std::size_t dropped = m_dropped.exchange(0, std::memory_order_relaxed);
    if (dropped > 0)
        DLOG(WarnLevel, kModule, "the recording lost %lu samples: the disk did not keep up",
             static_cast<unsigned long>(dropped));
}
