/*
 * Unpacks marker events into newMarker() on the receiver's thread and passes every other event to
 * QObject.
 */
#include "audiosequencermarkereventlistener.h"

#include "audiosequencermarkerevent.h"

AudioSequencerMarkerEventListener::AudioSequencerMarkerEventListener(QObject* parent)
    : QObject(parent)
{
}

bool AudioSequencerMarkerEventListener::event(QEvent* event)
{
    if (event->type() == AudioSequencerMarkerEvent::customType()) {
        const auto* marker = static_cast<AudioSequencerMarkerEvent*>(event);
        newMarker(marker->id(), marker->position());
        // Returning true reports the event as handled.
        return true;
    }
    return QObject::event(event);
}
