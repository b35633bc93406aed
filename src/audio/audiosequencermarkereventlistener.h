#ifndef AUDIOSEQUENCERMARKEREVENTLISTENER_H
#define AUDIOSEQUENCERMARKEREVENTLISTENER_H

#include <QObject>

// Base for marker receivers: turns marker events into newMarker() calls on
// the receiver's thread.
class AudioSequencerMarkerEventListener : public QObject
{
    Q_OBJECT

public:
    explicit AudioSequencerMarkerEventListener(QObject* parent = nullptr);

    bool event(QEvent* event) override;

    virtual void newMarker(int id, double position) = 0;
};

#endif // AUDIOSEQUENCERMARKEREVENTLISTENER_H
