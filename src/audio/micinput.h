#ifndef MICINPUT_H
#define MICINPUT_H

#include "audio.h"

#include <QObject>

#include <atomic>

// Hands every sample of a mono 16-bit input-only stream at 44100 Hz to a
// sample listener, on the stream's callback thread. Logs under "audio-in".
class MicInput : public QObject, private AudioStreamOwner
{
    Q_OBJECT

public:
    class SampleListener
    {
    public:
        virtual ~SampleListener() = default;
        // Called on the callback thread: no allocation, no blocking.
        virtual void newSample(short sample) = 0;
    };

    explicit MicInput(QObject* parent = nullptr);
    ~MicInput() override;

    // Set before start(); the listener must outlive the stream.
    void setSampleListener(SampleListener* listener) { mp_listener.store(listener); }
    SampleListener* sampleListener() const { return mp_listener.load(); }

    // 0 started (or already started), 1 audio or device failure, 2 no listener.
    int start();
    // 0 stopped, 1 the stream would not stop or close, 2 not started.
    int stop();
    bool isStarted() const { return m_started.load(); }

private:
    static int streamCallback(const void* input, void* output, unsigned long frameCount,
                              const struct PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                              void* userData);
    void audioStreamClosed(void* stream) override;

    std::atomic<bool> m_started{false};
    std::atomic<SampleListener*> mp_listener{nullptr};
    std::atomic<void*> mp_stream{nullptr};
};

#endif // MICINPUT_H
