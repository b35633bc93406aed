#ifndef GRSYSTEM_H
#define GRSYSTEM_H

#include "grmodel.h"
#include "grmusic.h"

#include <vector>

// Draws one system (a line of staves) of prepared music: header, columns,
// notes, beams, ties and maps, with y relative to each staff's top line;
// place() moves it onto a page once the staves' heights are known. The
// staff furniture (header, bar lines, brace) is in grsystemstaff.cpp.
class GRSystem
{
public:
    GRSystem(GRModel::Music& music, int first, int last, int index);

    // Natural width of the system's columns and header.
    float naturalWidth() const;
    // left: x of the system's start on the page; width: room up to the right
    // margin; justify: stretch to fill it; barAtEnd: the next system begins
    // at a bar line, drawn here at the end.
    void layout(float left, float width, bool justify, bool barAtEnd);

    // Vertical offsets of the staves below the system's top, and the height.
    void stack(std::vector<float>& staffTops, float& height) const;
    void place(GRPage& page, float systemTop) const;

    float right() const { return m_right; }

private:
    struct Item
    {
        int staff;
        GRPrimitive primitive;
        int endStaff = -1;  // a line whose end is on another staff
    };
    struct MapItem
    {
        int staff;
        bool isStaff;
        GRMapEntry entry;
    };

    const VGColor* colorOf(const GRModel::Event& e) const;
    void addGlyph(int staff, unsigned int glyph, float x, float y, const VGColor* color,
                  float top, float bottom);
    void addLine(int staff, float x1, float y1, float x2, float y2, float width,
                 const VGColor* color);
    void addPolygon(int staff, const std::vector<float>& xs, const std::vector<float>& ys,
                    const VGColor* color);
    void addCurve(int staff, float x1, float y1, float x2, float y2, float direction, float apex, float middle,
                  float end, const VGColor* color);
    void addSpan(int staff, float y1, int endStaff, float y2, float x, float width);
    void extend(int staff, float top, float bottom);

    void drawHeader(float left);
    void drawPrefix(const GRModel::Column& column, float x);
    float barTop(int staff) const;
    float barBottom(int staff) const;
    void drawBars(const GRModel::Column& column, float x, bool endOfSystem);
    void addBrace(GRPage& page, float top, float bottom) const;
    void drawMeter(int staff, const std::string& meter, float x);
    void drawKey(int staff, const GRModel::StaffState& state, float x);
    void drawClef(int staff, GRModel::Clef clef, float x);
    void chooseStems();
    void drawEvent(GRModel::Event& e);
    void drawRest(GRModel::Event& e);
    void drawBeams(const std::vector<int>& group);
    void drawTuplets();
    void drawLinks();
    void addMaps();

    GRModel::Music& m_music;
    int m_first;
    int m_last;
    int m_index;
    float m_left = 0;
    float m_staffLeft = 0;  // right of the brace room
    float m_right = 0;
    float m_contentStart = 0;
    std::vector<Item> m_items;
    std::vector<float> m_pointsX;
    std::vector<float> m_pointsY;
    std::vector<MapItem> m_maps;
    std::vector<float> m_top;
    std::vector<float> m_bottom;
    std::vector<std::vector<int>> m_groups;  // beam groups (event indices)
    std::vector<std::vector<int>> m_voiceEvents;  // per voice: its events in this system
};

#endif // GRSYSTEM_H
