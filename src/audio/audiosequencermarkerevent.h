#ifndef AUDIOSEQUENCERMARKEREVENT_H
#define AUDIOSEQUENCERMARKEREVENT_H

#include <QEvent>

#include <atomic>

// Posted to a marker's receiver when the time line reaches the marker.
class AudioSequencerMarkerEvent : public QEvent
{
public:
    AudioSequencerMarkerEvent(int id, double position);

    int id() const { return m_id; }
    double position() const { return m_position; }

    // The event type, registered on first use.
    static QEvent::Type customType();

private:
    static std::atomic<int> m_customType;

    int m_id;
    double m_position;
};

#endif // AUDIOSEQUENCERMARKEREVENT_H
