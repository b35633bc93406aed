#ifndef AUDIOSEQUENCER_H
#define AUDIOSEQUENCER_H

#include "audio.h"
#include "audioregion.h"
#include "audiotimelineclock.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioBuffer;
class AudioSequencerInputListener;
struct PaStreamCallbackTimeInfo;

// A time line of output regions, input regions and markers, played through one
// duplex PortAudio stream. Output follows the output clock; input, markers and
// the end follow the input clock, which lags it by both stream latencies, so a
// captured sample carries the position of the sound played when it was made.
//
// The real-time callback allocates nothing, locks nothing and logs nothing: it
// leaves started, markers, diagnostics and the end in atomics that a timer on
// the owner's thread turns into signals, marker events and log lines.
class AudioSequencer : public QObject, private AudioStreamOwner
{
    Q_OBJECT

public:
    enum Status {
        StatusSuccess = 0,
        StatusPlaying = 2,
        StatusStreamFailure = 4
    };

    // What the stream reports; the callback's clocks derive from it.
    struct StreamTiming
    {
        double sampleRate = 0.0;
        double inputLatency = 0.0;
        double outputLatency = 0.0;
        // The one-channel time line is written into every output channel, so
        // that it reaches every speaker on hosts that do not spread mono.
        int outputChannels = 1;
    };

    // Calls before the time line begins, while the stream settles.
    static constexpr int kWarmUpCalls = 19;

    AudioSequencer(int sampleRate = 44100, int channelCount = 2);
    ~AudioSequencer() override;

    // Positions are in seconds: on the time line when absolute, otherwise after
    // the end of what was added so far. Regions can only be added while the
    // sequencer is not playing (2 otherwise; an owned buffer is then deleted).
    int addOutput(AudioBuffer* buffer, double position, bool absolute, bool owned);
    int addInput(AudioSequencerInputListener* listener, double length, double position, bool absolute);
    int addMarker(QObject* receiver, int id, double position, bool absolute);
    int addSilence(double length, double position, bool absolute);

    int prepare();
    int play();
    // unlocked: the caller already holds the sequencer's lock.
    int stop(bool unlocked = false);
    bool isPlaying() const;
    int reset();

    double duration() const;
    // The position heard now, as the callbacks publish it; read from any thread.
    const AudioTimeLineClock& clock() const { return m_clock; }
    // What the stream of the current or last playback reported.
    StreamTiming streamTiming() const { return m_streamTiming; }
    const std::vector<std::unique_ptr<AudioOutputRegion>>& outputRegions() const { return m_outputRegions; }
    const std::vector<std::unique_ptr<AudioInputRegion>>& inputRegions() const { return m_inputRegions; }
    const std::vector<std::unique_ptr<AudioMarkerRegion>>& markerRegions() const { return m_markerRegions; }

    // Seam for tests and benchmarks: a playback that no device drives. The
    // caller runs the callback body with processBuffer() and the timing it
    // chooses; stop() and the end of the time line behave as with a stream.
    int playWithoutStream();
    // What the host's clock says at a call, in seconds: the time of the call
    // and the time the input buffer's first frame was captured.
    struct HostStamps
    {
        double currentTime = 0.0;
        double inputCaptureTime = 0.0;
    };

    // The callback body for one buffer of 16-bit frames (mono input, output in
    // timing.outputChannels channels); stamps null when
    // the host keeps no clock. Returns 0 to go on, 1 when the stream is to
    // complete, 2 when it is to stop at once.
    int processBuffer(const short* input, short* output, unsigned long frameCount,
                      const StreamTiming& timing, const HostStamps* stamps = nullptr);

signals:
    void started();
    void finished();
    void marker(int marker);

protected:
    bool event(QEvent* event) override;

private slots:
    void dispatchCallbackEvents();

private:
    enum CallbackError {
        ErrorNone = 0,
        ErrorNoStreamInfo,
        ErrorNoInput,
        ErrorOutputOverlap,
        ErrorInputOverlap
    };

    template <typename Region>
    struct Cursor
    {
        Region* current = nullptr;
        int index = -1;
    };

    static int audioCallback(const void* input, void* output, unsigned long frameCount,
                             const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                             void* userData);

    void audioStreamClosed(void* stream) override;

    double absolutePosition(double position, bool absolute) const;
    bool refuseWhilePlaying(const char* what);
    void resetClock();
    void logRegions() const;

    void beginPlayback();
    bool openAndStartStream();
    void recoverAudio();
    int closeStreamAndFinish();
    bool closeStream(void* stream);
    void dropDetachedStream();
    void finishPlayback();
    void postPendingMarkers();
    void reportCallbackDiagnostics();

    // How long before this call the input buffer's first frame was captured;
    // late: how much later than its buffer's capture stamps say the call runs.
    double inputAge(const HostStamps* stamps, qint64 frames, double rate, double inputLatency, double* late);
    int failCallback(CallbackError error);
    bool writeOutput(short* out, qint64 frames, qint64 firstFrame);
    bool readInput(const short* in, qint64 frames, qint64 firstFrame, double time, double rate);
    void postMarkersUpTo(double inputEnd);

    int m_sampleRate;
    int m_channelCount;
    double m_duration;

    std::vector<std::unique_ptr<AudioOutputRegion>> m_outputRegions;
    std::vector<std::unique_ptr<AudioInputRegion>> m_inputRegions;
    std::vector<std::unique_ptr<AudioMarkerRegion>> m_markerRegions;

    std::atomic<void*> mp_stream;
    std::atomic<bool> m_playing;
    // A stream that would not close stays held and registered, but its
    // callback no longer touches the time line.
    std::atomic<bool> m_streamDetached;
    StreamTiming m_streamTiming;

    // The callback's own state; reset only while no callback runs.
    qint64 m_callbackCount;
    double m_lastInputTime;
    qint64 m_framesProcessed;
    // Capture stamps less the stream's frames, warm-up included, at the calls
    // stamped earliest: when buffers are captured on the host's clock.
    qint64 m_hostFrames;
    double m_onTimePhase;
    bool m_onTimePhaseKnown;
    Cursor<AudioOutputRegion> m_outputCursor;
    Cursor<AudioInputRegion> m_inputCursor;
    Cursor<AudioMarkerRegion> m_markerCursor;
    AudioTimeLineClock m_clock;

    // Hand-over from the callback to the owner's thread.
    std::atomic<int> m_markersPosted;
    std::atomic<bool> m_startedPending;
    std::atomic<bool> m_callbackEnded;
    std::atomic<int> m_callbackError;
    std::atomic<int> m_clampedRegions;
    std::atomic<bool> m_lateCallPending;
    std::atomic<double> m_lateCallGap;

    // Owner's thread only.
    int m_markersDelivered;
    bool m_endPosted;
    quint64 m_generation;
    QTimer m_dispatchTimer;

    mutable std::recursive_mutex m_mutex;
};

#endif // AUDIOSEQUENCER_H
