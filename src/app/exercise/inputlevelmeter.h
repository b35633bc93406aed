#ifndef INPUTLEVELMETER_H
#define INPUTLEVELMETER_H

#include "calibrationinputlistener.h"

#include <array>
#include <atomic>

// The input level: the mean absolute amplitude (0 to about 1) of every 250
// captured samples, about 176 levels a second.
class InputLevelMeter : public CalibrationInputListener
{
    Q_OBJECT

public:
    static constexpr int kSamplesPerLevel = 250;

    explicit InputLevelMeter(QObject* parent = nullptr);
    ~InputLevelMeter() override;

    // Audio thread: no allocation, no lock, no logging.
    void newSample(double time, short sample) override;

    // Levels the main thread has not taken yet were dropped when this many
    // were waiting.
    static constexpr int kRingSize = 1024;

public slots:
    // Emits the levels the audio thread left, in order.
    void poll() override;

signals:
    void newInputLevel(double level);

private:
    double m_sum = 0.0;
    int m_count = 0;

    // Single producer (audio thread), single consumer (main thread).
    std::array<double, kRingSize> m_ring{};
    std::atomic<unsigned> m_written{0};
    std::atomic<unsigned> m_read{0};
};

#endif // INPUTLEVELMETER_H
