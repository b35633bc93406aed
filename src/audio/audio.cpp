/*
 * Keeps process-wide audio state over PortAudio: chosen device indexes, an optional host API
 * filter, sensitivity, volume and a registry of open streams. initialize starts PortAudio once and
 * picks default devices, restricted to DirectSound when that host API exists, with a fallback to
 * the first qualifying device. terminate closes the registered streams before shutting PortAudio
 * down. Closing is shared between owners, through releaseStream, and closeAllStreams: g_mutex
 * guards the registry, the handles being closed and the count of owner releases in progress, and a
 * condition variable lets each side wait for the other, so that a stream is closed by only one of
 * them.
 */
#include "audio.h"

#include "audiolibrarymessages.h"

#include "debugging.h"

#include <pa_jack.h>
#include <portaudio.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

const char* const kModule = "audio";

// One registry entry: the PortAudio stream, the owner to tell when Audio closes it, and the
// owner's handle, which is null when the owner registered none.
struct ActiveStream
{
    void* stream;
    AudioStreamOwner* owner;
    std::atomic<void*>* handle;
};

// Device indexes into PortAudio's device list; a negative value means no device is chosen.
int g_inputDevice = -1;
int g_outputDevice = -1;
// -1 lets devices of any host API qualify; otherwise only devices of this host API index count.
int g_hostApiIndexFilter = -1;
double g_inputSensitivity = 1.0;
// Atomic with relaxed order: sequencer callbacks read it for every sample while it may be set from
// another thread.
std::atomic<double> g_outputVolume{1.0};
bool g_initialized = false;
std::mutex g_mutex;
std::vector<ActiveStream> g_activeStreamList;
// Owners' handles whose streams closeAllStreams took and is still closing.
std::vector<std::atomic<void*>*> g_handlesBeingClosed;
std::condition_variable g_handlesClosed;
// Streams that owners took and are closing: PortAudio must stay up until they are closed.
int g_streamsBeingReleased = 0;

// JACK binds a client's notification socket at a path made of the client's
// name and the user alone, not the server: two processes opening clients of
// one name at once, even on different servers, take each other's socket and
// both opens fail (PortAudio then offers no JACK device). So each process's
// client gets a name of its own.
const char* jackClientName()
{
    // Built on the first call and kept for the process, so the returned pointer stays valid. For
    // the application name "My:App" and pid 4321 the name is "My-App-4321"; the application part
    // is cut to 40 bytes.
    static QByteArray name;
    if (name.isEmpty()) {
        QByteArray application = QCoreApplication::applicationName().toUtf8();
        application.replace(':', '-');
        if (application.isEmpty())
            application = "arvolin";
        name = application.left(40) + '-' + QByteArray::number(QCoreApplication::applicationPid());
    }
    return name.constData();
}

enum class Side { Input, Output };

// The device's information when it counts for the side, otherwise null.
const PaDeviceInfo* qualifyingDevice(int index, Side side)
{
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr || info->name == nullptr)
        return nullptr;
    // A device of a host API other than the filter's is hidden from both sides.
    if (g_hostApiIndexFilter != -1 && g_hostApiIndexFilter != info->hostApi)
        return nullptr;
    const int channels = side == Side::Input ? info->maxInputChannels : info->maxOutputChannels;
    // A device counts for a side only when it has at least one channel there, so a pure output
    // device never appears among the inputs.
    return channels != 0 ? info : nullptr;
}

QStringList deviceList(Side side)
{
    QStringList names;
    const int count = Pa_GetDeviceCount();
    // A negative count is a PortAudio error code; the list then stays empty.
    if (count < 0) {
        DLOG(ErrorLevel, kModule, "Pa_CountDevices returned 0x%x\n", static_cast<unsigned>(count));
        return names;
    }
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = qualifyingDevice(i, side);
        if (info == nullptr)
            continue;
        DLOG(InfoLevel, kModule, "- %s ; hostApi=%d", info->name, info->hostApi);
        names.append(QString::fromUtf8(info->name));
    }
    return names;
}

QString deviceName(int index, const char* unknown)
{
    // Negative indexes, such as -1 for no device, and devices without information give the
    // placeholder text.
    const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
    if (info == nullptr || info->name == nullptr)
        return QString::fromLatin1(unknown);
    return QString::fromUtf8(info->name);
}

} // namespace

bool Audio::initialize()
{
    DLOG_ENTERED(kModule);
    // Held for the whole initialization; setInputDevice and setOutputDevice, called below, do not
    // take it.
    std::lock_guard<std::mutex> lock(g_mutex);
    // A second call after a success does nothing; after a failed Pa_Initialize the flag stays
    // false, so a later call tries again.
    if (g_initialized)
        return true;

    DLOG(InfoLevel, kModule, "initializing...");
    // The message handlers are installed and listing begun before Pa_Initialize, so lines that
    // ALSA and JACK print while PortAudio probes devices are tagged as listing; both exits end
    // listing.
    AudioLibraryMessages::install();
    AudioLibraryMessages::beginListing();
    // Set before Pa_Initialize, which is when PortAudio creates its JACK client.
    PaJack_SetClientName(jackClientName());
    const PaError rc = Pa_Initialize();
    if (rc != paNoError) {
        AudioLibraryMessages::endListing();
        DLOG(ErrorLevel, kModule, "failed to initialize portaudio (%d : %s)", rc, Pa_GetErrorText(rc));
        return false;
    }

    g_inputDevice = Pa_GetDefaultInputDevice();
    g_outputDevice = Pa_GetDefaultOutputDevice();

    const int apiCount = Pa_GetHostApiCount();
    for (int i = 0; i < apiCount; ++i) {
        const PaHostApiInfo* api = Pa_GetHostApiInfo(i);
        if (api == nullptr)
            continue;
        DLOG(InfoLevel, kModule,
             "detected host API (type=%d name=\"%s\" deviceCount=%d defaultInputDevice=%d "
             "defaultOutputDevice=%d)",
             api->type, api->name ? api->name : "", api->deviceCount, api->defaultInputDevice,
             api->defaultOutputDevice);
        // When a DirectSound host API exists, the filter restricts devices to it and its defaults
        // replace the global ones; with several such APIs, the last one wins.
        if (api->type == paDirectSound) {
            g_hostApiIndexFilter = i;
            g_inputDevice = api->defaultInputDevice;
            g_outputDevice = api->defaultOutputDevice;
        }
    }

    DLOG(InfoLevel, kModule, "selectedInputDevice=%d selectedOutputDevice=%d)", g_inputDevice,
         g_outputDevice);

    // No default was found, so the name of the first qualifying device is looked up through
    // setInputDevice; when no device qualifies, the index stays negative.
    if (g_inputDevice < 0) {
        const QStringList inputs = deviceList(Side::Input);
        if (!inputs.isEmpty()) {
            DLOG(InfoLevel, kModule, "could not detect default input device, fallback: %s",
                 qUtf8Printable(inputs.first()));
            setInputDevice(inputs.first());
        }
    }
    if (g_outputDevice < 0) {
        const QStringList outputs = deviceList(Side::Output);
        if (!outputs.isEmpty()) {
            DLOG(InfoLevel, kModule, "could not detect default output device, fallback: %s",
                 qUtf8Printable(outputs.first()));
            setOutputDevice(outputs.first());
        }
    }

    AudioLibraryMessages::endListing();
    g_initialized = true;
    return true;
}

void Audio::terminate()
{
    DLOG_ENTERED(kModule);
    // Without a successful initialize there is nothing to close or terminate.
    if (!g_initialized)
        return;
    // Streams are closed first, and closeAllStreams also waits for owner releases in progress, so
    // PortAudio shuts down only after those streams are closed.
    closeAllStreams();
    Pa_Terminate();
    g_initialized = false;
}

QStringList Audio::inputDeviceList()
{
    return deviceList(Side::Input);
}

QStringList Audio::outputDeviceList()
{
    return deviceList(Side::Output);
}

// An unknown name leaves the current input device unchanged.
void Audio::setInputDevice(const QString& name)
{
    DLOG(TraceLevel, kModule, "%s: name=%s", "setInputDevice", qUtf8Printable(name));
    const int count = Pa_GetDeviceCount();
    if (count < 0) {
        DLOG(ErrorLevel, kModule, "Pa_CountDevices returned 0x%x\n", static_cast<unsigned>(count));
        return;
    }
    // Among devices of the same name the last one wins.
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = qualifyingDevice(i, Side::Input);
        if (info == nullptr || QString::fromUtf8(info->name) != name)
            continue;
        DLOG(InfoLevel, kModule, "setting input device to \"%s\" (id=%d hostApi=%d)", info->name, i,
             info->hostApi);
        g_inputDevice = i;
    }
}

// An unknown name leaves the current output device unchanged.
void Audio::setOutputDevice(const QString& name)
{
    DLOG(TraceLevel, kModule, "%s: name=%s", "setOutputDevice", qUtf8Printable(name));
    const int count = Pa_GetDeviceCount();
    if (count < 0) {
        DLOG(ErrorLevel, kModule, "Pa_CountDevices returned 0x%x\n", static_cast<unsigned>(count));
        return;
    }
    // Among devices of the same name the first one wins.
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = qualifyingDevice(i, Side::Output);
        if (info == nullptr || QString::fromUtf8(info->name) != name)
            continue;
        DLOG(InfoLevel, kModule, "setting output device to \"%s\" (id=%d hostApi=%d)", info->name, i,
             info->hostApi);
        g_outputDevice = i;
        return;
    }
}

int Audio::inputDeviceId()
{
    return g_inputDevice;
}

int Audio::outputDeviceId()
{
    return g_outputDevice;
}

QString Audio::inputDeviceName()
{
    return deviceName(g_inputDevice, "Unknown Input Device");
}

QString Audio::outputDeviceName()
{
    return deviceName(g_outputDevice, "Unknown Output Device");
}

void Audio::setInputSensitivity(double value)
{
    g_inputSensitivity = value;
}

double Audio::inputSensitivity()
{
    return g_inputSensitivity;
}

void Audio::setOutputVolume(double value)
{
    DLOG(TraceLevel, kModule, "%s: val=%.2lf", "setOutputVolume", value);
    g_outputVolume.store(value, std::memory_order_relaxed);
}

double Audio::outputVolume()
{
    return g_outputVolume.load(std::memory_order_relaxed);
}

void Audio::addActiveAudioHandle(void* stream, AudioStreamOwner* owner, std::atomic<void*>* handle)
{
    DLOG_ENTERED(kModule);
    // A null stream is not registered.
    if (stream == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_activeStreamList.push_back({stream, owner, handle});
}

void Audio::delActiveAudioHandle(void* stream)
{
    DLOG_ENTERED(kModule);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Removes only the first entry for the stream and leaves its owner's handle alone; the stream
    // is neither stopped nor closed here.
    for (auto it = g_activeStreamList.begin(); it != g_activeStreamList.end(); ++it) {
        if (it->stream == stream) {
            g_activeStreamList.erase(it);
            return;
        }
    }
}

void Audio::closeAllStreams()
{
    DLOG_ENTERED(kModule);
    // Stopping waits for the stream's callback, so the lock is not held meanwhile.
    std::vector<ActiveStream> streams;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The registry is emptied at once, so streams registered after this point are not closed
        // by this call.
        streams.swap(g_activeStreamList);
        // Taken from the owners in the same step: an owner stopping now finds
        // its handle empty and waits instead of closing the stream too.
        for (const ActiveStream& entry : streams) {
            if (entry.handle != nullptr) {
                entry.handle->store(nullptr);
                g_handlesBeingClosed.push_back(entry.handle);
            }
        }
    }
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // Owners that took their streams before the swap are still stopping them outside the lock;
        // this waits until the count of such releases drops to 0.
        g_handlesClosed.wait(lock, []() { return g_streamsBeingReleased == 0; });
    }
    for (const ActiveStream& entry : streams) {
        // Stopping and closing run outside the lock, and their return codes are not checked here.
        Pa_StopStream(entry.stream);
        Pa_CloseStream(entry.stream);
        if (entry.owner != nullptr)
            entry.owner->audioStreamClosed(entry.stream);
        // Only now is the handle taken off the closing list and the waiters woken, so an owner
        // blocked in releaseStream returns after its stream is closed and it has been told.
        if (entry.handle != nullptr) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_handlesBeingClosed.erase(
                std::find(g_handlesBeingClosed.begin(), g_handlesBeingClosed.end(), entry.handle));
            g_handlesClosed.notify_all();
        }
    }
}

int Audio::activeAudioHandleCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_activeStreamList.size());
}

namespace {

// Stopped or not, the stream is closed, so that no callback outlives the handle.
bool stopAndClose(void* stream, const char* module)
{
    bool ok = true;
    // Pa_IsStreamStopped gives 0 for a running stream, 1 for a stopped one and a negative code on
    // error; anything but 0 skips the stop and makes the result false, while the close below still
    // runs.
    PaError rc = Pa_IsStreamStopped(stream);
    if (rc != 0) {
        DLOG(WarnLevel, module, "Pa_IsStreamStopped or Pa_StopStream failed (%d)", rc);
        DLOG(WarnLevel, module, "portaudio failed during stop - %s (%d)",
             rc == 1 ? "stream already stopped" : Pa_GetErrorText(rc), rc);
        ok = false;
    } else {
        DLOG(TraceLevel, module, "forcefully stopping stream");
        rc = Pa_StopStream(stream);
        if (rc != paNoError) {
            DLOG(WarnLevel, module, "Pa_IsStreamStopped or Pa_StopStream failed (%d)", rc);
            DLOG(WarnLevel, module, "portaudio failed during stop - %s (%d)", Pa_GetErrorText(rc), rc);
            ok = false;
        }
    }
    rc = Pa_CloseStream(stream);
    if (rc != paNoError) {
        DLOG(WarnLevel, module, "Pa_CloseStream failed (%d)", rc);
        DLOG(WarnLevel, module, "portaudio failed during stop - %s (%d)", Pa_GetErrorText(rc), rc);
        ok = false;
    }
    return ok;
}

} // namespace

bool Audio::releaseStream(std::atomic<void*>& handle, const char* module)
{
    void* stream = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // The stream is taken under g_mutex, the same lock under which closeAllStreams empties
        // handles, so exactly one of the two gets it.
        stream = handle.exchange(nullptr);
        // Null means the handle held no stream, or closeAllStreams took it: the wait lasts until
        // the handle leaves the closing list, which is at once for a handle never taken, and the
        // result is true.
        if (stream == nullptr) {
            g_handlesClosed.wait(lock, [&handle]() {
                return std::find(g_handlesBeingClosed.begin(), g_handlesBeingClosed.end(), &handle) ==
                       g_handlesBeingClosed.end();
            });
            return true;
        }
        // The stream leaves the registry in the same locked step, so closeAllStreams can no longer
        // find it.
        for (auto it = g_activeStreamList.begin(); it != g_activeStreamList.end(); ++it) {
            if (it->stream == stream) {
                g_activeStreamList.erase(it);
                break;
            }
        }
        // Counted so that closeAllStreams, and through it terminate, waits for this close to
        // finish.
        ++g_streamsBeingReleased;
    }
    const bool ok = stopAndClose(stream, module);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        --g_streamsBeingReleased;
    }
    // Wakes closeAllStreams if it is waiting for the count to reach 0.
    g_handlesClosed.notify_all();
    return ok;
}
