#ifndef ARMUSIC_H
#define ARMUSIC_H

#include "armusicalobject.h"
#include "timeunwrap.h"

#include <memory>
#include <string>
#include <vector>

// One voice (a sequence of the text): its objects in time order.
class ARMusicalVoice
{
public:
    std::vector<std::unique_ptr<ARMusicalObject>>& objects() { return m_objects; }
    const std::vector<std::unique_ptr<ARMusicalObject>>& objects() const { return m_objects; }
    // End of the voice's last event.
    const Fraction& duration() const { return m_duration; }
    void setDuration(const Fraction& duration) { m_duration = duration; }

    void goThrough(TimeUnwrap* walker) const;

private:
    std::vector<std::unique_ptr<ARMusicalObject>> m_objects;
    Fraction m_duration;
};

// The parsed music: its voices.
class ARMusic
{
public:
    std::vector<std::unique_ptr<ARMusicalVoice>>& voices() { return m_voices; }
    const std::vector<std::unique_ptr<ARMusicalVoice>>& voices() const { return m_voices; }
    // End of the longest voice.
    Fraction duration() const;

    // Walks voice 1 completely, then voice 2 and so on (see TimeUnwrap).
    void goThrough(TimeUnwrap* walker) const;

private:
    std::vector<std::unique_ptr<ARMusicalVoice>> m_voices;
};

// A parsed score: the AR handle. Layouts made from it share it; the last of
// GuidoFreeAR and GuidoFreeGR releases it.
struct NodeAR
{
    ARMusic* armusic = nullptr;
    std::vector<std::string> symbolPaths;
    int refCount = 1;
};

typedef NodeAR* ARHandler;
typedef const NodeAR* CARHandler;

#endif // ARMUSIC_H
