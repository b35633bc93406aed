#ifndef GUIDODATE_H
#define GUIDODATE_H

#include <utility>
#include <vector>

// A date or a length in whole notes, as a reduced fraction.
struct GuidoDate
{
    int num;
    int denom;
};

inline bool operator==(const GuidoDate& a, const GuidoDate& b)
{
    return static_cast<long long>(a.num) * b.denom == static_cast<long long>(b.num) * a.denom;
}
inline bool operator!=(const GuidoDate& a, const GuidoDate& b) { return !(a == b); }
inline bool operator<(const GuidoDate& a, const GuidoDate& b)
{
    return static_cast<long long>(a.num) * b.denom < static_cast<long long>(b.num) * a.denom;
}

// The span of an event: first is its start, second its end.
class TimeSegment : public std::pair<GuidoDate, GuidoDate>
{
public:
    TimeSegment() : std::pair<GuidoDate, GuidoDate>(GuidoDate{0, 1}, GuidoDate{0, 1}) {}
    TimeSegment(const GuidoDate& start, const GuidoDate& end)
        : std::pair<GuidoDate, GuidoDate>(start, end) {}
    virtual ~TimeSegment() = default;
    TimeSegment(const TimeSegment&) = default;
    TimeSegment& operator=(const TimeSegment&) = default;

    bool empty() const { return !(first < second); }
};

// A rectangle in the coordinates of a page drawn at a given pixel size.
struct FloatRect
{
    float left;
    float top;
    float right;
    float bottom;

    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

// Voice and staff maps: one entry per event or staff segment, in time order.
typedef std::vector<std::pair<TimeSegment, FloatRect>> Time2GraphicMap;

#endif // GUIDODATE_H
