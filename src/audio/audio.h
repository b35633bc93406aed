#ifndef AUDIO_H
#define AUDIO_H

#include <QString>
#include <QStringList>

// Told when Audio closes a stream that its owner still holds, so that the owner
// drops the handle instead of touching a closed stream. Called on the thread
// that closed it (the main thread), after the stream is closed.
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

    static void addActiveAudioHandle(void* stream, AudioStreamOwner* owner = nullptr);
    static void delActiveAudioHandle(void* stream);
    // Forgets, stops and closes a stand-alone stream, logging under module; closed whatever stopping
    // gave, so that no callback outlives the handle. False when stopping or closing failed.
    static bool stopAndCloseStream(void* stream, const char* module);
    static void closeAllStreams();

    // Number of registered streams (for diagnostics and tests).
    static int activeAudioHandleCount();

private:
    Audio() = delete;
};

#endif // AUDIO_H
