#ifndef GRMUSIC_H
#define GRMUSIC_H

#include "fraction.h"
#include "guidoengine.h"

#include <vector>

// One drawing operation of a laid-out page, in page units.
struct GRPrimitive
{
    enum Type
    {
        Glyph,
        Line,
        Polygon
    };

    Type type = Glyph;
    bool hasColor = false;  // otherwise the device's current colour
    VGColor color;
    unsigned int glyph = 0;
    float x = 0, y = 0;    // glyph origin or line start
    float x2 = 0, y2 = 0;  // line end
    float width = 0;       // line width
    int firstPoint = 0;    // polygon: points in GRPage::points
    int pointCount = 0;
};

// A rectangle of the voice or staff map, in page units.
struct GRMapEntry
{
    int index;  // voice or staff number, from 1
    Fraction start;
    Fraction end;
    FloatRect rect;
};

struct GRPage
{
    GuidoPageFormat format;
    std::vector<GRPrimitive> primitives;
    std::vector<float> pointsX;
    std::vector<float> pointsY;
    std::vector<GRMapEntry> events;  // in time order per voice
    std::vector<GRMapEntry> staffSegments;
    float contentRight = 0;   // right end of the widest system
    float contentBottom = 0;  // lowest point of the music
};

// A layout: the GR handle.
struct NodeGR
{
    NodeAR* ar = nullptr;
    GuidoLayoutSettings settings;
    GuidoPageFormat format;  // the format it was laid out with
    bool resized = false;
    std::vector<GRPage> pages;
};

// Lays out the music of ar into gr->pages with gr->settings and gr->format.
GuidoErrCode grLayout(NodeGR* gr);
// Shrinks every page to its music plus the margins.
void grResizePagesToMusic(NodeGR* gr);

#endif // GRMUSIC_H
