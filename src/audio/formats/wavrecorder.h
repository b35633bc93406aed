#ifndef WAVRECORDER_H
#define WAVRECORDER_H

#include "wavwriter.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

// Records mono 16-bit samples at 44100 Hz that a real-time thread hands over
// one at a time: push() only stores into a ring reserved beforehand, and a
// thread of the recorder's own writes the WAV file. The file holds every
// pushed sample in order, as if written directly; samples that find the ring
// full (the disk stalled for longer than the ring lasts) are dropped and
// counted in the log. Logs under "audio-wav".
class WavRecorder
{
public:
    // Room for this many seconds between two visits of the writer.
    explicit WavRecorder(double ringSeconds = 4.0);
    ~WavRecorder();

    // Finishes a recording still open, then starts one at path (see
    // WavWriter::open for privateFile). Not on the real-time thread.
    WavWriter::Status open(const QString& path, bool privateFile = false);
    // Writes what is still in the ring, fills in the header and closes the
    // file. Samples pushed afterwards are not recorded. Not on the real-time
    // thread; any other thread may call it.
    void close();
    bool isOpen() const;

    // Real-time thread: no lock, no allocation, no I/O. Ignored while no
    // recording is open.
    void push(short sample);

private:
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    void run();
    void drainLocked();
    void closeLocked();

    const std::size_t m_capacity;
    std::unique_ptr<short[]> m_ring;
    // Counts of samples ever written and read; only push() advances the
    // first, only the holder of m_fileMutex the second.
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
    std::atomic<bool> m_accepting{false};
    // Set while push() may still store a sample: close() waits it out.
    std::atomic<bool> m_pushing{false};
    std::atomic<std::size_t> m_dropped{0};

    mutable std::mutex m_fileMutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    WavWriter m_file;
    bool m_open = false;
    std::thread m_writer;
};

#endif // WAVRECORDER_H
