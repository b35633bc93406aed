/*
 * Builds marker events and hands out their one event type, which is registered with Qt the first
 * time any thread asks and then shared by every marker event.
 */
#include "audiosequencermarkerevent.h"

std::atomic<int> AudioSequencerMarkerEvent::m_customType{0};

AudioSequencerMarkerEvent::AudioSequencerMarkerEvent(int id, double position)
    : QEvent(customType())
    , m_id(id)
    , m_position(position)
{
}

QEvent::Type AudioSequencerMarkerEvent::customType()
{
    int type = m_customType.load(std::memory_order_acquire);
    if (type == 0) {
        // Two threads may race here; only one registration may win.
        const int registered = QEvent::registerEventType();
        int expected = 0;
        // On a lost race, compare_exchange_strong loads the winner's value into expected, so every
        // caller returns the same type.
        if (m_customType.compare_exchange_strong(expected, registered, std::memory_order_acq_rel))
            type = registered;
        else
            type = expected;
    }
    return static_cast<QEvent::Type>(type);
}
