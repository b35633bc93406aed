#ifndef CALIBRATIONINPUTLISTENER_H
#define CALIBRATIONINPUTLISTENER_H

#include "audiosequencer.h"
#include "audiosequencerinputlistener.h"

#include <QObject>
#include <QTimer>

// A microphone listener of the calibration page: its own sequencer captures
// into it until stopped, and while it runs a timer on the main thread picks up
// what the audio thread left (poll), since the callback may not signal or log.
class CalibrationInputListener : public QObject, public AudioSequencerInputListener
{
    Q_OBJECT

public:
    explicit CalibrationInputListener(QObject* parent = nullptr);
    // Subclasses stop the sequencer in their own destructors: the callback
    // must not reach a listener that is half gone.
    ~CalibrationInputListener() override;

    Q_INVOKABLE virtual void start();
    Q_INVOKABLE virtual void stop();

    AudioSequencer& sequencer() { return m_sequencer; }

public slots:
    // Main thread: hands on what the audio thread left since the last poll.
    virtual void poll() {}

private:
    AudioSequencer m_sequencer;
    QTimer m_pollTimer;
};

#endif // CALIBRATIONINPUTLISTENER_H
