#ifndef AUDIOBUFFER_H
#define AUDIOBUFFER_H

#include <QtGlobal>
#include <vector>

// Interleaved signed 16-bit PCM. Every buffer of the system is 2 channels at
// 44100 Hz; the fields exist so that a mismatch can be detected.
class AudioBuffer
{
public:
    enum SampleFormat {
        SampleFormatInt16 = 0
    };

    explicit AudioBuffer(int channelCount = 2, int sampleFormat = SampleFormatInt16,
                         int sampleRate = 44100);
    virtual ~AudioBuffer();

    int getChannelCount() const { return m_channelCount; }
    int getSampleFormat() const { return m_sampleFormat; }
    int getSampleRate() const { return m_sampleRate; }

    // Samples, not frames.
    qint64 getSampleCount() const { return static_cast<qint64>(m_samples.size()); }
    // Seconds: sample count / channel count / sample rate.
    double getDuration() const;

    std::vector<short>& getSamples() { return m_samples; }
    const std::vector<short>& getSamples() const { return m_samples; }

    // Appends count samples scaled by gain (truncated toward zero, clamped to
    // 16 bits). A duration above 1 ms fixes the appended length instead: the
    // data is cut, or padded with silence, to channels x rate x duration samples.
    int addSamples(const short* samples, int count, double duration, double gain);

    // Drops the first `start` seconds, then keeps at most `length` seconds
    // (length 0 keeps the rest).
    void shrink(double start, double length);

private:
    int m_channelCount;
    int m_sampleFormat;
    int m_sampleRate;
    std::vector<short> m_samples;
};

#endif // AUDIOBUFFER_H
