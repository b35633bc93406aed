/*
 * Implements the three region kinds a sequencer places on its time line: output regions that hand
 * out volume-scaled samples of a buffer one frame at a time, input regions that count the samples
 * delivered to a listener, and zero-length markers that post an event to a receiver. Each region's
 * start frame comes from frameAt, and reset rewinds its read or delivery count so the region can
 * be played again.
 */
#include "audioregion.h"

#include "audio.h"
#include "audiobuffer.h"
#include "audiosequencerinputlistener.h"
#include "audiosequencermarkerevent.h"
#include "debugging.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace {

const char* const kModule = "audio-seq";

short scaled(short sample, double volume)
{
    // Truncates toward zero, then clamps: 30000 at volume 1.5 gives 45000, written as 32767; -0.9
    // becomes 0.
    const double v = std::trunc(sample * volume);
    if (v >= std::numeric_limits<short>::max())
        return std::numeric_limits<short>::max();
    if (v <= std::numeric_limits<short>::min())
        return std::numeric_limits<short>::min();
    return static_cast<short>(v);
}

} // namespace

AudioRegion::AudioRegion(double position, qint64 startFrame)
    : m_position(position)
    , m_startFrame(startFrame)
{
}

AudioRegion::~AudioRegion() = default;

qint64 AudioRegion::frameAt(double seconds, int sampleRate)
{
    // Example: 0.3 s at 44100 Hz is 13229.999..., which the 1e-6 lifts to 13230 before the floor.
    const double frames = std::floor(seconds * sampleRate + 1e-6);
    const double limit = static_cast<double>(std::numeric_limits<qint64>::max() / 4);
    // NaN and out-of-range values are handled before the cast, as converting them to an integer
    // would be undefined.
    if (std::isnan(frames))
        return 0;
    if (frames > limit)
        return static_cast<qint64>(limit);
    if (frames < -limit)
        return static_cast<qint64>(-limit);
    return static_cast<qint64>(frames);
}

bool AudioRegionLessThan(const AudioRegion* a, const AudioRegion* b)
{
    return a->position() < b->position();
}

AudioOutputRegion::AudioOutputRegion(AudioBuffer* buffer, double position, qint64 startFrame,
                                     bool ownsBuffer)
    : AudioRegion(position, startFrame)
    , mp_audioBuffer(buffer)
    , m_ownsBuffer(ownsBuffer)
    , m_currentIndex(0)
{
}

AudioOutputRegion::~AudioOutputRegion()
{
    // Only a buffer handed over with ownership is deleted.
    if (m_ownsBuffer)
        delete mp_audioBuffer;
}

void AudioOutputRegion::reset()
{
    m_currentIndex = 0;
}

double AudioOutputRegion::duration() const
{
    return mp_audioBuffer ? mp_audioBuffer->getDuration() : 0.0;
}

qint64 AudioOutputRegion::totalSamples() const
{
    return mp_audioBuffer ? mp_audioBuffer->getSampleCount() : 0;
}

qint64 AudioOutputRegion::remainingSamples() const
{
    return totalSamples() - m_currentIndex;
}

// m_currentIndex counts samples, not frames. Past the end it asserts and writes one frame of
// silence. For mono output of a 2-channel buffer the right sample is skipped.
short* AudioOutputRegion::writeNextFrame(short* out, bool mono)
{
    const qint64 count = totalSamples();
    if (m_currentIndex >= count) {
        Debugging::doAssert("m_currentIndex < mp_audioBuffer->getSampleCount()", __FILE__, __LINE__,
                            "overruning sample buffer");
        out[0] = 0;
        if (!mono)
            out[1] = 0;
        return mono ? out + 1 : out + 2;
    }

    const std::vector<short>& samples = mp_audioBuffer->getSamples();
    const double volume = Audio::outputVolume();
    const bool stereoBuffer = mp_audioBuffer->getChannelCount() == 2;

    out[0] = scaled(samples[static_cast<size_t>(m_currentIndex)], volume);
    ++m_currentIndex;
    if (mono) {
        if (stereoBuffer && m_currentIndex < count)
            ++m_currentIndex;
        return out + 1;
    }
    if (!stereoBuffer)
        return out + 1;
    // With an odd sample count the last frame lacks a right sample: count 5 and index 5 after the
    // left gives right = 4, the left sample again, and the index stays at 5.
    const qint64 right = m_currentIndex < count ? m_currentIndex : count - 1;
    out[1] = scaled(samples[static_cast<size_t>(right)], volume);
    if (m_currentIndex < count)
        ++m_currentIndex;
    return out + 2;
}

AudioInputRegion::AudioInputRegion(AudioSequencerInputListener* listener, double length,
                                   int sampleRate, double position, qint64 startFrame)
    : AudioRegion(position, startFrame)
    , mp_listener(listener)
    , m_length(length)
    , m_total(std::max<qint64>(0, AudioRegion::frameAt(length, sampleRate)))
    , m_delivered(0)
{
}

void AudioInputRegion::reset()
{
    m_delivered = 0;
}

double AudioInputRegion::duration() const
{
    return m_length;
}

qint64 AudioInputRegion::totalSamples() const
{
    return m_total;
}

qint64 AudioInputRegion::remainingSamples() const
{
    return m_total - m_delivered;
}

void AudioInputRegion::deliver(double time, short sample)
{
    // Counted even without a listener, so remainingSamples still reaches 0.
    ++m_delivered;
    if (mp_listener != nullptr)
        mp_listener->newSample(time, sample);
}

AudioMarkerRegion::AudioMarkerRegion(QObject* receiver, int id, double position)
    : AudioRegion(position, 0)
    , mp_receiver(receiver)
    , m_id(id)
{
}

void AudioMarkerRegion::reset()
{
}

double AudioMarkerRegion::duration() const
{
    return 0.0;
}

qint64 AudioMarkerRegion::totalSamples() const
{
    return 0;
}

qint64 AudioMarkerRegion::remainingSamples() const
{
    return 0;
}

void AudioMarkerRegion::notify() const
{
    // QPointer yields null once the receiver is destroyed, so a marker never reaches a deleted
    // object.
    QObject* receiver = mp_receiver.data();
    DLOG(TraceLevel, kModule, "notifying marker %d to %p", m_id, static_cast<void*>(receiver));
    if (receiver == nullptr)
        return;
    // Qt takes ownership of the posted event and delivers it on the receiver's thread.
    QCoreApplication::postEvent(receiver, new AudioSequencerMarkerEvent(m_id, position()),
                                Qt::NormalEventPriority);
}
