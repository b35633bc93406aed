#ifndef AUDIOREGION_H
#define AUDIOREGION_H

#include <QObject>
#include <QPointer>
#include <QtGlobal>

class AudioBuffer;
class AudioSequencerInputListener;

// A span of a sequencer's time line. Besides its position in seconds a region
// knows the frame it starts at, so that the callback places it with integer
// arithmetic and two neighbours can never meet in a floating-point crack.
class AudioRegion
{
public:
    AudioRegion(double position, qint64 startFrame);
    virtual ~AudioRegion();

    virtual void reset() = 0;
    virtual double duration() const = 0;
    virtual qint64 totalSamples() const = 0;
    virtual qint64 remainingSamples() const = 0;

    double position() const { return m_position; }
    qint64 startFrame() const { return m_startFrame; }

    // The frame a time line position falls on. A tiny tolerance keeps positions
    // such as 0.3 s (13229.999... frames) on the frame they mean.
    static qint64 frameAt(double seconds, int sampleRate);

private:
    Q_DISABLE_COPY(AudioRegion)

    double m_position;
    qint64 m_startFrame;
};

bool AudioRegionLessThan(const AudioRegion* a, const AudioRegion* b);

class AudioOutputRegion : public AudioRegion
{
public:
    AudioOutputRegion(AudioBuffer* buffer, double position, qint64 startFrame, bool ownsBuffer);
    ~AudioOutputRegion() override;

    void reset() override;
    double duration() const override;
    qint64 totalSamples() const override;
    qint64 remainingSamples() const override;

    AudioBuffer* buffer() const { return mp_audioBuffer; }

    // Writes the next frame scaled by the output volume; mono output sounds the
    // left channel of a 2-channel buffer. Returns the next output position.
    short* writeNextFrame(short* out, bool mono);

private:
    AudioBuffer* mp_audioBuffer;
    bool m_ownsBuffer;
    qint64 m_currentIndex;
};

class AudioInputRegion : public AudioRegion
{
public:
    AudioInputRegion(AudioSequencerInputListener* listener, double length, int sampleRate,
                     double position, qint64 startFrame);

    void reset() override;
    double duration() const override;
    qint64 totalSamples() const override;
    qint64 remainingSamples() const override;

    void deliver(double time, short sample);

private:
    AudioSequencerInputListener* mp_listener;
    double m_length;
    qint64 m_total;
    qint64 m_delivered;
};

class AudioMarkerRegion : public AudioRegion
{
public:
    AudioMarkerRegion(QObject* receiver, int id, double position);

    void reset() override;
    double duration() const override;
    qint64 totalSamples() const override;
    qint64 remainingSamples() const override;

    int id() const { return m_id; }
    // Null once the receiver has been destroyed.
    QObject* receiver() const { return mp_receiver.data(); }

    // Posts the marker event to the receiver if it still exists. Main thread.
    void notify() const;

private:
    QPointer<QObject> mp_receiver;
    int m_id;
};

#endif // AUDIOREGION_H
