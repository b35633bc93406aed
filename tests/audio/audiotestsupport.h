#ifndef AUDIOTESTSUPPORT_H
#define AUDIOTESTSUPPORT_H

// Small fixtures shared by the audio engine's tests.

#include "audiosequencer.h"
#include "audiosequencerinputlistener.h"
#include "audiosequencermarkereventlistener.h"
#include "debugging.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/qtestcase.h>

#include <mutex>
#include <vector>

// QSKIP with a single argument trips clang's -Wpedantic (an empty variadic
// argument); this does the same.
#define AUDIO_TEST_SKIP(message)                          \
    do {                                                  \
        QTest::qSkip((message), __FILE__, __LINE__);      \
        return;                                           \
    } while (0)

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

// Records assertions instead of opening the fatal-error dialog.
class AssertRecorder
{
public:
    AssertRecorder()
    {
        m_previous = Debugging::setAssertHandler([this](const char* expression, const char*, int, const char* message) {
            expressions.append(QString::fromUtf8(expression) + QLatin1Char('|')
                               + QString::fromUtf8(message ? message : ""));
        });
    }
    ~AssertRecorder() { Debugging::setAssertHandler(m_previous); }

    QStringList expressions;

private:
    Debugging::AssertHandler m_previous;
};

// The process's log at trace level, read back by tests.
class LogCapture
{
public:
    LogCapture()
    {
        m_path = m_dir.filePath(QStringLiteral("test.log"));
        Debugging::enableFileLogging(m_path);
        Debugging::setLoggingLevel(QsLogging::TraceLevel);
    }

    // What was logged since the previous call.
    QString take()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(m_offset);
        const QByteArray data = file.readAll();
        m_offset += data.size();
        return QString::fromUtf8(data);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    qint64 m_offset = 0;
};

} // namespace AudioTest

#endif // AUDIOTESTSUPPORT_H
