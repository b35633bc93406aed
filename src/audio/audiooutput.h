#ifndef AUDIOOUTPUT_H
#define AUDIOOUTPUT_H

#include "audio.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstddef>

// Plays a growing block of interleaved stereo 16-bit samples at 44100 Hz
// through an output-only stream; start() blocks its caller until the sound
// has played, emitting tick() at the prepared interval. Logs under "audio-out".
//
// The block is kept in fixed segments that never move, so data can be added
// while the callback reads; the callback allocates, locks and logs nothing.
class AudioOutput : public QObject, private AudioStreamOwner
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kFrameBytes = 4;

    explicit AudioOutput(QObject* parent = nullptr);
    ~AudioOutput() override;

    // Grows the block by durationMs of sound (whole frames), or by length
    // bytes rounded up to whole frames when durationMs is 0; the first
    // min(length, chunk) bytes are copied, the rest is silence.
    // 0, or 2 when memory runs out.
    int addData(const unsigned char* bytes, unsigned long length, int durationMs);
    // Opens and starts the stream, which plays silence until start().
    // A stream prepared before is closed first. 0, or 3 on failure.
    int prepare(int tickIntervalMs);
    // Plays the block from its start; returns once it has played or stop() was called.
    void start(int delayMs);
    // 0 stopped, 1 nothing was playing, 3 the stream would not stop or close.
    int stop();
    void reset();
    int getLatency() const { return m_latencyMs; }

    // The callback's body for one buffer of stereo frames, without the stop
    // request (a seam for tests and benchmarks). 0 to go on, 1 when the block
    // has ended.
    int render(short* output, unsigned long frameCount);

signals:
    void tick();
    void playFinished();

private:
    static constexpr std::size_t kSegmentBytes = std::size_t(1) << 20;
    static constexpr std::size_t kMaxSegments = 4096;

    static int streamCallback(const void* input, void* output, unsigned long frameCount,
                              const struct PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                              void* userData);
    static void streamFinishedCallback(void* userData);
    void audioStreamClosed(void* stream) override;

    bool reserve(std::size_t bytes);
    void freeSegments();
    int closeStream();

    int m_tickIntervalMs = 0;
    std::array<unsigned char*, kMaxSegments> m_segments{};
    std::size_t m_capacity = 0;
    std::atomic<std::size_t> m_size{0};
    std::atomic<std::size_t> m_offset{0};
    std::atomic<void*> mp_stream{nullptr};
    std::atomic<bool> m_stopRequested{true};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_streamFinished{false};
    int m_latencyMs = 0;

    // Left by the callback's last buffer for start() to log.
    std::atomic<bool> m_lastBufferPending{false};
    std::atomic<long> m_lastOffset{0};
    std::atomic<long> m_lastLeft{0};
    std::atomic<long> m_lastPerBuffer{0};
};

#endif // AUDIOOUTPUT_H
