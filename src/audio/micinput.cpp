/*
 * Opens a PortAudio input stream on the configured input device and hands each captured sample to
 * a listener from the stream's callback. start() checks for a listener and for an earlier start,
 * opens and registers the stream, then starts it. stop() and audioStreamClosed() clear m_started.
 * The stream handle is kept in an atomic that Audio's release and close paths also see.
 */
#include "micinput.h"

#include "debugging.h"

#include <portaudio.h>

#include <cstring>

namespace {

const char* const kModule = "audio-in";
const int kSampleRate = 44100;
const unsigned long kFramesPerBuffer = 512;

} // namespace

MicInput::MicInput(QObject* parent)
    : QObject(parent)
{
}

MicInput::~MicInput()
{
    stop();
}

int MicInput::start()
{
    // Without a listener, start() returns 2 before audio is initialised.
    if (mp_listener.load() == nullptr) {
        DLOG(ErrorLevel, kModule, "sample listener not specified");
        return 2;
    }
    // A second start() opens no second stream and still returns 0.
    if (m_started.load()) {
        DLOG(DebugLevel, kModule, "already started");
        return 0;
    }
    if (!Audio::initialize())
        return 1;
    const int device = Audio::inputDeviceId();
    // A negative id means there is no input device. PortAudio also returns null for an index it
    // does not know.
    const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
    if (info == nullptr) {
        DLOG(ErrorLevel, kModule, "no default input device");
        return 1;
    }

    PaStreamParameters parameters;
    // Zeroing leaves the host-specific stream info null.
    std::memset(&parameters, 0, sizeof parameters);
    parameters.device = device;
    parameters.channelCount = 1;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info->defaultLowInputLatency;
    DLOG(InfoLevel, kModule, "device input latency: %f", parameters.suggestedLatency);

    PaStream* stream = nullptr;
    // With no output parameters the stream is input only. 512 frames at 44100 Hz is about 11.6 ms
    // of audio per callback.
    PaError rc = Pa_OpenStream(&stream, &parameters, nullptr, kSampleRate, kFramesPerBuffer, paClipOff,
                               &MicInput::streamCallback, this);
    if (rc != paNoError) {
        DLOG(WarnLevel, kModule, "Pa_OpenStream failed (%d)", rc);
        DLOG(ErrorLevel, kModule, "portaudio failure %d (%s)", rc, Pa_GetErrorText(rc));
        return 1;
    }
    // Registered while open, so that Audio::terminate closes it and tells us.
    mp_stream.store(stream);
    Audio::addActiveAudioHandle(stream, this, &mp_stream);

    rc = Pa_StartStream(stream);
    if (rc != paNoError) {
        DLOG(WarnLevel, kModule, "Pa_StartStream failed (%d)", rc);
        DLOG(ErrorLevel, kModule, "portaudio failure %d (%s)", rc, Pa_GetErrorText(rc));
    } else if (const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream)) {
        DLOG(InfoLevel, kModule, "stream input latency: %d", int(streamInfo->inputLatency * 1000));
        // m_started becomes true only when the stream is running and its info could be read.
        m_started.store(true);
        return 0;
    } else {
        DLOG(WarnLevel, kModule, "Pa_GetStreamInfo failed (%d)", paInternalError);
    }
    // Both failures after the open come here. The stream is released through Audio, m_started
    // stays false and 1 is returned.
    Audio::releaseStream(mp_stream, kModule);
    return 1;
}

int MicInput::stop()
{
    // The exchange lets only the call that finds the flag set release the stream, so a repeated
    // stop returns 2.
    if (!m_started.exchange(false)) {
        DLOG(DebugLevel, kModule, "redundant stop requested");
        return 2;
    }
    return Audio::releaseStream(mp_stream, kModule) ? 0 : 1;
}

int MicInput::streamCallback(const void* input, void*, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                             PaStreamCallbackFlags, void* userData)
{
    auto* self = static_cast<MicInput*>(userData);
    // The listener is read again on every callback, and while it is null the whole buffer is
    // dropped.
    SampleListener* listener = self->mp_listener.load(std::memory_order_acquire);
    if (listener == nullptr)
        return paContinue;
    const auto* samples = static_cast<const short*>(input);
    for (unsigned long i = 0; i < frameCount; ++i)
        listener->newSample(samples != nullptr ? samples[i] : short(0));
    // The callback never ends the stream itself. Only stop() or Audio closes it.
    return paContinue;
}

void MicInput::audioStreamClosed(void*)
{
    // Audio cleared the handle when it took the stream; a stream started since is not this one's.
    if (mp_stream.load() == nullptr)
        m_started.store(false);
}
