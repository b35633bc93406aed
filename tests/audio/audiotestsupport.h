#ifndef AUDIOTESTSUPPORT_H
#define AUDIOTESTSUPPORT_H

// Small fixtures shared by the audio engine's tests.

#include "assertrecorder.h"
#include "audiosequencer.h"
#include "audiosequencerinputlistener.h"
#include "audiosequencermarkereventlistener.h"
#include "debugging.h"
#include "logcapture.h"
#include "testskip.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <vector>

namespace AudioTest {

// Records every sample with its time; the callback thread writes, tests read
// after the stream has ended.
class SampleRecorder : public AudioSequencerInputListener
{
public:
    struct Sample
    {
        double time;
        short value;
    };

    void newSample(double time, short sample) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.push_back({time, sample});
    }

    std::vector<Sample> samples() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
};

class MarkerRecorder : public AudioSequencerMarkerEventListener
{
public:
    struct Marker
    {
        int id;
        double position;
        bool onOwnThread;
    };

    void newMarker(int id, double position) override
    {
        markers.push_back({id, position, QThread::currentThread() == thread()});
    }

    std::vector<Marker> markers;
};

// Runs whatever the callback left for the owner's thread now, instead of
// waiting for the dispatch timer, then delivers the posted events.
inline void dispatch(AudioSequencer& sequencer)
{
    QMetaObject::invokeMethod(&sequencer, "dispatchCallbackEvents", Qt::DirectConnection);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

using TestSupport::AssertRecorder;
using TestSupport::LogCapture;

} // namespace AudioTest

#endif // AUDIOTESTSUPPORT_H
