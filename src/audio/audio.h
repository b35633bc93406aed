#ifndef AUDIO_H
#define AUDIO_H

#include <QString>
#include <QStringList>

#include <atomic>

// Told when Audio closes a stream that its owner still holds, so that the owner
// drops the handle instead of touching a closed stream. Called on the thread
// that closed it (the main thread), after the stream is closed. An owner that
// registered its handle finds it already cleared.
class AudioStreamOwner
{
public:
    virtual void audioStreamClosed(void* stream) = 0;

protected:
    ~AudioStreamOwner() = default;
};

// Process-wide device selection over PortAudio and the registry of open
// streams. Logs under the module "audio".
class Audio
{
public:
    static bool initialize();
    static void terminate();

    static QStringList inputDeviceList();
    static QStringList outputDeviceList();

    static void setInputDevice(const QString& name);
    static void setOutputDevice(const QString& name);

    static int inputDeviceId();
    static int outputDeviceId();
    static QString inputDeviceName();
    static QString outputDeviceName();

    static void setInputSensitivity(double value);
    static double inputSensitivity();

    // Read by sequencer callbacks for every output sample.
    static void setOutputVolume(double value);
    static double outputVolume();

    // With the owner's handle, taking the stream from the owner and from the
    // registry is one step under the registry's lock (see releaseStream).
    static void addActiveAudioHandle(void* stream, AudioStreamOwner* owner = nullptr,
                                     std::atomic<void*>* handle = nullptr);
    static void delActiveAudioHandle(void* stream);
    // Takes a stand-alone stream out of its owner's registered handle, then stops and closes it,
    // logging under module; closed whatever stopping gave, so that no callback outlives the handle.
    // Of the owner and closeAllStreams, whoever takes the handle first closes the stream, once;
    // when closeAllStreams took it, this waits until it has closed it and told the owner.
    // False when stopping or closing failed here.
    static bool releaseStream(std::atomic<void*>& handle, const char* module);
    static void closeAllStreams();

    // Number of registered streams (for diagnostics and tests).
    static int activeAudioHandleCount();

private:
    Audio() = delete;
};

#endif // AUDIO_H
