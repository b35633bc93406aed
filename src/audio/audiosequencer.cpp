/*
 * Keeps output, input, marker and silence regions on a time line, sorts and mixes them in
 * prepare(), and plays them through a duplex stream run by audioCallback. That callback hands
 * results back through atomics, which a 2 ms precise timer drains on the main thread in
 * dispatchCallbackEvents: it emits started, posts marker events, logs diagnostics and, on an end
 * or error, posts a StreamEndEvent to the sequencer. event() then closes the stream, but only
 * while its generation matches, as beginPlayback and finishPlayback each advance it. A recursive
 * mutex guards the lists and state, and nothing may be added while playing.
 */
#include "audiosequencer.h"

#include "audiobuffer.h"
#include "audioregionmixer.h"
#include "audiosequencermarkerevent.h"
#include "debugging.h"

#include <portaudio.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

const char* const kModule = "audio-seq";
// play() opens the stream up to this many times, recovering the audio system between tries.
const int kPlayAttempts = 5;
// Pause between shutting the audio system down and starting it again during a recovery.
const int kRecoveryPauseMs = 250;
const int kDispatchIntervalMs = 2;

// Posted to the sequencer itself when its stream ended without stop(): after
// the marker events of the same stream, so receivers see those first.
class StreamEndEvent : public QEvent
{
public:
    explicit StreamEndEvent(quint64 generation)
        : QEvent(eventType())
        , m_generation(generation)
    {
    }

    // The generation current when the event was posted; event() drops it if playback has moved on.
    quint64 generation() const { return m_generation; }

    static QEvent::Type eventType()
    {
        // A function-local static, so the type is registered once.
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    quint64 m_generation;
};

QString deviceNameOf(int id)
{
    const PaDeviceInfo* info = id >= 0 ? Pa_GetDeviceInfo(id) : nullptr;
    // An empty name, for an invalid id or unnamed device, makes recoverAudio leave that selection
    // to the defaults.
    return info && info->name ? QString::fromUtf8(info->name) : QString();
}

// 16-bit samples; one channel unless asked for more.
PaStreamParameters streamParameters(int device, PaTime latency, int channels = 1)
{
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = latency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    return parameters;
}

} // namespace

AudioSequencer::AudioSequencer(int sampleRate, int channelCount)
    : m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_duration(0.0)
    , mp_stream(nullptr)
    , m_playing(false)
    , m_streamDetached(false)
    , m_callbackCount(0)
    , m_lastInputTime(0.0)
    , m_framesProcessed(0)
    , m_hostFrames(0)
    , m_onTimePhase(0.0)
    , m_onTimePhaseKnown(false)
    , m_markersPosted(0)
    , m_startedPending(false)
    , m_callbackEnded(false)
    , m_callbackError(ErrorNone)
    , m_clampedRegions(0)
    , m_lateCallPending(false)
    , m_lateCallGap(0.0)
    , m_markersDelivered(0)
    , m_endPosted(false)
    , m_generation(0)
{
    DASSERT(channelCount == 2, "mono is not yet supported.");
    m_dispatchTimer.setInterval(kDispatchIntervalMs);
    m_dispatchTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dispatchTimer, &QTimer::timeout, this, &AudioSequencer::dispatchCallbackEvents);
    // Starts with empty lists, zero duration and a cleared clock.
    reset();
}

AudioSequencer::~AudioSequencer()
{
    reset();
    // A stream reset() could not close is tried once more before the object goes.
    dropDetachedStream();
}

double AudioSequencer::absolutePosition(double position, bool absolute) const
{
    // Relative positions count from the current end: duration 2.0 and position 0.5 give 2.5.
    return absolute ? position : position + m_duration;
}

bool AudioSequencer::refuseWhilePlaying(const char* what)
{
    if (!m_playing.load())
        return false;
    // The callback walks the region lists; changing them now would race it.
    DLOG(WarnLevel, kModule, "playback in progress; %s not added", what);
    return true;
}

int AudioSequencer::addOutput(AudioBuffer* buffer, double position, bool absolute, bool owned)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (refuseWhilePlaying("output")) {
        // A refused owned buffer is deleted here, so the caller must not use it after any call
        // that passed ownership.
        if (owned)
            delete buffer;
        return StatusPlaying;
    }
    if (buffer == nullptr) {
        DLOG(ErrorLevel, kModule, "no buffer given; output not added");
        // Nothing is added, yet success is returned.
        return StatusSuccess;
    }
    if (buffer->getSampleFormat() != AudioBuffer::SampleFormatInt16)
        Debugging::doAssert("0", __FILE__, __LINE__, "sample format conversion not yet supported.");

    const double pos = absolutePosition(position, absolute);
    auto region = std::make_unique<AudioOutputRegion>(buffer, pos, AudioRegion::frameAt(pos, m_sampleRate),
                                                      owned);
    region->reset();
    DLOG(DebugLevel, kModule, "added output pos: %f duration:%f\n", pos, region->duration());
    // The duration is the furthest end of any region: 1.0 s of sound at 2.5 s makes it at least
    // 3.5.
    m_duration = std::max(m_duration, pos + region->duration());
    m_outputRegions.push_back(std::move(region));
    return StatusSuccess;
}

int AudioSequencer::addInput(AudioSequencerInputListener* listener, double length, double position,
                             bool absolute)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (refuseWhilePlaying("input"))
        return StatusPlaying;

    const double pos = absolutePosition(position, absolute);
    auto region = std::make_unique<AudioInputRegion>(listener, length, m_sampleRate, pos,
                                                     AudioRegion::frameAt(pos, m_sampleRate));
    region->reset();
    DLOG(DebugLevel, kModule, "added input pos: %f duration:%f\n", pos, length);
    m_duration = std::max(m_duration, pos + length);
    m_inputRegions.push_back(std::move(region));
    return StatusSuccess;
}

int AudioSequencer::addMarker(QObject* receiver, int id, double position, bool absolute)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (refuseWhilePlaying("marker"))
        return StatusPlaying;

    AudioSequencerMarkerEvent::customType();
    const double pos = absolutePosition(position, absolute);
    DLOG(DebugLevel, kModule, "marker id: %d  pos: %f\n", id, pos);
    m_markerRegions.push_back(std::make_unique<AudioMarkerRegion>(receiver, id, pos));
    m_duration = std::max(m_duration, pos);
    return StatusSuccess;
}

int AudioSequencer::addSilence(double length, double position, bool absolute)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (refuseWhilePlaying("silence"))
        return StatusPlaying;

    const double pos = absolutePosition(position, absolute);
    DLOG(DebugLevel, kModule, "added silence duration: %f  pos: %f\n", length, pos);
    // Silence adds no region; it only pushes the end of the time line, so a later relative
    // position starts after it.
    m_duration = std::max(m_duration, pos + length);
    return StatusSuccess;
}

// Clears the callback's counters, cursors and marker counts, so the next playback starts at frame
// 0 and posts every marker anew.
void AudioSequencer::resetClock()
{
    m_callbackCount = 0;
    m_lastInputTime = 0.0;
    m_framesProcessed = 0;
    m_hostFrames = 0;
    m_onTimePhase = 0.0;
    m_onTimePhaseKnown = false;
    m_outputCursor = {};
    m_inputCursor = {};
    m_markerCursor = {};
    m_markersPosted.store(0);
    m_markersDelivered = 0;
    m_clock.clear();
}

int AudioSequencer::prepare()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DLOG_ENTERED(kModule);
    if (m_playing.load()) {
        DLOG(WarnLevel, kModule, "playback already in progress");
        return StatusPlaying;
    }

    resetClock();
    // Leaves 0.1 s past the last region; the margin is added on every call.
    m_duration += 0.1;

    const auto byPosition = [](const auto& a, const auto& b) { return AudioRegionLessThan(a.get(), b.get()); };
    // Stable sorts keep regions with equal positions in the order they were added.
    std::stable_sort(m_outputRegions.begin(), m_outputRegions.end(), byPosition);
    std::stable_sort(m_inputRegions.begin(), m_inputRegions.end(), byPosition);
    std::stable_sort(m_markerRegions.begin(), m_markerRegions.end(), byPosition);

    logRegions();
    // Needs the sorted list; the run reports are only used for its own logging.
    AudioRegionMixer::mix(m_outputRegions);
    return StatusSuccess;
}

void AudioSequencer::logRegions() const
{
    DLOG(DebugLevel, kModule, "output regions: ");
    for (size_t i = 0; i < m_outputRegions.size(); ++i)
        DLOG(DebugLevel, kModule, "  %-2d : %.3f (%.3f)\n", int(i), m_outputRegions[i]->position(),
             m_outputRegions[i]->duration());
    DLOG(DebugLevel, kModule, "input regions: ");
    for (size_t i = 0; i < m_inputRegions.size(); ++i)
        DLOG(DebugLevel, kModule, "  %d-2 : %.3f (%.3f)\n", int(i), m_inputRegions[i]->position(),
             m_inputRegions[i]->duration());
    DLOG(DebugLevel, kModule, "markers: ");
    for (size_t i = 0; i < m_markerRegions.size(); ++i)
        DLOG(DebugLevel, kModule, "  %-2d : %.3f (%-3d)\n", int(i), m_markerRegions[i]->position(),
             m_markerRegions[i]->id());
}

void AudioSequencer::beginPlayback()
{
    // A new generation makes any StreamEndEvent still queued from an earlier attempt ignored. The
    // hand-over flags are cleared before the stream starts, so nothing from a previous playback is
    // reported again.
    ++m_generation;
    m_endPosted = false;
    m_startedPending.store(false);
    m_callbackEnded.store(false);
    m_callbackError.store(ErrorNone);
    m_clampedRegions.store(0);
    m_lateCallPending.store(false);
    m_playing.store(true);
    m_dispatchTimer.start();
}

int AudioSequencer::play()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DLOG_ENTERED(kModule);
    if (m_playing.load()) {
        DLOG(WarnLevel, kModule, "playback already in progress; stopping first");
        stop(true);
    }

    Audio::initialize();
    if (mp_stream.load() != nullptr)
        stop(true);
    // Before a new stream is opened, a stream a failed reset left behind is closed or given up.
    dropDetachedStream();

    beginPlayback();
    for (int attempt = 1; attempt <= kPlayAttempts; ++attempt) {
        if (openAndStartStream())
            return StatusSuccess;
        DLOG(WarnLevel, kModule, "attempting to recover audio");
        recoverAudio();
        // Each retry gets a new generation and cleared flags, since the recovery may have ended
        // the previous attempt.
        beginPlayback();
    }

    // Nothing plays: no stream is held and nothing will end.
    m_playing.store(false);
    m_dispatchTimer.stop();
    return StatusStreamFailure;
}

// Opens a mono input and a stereo or mono output at the sequencer's rate with host-chosen buffer
// sizes and no clipping. Both devices are required. Stream timing is taken from the opened stream
// when available. When starting fails the stream stays held and registered, and the recovery that
// follows closes it.
bool AudioSequencer::openAndStartStream()
{
    // Taken afresh for every attempt: a recovery may have renumbered the devices.
    const int inputDevice = Audio::inputDeviceId();
    const int outputDevice = Audio::outputDeviceId();
    DLOG(DebugLevel, kModule, "opening stream on (inputDevice=%d outputDevice=%d)", inputDevice,
         outputDevice);

    const PaDeviceInfo* inputInfo = inputDevice >= 0 ? Pa_GetDeviceInfo(inputDevice) : nullptr;
    const PaDeviceInfo* outputInfo = outputDevice >= 0 ? Pa_GetDeviceInfo(outputDevice) : nullptr;
    if (inputInfo == nullptr || outputInfo == nullptr) {
        // Names the input when both are missing.
        DLOG(ErrorLevel, kModule, "failed to open stream (no %s device)", inputInfo ? "output" : "input");
        return false;
    }

    const PaStreamParameters inputParameters = streamParameters(inputDevice, inputInfo->defaultLowInputLatency);
    // A one-channel stream reaches only the first speaker where the host does
    // not spread it (JACK connects it to the first playback port alone): a
    // device with two outputs gets the time line on both.
    const int outputChannels = outputInfo->maxOutputChannels >= 2 ? 2 : 1;
    const PaStreamParameters outputParameters =
        streamParameters(outputDevice, outputInfo->defaultHighOutputLatency, outputChannels);

    PaStream* stream = nullptr;
    PaError rc = Pa_OpenStream(&stream, &inputParameters, &outputParameters, m_sampleRate, 0,
                               paClipOff, &AudioSequencer::audioCallback, this);
    if (rc != paNoError) {
        DLOG(ErrorLevel, kModule, "failed to open stream (%s)", Pa_GetErrorText(rc));
        return false;
    }

    m_streamTiming = StreamTiming();
    m_streamTiming.outputChannels = outputChannels;
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream)) {
        DLOG(DebugLevel, kModule, "outputLatency=%.3f inputLatency=%.3f sampleRate=%.3f",
             info->outputLatency, info->inputLatency, info->sampleRate);
        m_streamTiming.sampleRate = info->sampleRate;
        m_streamTiming.inputLatency = info->inputLatency;
        m_streamTiming.outputLatency = info->outputLatency;
    }

    // Registered while open, so that a recovery elsewhere closes it and tells us.
    mp_stream.store(stream);
    Audio::addActiveAudioHandle(stream, this);

    rc = Pa_StartStream(stream);
    if (rc != paNoError) {
        DLOG(ErrorLevel, kModule, "failed to start stream (%s)", Pa_GetErrorText(rc));
        if (const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo())
            DLOG(ErrorLevel, kModule, "host errror info (api=%d code=%ld text=\"%s\")", host->hostApiType,
                 host->errorCode, host->errorText ? host->errorText : "");
        return false;
    }
    return true;
}

// Device names are read before the shut-down, since the ids may change; they are set again by name
// afterwards.
void AudioSequencer::recoverAudio()
{
    if (mp_stream.load() != nullptr)
        stop(true);

    // Audio::initialize selects the defaults again; keep the user's choice.
    const QString inputName = deviceNameOf(Audio::inputDeviceId());
    const QString outputName = deviceNameOf(Audio::outputDeviceId());

    Audio::terminate();
    QThread::msleep(kRecoveryPauseMs);
    Audio::initialize();

    if (!inputName.isEmpty())
        Audio::setInputDevice(inputName);
    if (!outputName.isEmpty())
        Audio::setOutputDevice(outputName);
}

// Marks the sequencer as playing and runs the dispatch timer with no stream, so the time line ends
// only through stop() or reset().
int AudioSequencer::playWithoutStream()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_playing.load())
        stop(true);
    m_streamTiming = StreamTiming();
    beginPlayback();
    return StatusSuccess;
}

// Internal callers already hold m_mutex and pass true.
int AudioSequencer::stop(bool unlocked)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex, std::defer_lock);
    if (!unlocked)
        lock.lock();
    DLOG_ENTERED(kModule);
    if (!m_playing.load()) {
        DLOG(DebugLevel, kModule, "already stopped");
        return StatusSuccess;
    }
    return closeStreamAndFinish();
}

int AudioSequencer::closeStreamAndFinish()
{
    if (void* stream = mp_stream.load()) {
        // A stream that will not close keeps the playback marked as playing and returns
        // StatusStreamFailure.
        if (!closeStream(stream))
            return StatusStreamFailure;
    }
    finishPlayback();
    return StatusSuccess;
}

bool AudioSequencer::closeStream(void* handle)
{
    auto* stream = static_cast<PaStream*>(handle);
    // Stops after the buffers drain; if that fails, aborts. Only a successful close unregisters
    // the stream and clears the handle; on failure both stay for a later try.
    PaError rc = Pa_StopStream(stream);
    if (rc != paNoError) {
        DLOG(WarnLevel, kModule, "could not stop stream (%s)", Pa_GetErrorText(rc));
        rc = Pa_AbortStream(stream);
        if (rc != paNoError)
            DLOG(WarnLevel, kModule, "could not abort stream (%s)", Pa_GetErrorText(rc));
    }
    rc = Pa_CloseStream(stream);
    if (rc != paNoError) {
        DLOG(WarnLevel, kModule, "could not close stream (%s)", Pa_GetErrorText(rc));
        return false;
    }
    Audio::delActiveAudioHandle(stream);
    mp_stream.store(nullptr);
    m_streamDetached.store(false);
    return true;
}

void AudioSequencer::dropDetachedStream()
{
    // A stream that reset() could not close: try once more. One that still
    // will not close is given up, as no sequencer is left to answer for it.
    if (!m_streamDetached.load())
        return;
    void* stream = mp_stream.load();
    if (stream != nullptr && !closeStream(stream)) {
        DLOG(ErrorLevel, kModule, "giving up a stream that cannot be closed");
        Audio::delActiveAudioHandle(stream);
        mp_stream.store(nullptr);
    }
    m_streamDetached.store(false);
}

// The end of every playback. Diagnostics and markers are flushed before playing goes false, and
// the generation advances so queued end events are ignored; finished() comes last, so its slots
// may start a new playback.
void AudioSequencer::finishPlayback()
{
    Debugging::doLog(QsLogging::TraceLevel, kModule, "onFinished", __FILE__, __LINE__, nullptr);
    // The stream is closed, so the callback can no longer touch the hand-over.
    reportCallbackDiagnostics();
    postPendingMarkers();
    m_playing.store(false);
    ++m_generation;
    m_dispatchTimer.stop();
    emit finished();
}

int AudioSequencer::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_playing.load()) {
        DLOG(WarnLevel, kModule, "already playing; stopping first");
        if (stop(true) != StatusSuccess) {
            // The stream would not close, so its callback may still run: it
            // is told to leave the time line alone, and the stream stays held
            // and registered, so that the next play(), the destruction or the
            // audio system's shut-down still closes it.
            m_streamDetached.store(true);
            finishPlayback();
        }
    }
    if (!m_streamDetached.load())
        mp_stream.store(nullptr);
    m_playing.store(false);
    m_dispatchTimer.stop();

    m_outputRegions.clear();
    m_inputRegions.clear();
    m_markerRegions.clear();
    m_duration = 0.0;
    // Regions are gone, so the clock and marker counts are reset with them.
    resetClock();
    return StatusSuccess;
}

bool AudioSequencer::isPlaying() const
{
    return m_playing.load();
}

double AudioSequencer::duration() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_duration;
}

void AudioSequencer::audioStreamClosed(void* stream)
{
    // Audio closed our stream (a recovery of another sequencer, or shut-down).
    // End the playback from the event loop, not from inside Audio::terminate.
    if (mp_stream.load() != stream)
        return;
    mp_stream.store(nullptr);
    m_streamDetached.store(false);
    // At most one end event per playback, whichever of this and the dispatcher comes first.
    if (m_playing.load() && !m_endPosted) {
        m_endPosted = true;
        QCoreApplication::postEvent(this, new StreamEndEvent(m_generation));
    }
}

void AudioSequencer::postPendingMarkers()
{
    // Capped at the list size; markers are posted in time-line order, each once per playback,
    // since m_markersDelivered only grows until resetClock.
    const int posted = std::min<int>(m_markersPosted.load(std::memory_order_acquire),
                                     static_cast<int>(m_markerRegions.size()));
    while (m_markersDelivered < posted)
        m_markerRegions[static_cast<size_t>(m_markersDelivered++)]->notify();
}

void AudioSequencer::reportCallbackDiagnostics()
{
    if (m_lateCallPending.exchange(false, std::memory_order_acquire))
        DLOG(WarnLevel, kModule, "time elapsed between invocations is unexpectedly high (%f)",
             m_lateCallGap.load(std::memory_order_relaxed));

    // The exchange reports each clamp once and leaves the count at 0 for the callback.
    const int clamped = m_clampedRegions.exchange(0);
    if (clamped > 0)
        DLOG(WarnLevel, kModule, "%d region(s) started one frame late to resolve a rounding overlap",
             clamped);
}

void AudioSequencer::dispatchCallbackEvents()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_playing.load())
        return;

    const quint64 generation = m_generation;
    if (m_startedPending.exchange(false, std::memory_order_acquire)) {
        Debugging::doLog(QsLogging::TraceLevel, kModule, "onStarted", __FILE__, __LINE__, nullptr);
        // A slot may call stop() or play() here; the generation check then drops the rest of this
        // dispatch.
        emit started();
        if (generation != m_generation || !m_playing.load())
            return;
    }

    // Read the end first: every marker the callback passed before it is then
    // visible, and gets posted ahead of the end.
    const bool ended = m_callbackEnded.load(std::memory_order_acquire);
    const int error = m_callbackError.load(std::memory_order_acquire);

    reportCallbackDiagnostics();
    postPendingMarkers();

    // Nothing to end yet, or the end event is already queued.
    if (m_endPosted || (!ended && error == ErrorNone))
        return;

    switch (error) {
    case ErrorNoStreamInfo:
        DLOG(ErrorLevel, kModule, "no stream information; stream ended");
        break;
    case ErrorNoInput:
        DLOG(ErrorLevel, kModule, "no input stream!");
        break;
    case ErrorOutputOverlap:
        DLOG(ErrorLevel, kModule, "overlapping output regions not supported");
        break;
    case ErrorInputOverlap:
        DLOG(ErrorLevel, kModule, "overlapping input regions not supported");
        break;
    default:
        break;
    }
    m_endPosted = true;
    // Posted after the markers above, so receivers get those events first.
    QCoreApplication::postEvent(this, new StreamEndEvent(generation));
}

bool AudioSequencer::event(QEvent* event)
{
    if (event->type() == StreamEndEvent::eventType()) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A later play() or stop() has already dealt with this stream.
        if (static_cast<StreamEndEvent*>(event)->generation() == m_generation && m_playing.load())
            closeStreamAndFinish();
        return true;
    }
    return QObject::event(event);
}
