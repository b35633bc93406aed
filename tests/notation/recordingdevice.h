/*
 * Turns the engine's drawing calls into a list tests can query instead of pixels. Line, Polygon
 * and DrawMusicSymbol each append a Drawn entry tagged with the colour that was current at the
 * time. Every other drawing call, and every pixel copy, does nothing. Pen colour, pen width and
 * fill colour live on stacks whose bottom entry is never popped: Select calls overwrite the top
 * entry, and Push/Pop nest. record clears the list and draws one page at its own size, and
 * symbols, of and verticalLines then filter the result.
 */
#ifndef RECORDINGDEVICE_H
#define RECORDINGDEVICE_H

// A drawing device for the notation engine tests: it draws nothing and keeps
// every symbol, line and polygon with the colour it would have had, in page
// units.

#include "gsystemqt.h"
#include "guidoengine.h"
#include "vgdevice.h"


#include <algorithm>
#include <vector>

namespace NotationTest {

// One recorded call. Which fields mean something depends on kind; the rest keep their zero or
// empty defaults.
struct Drawn
{
    enum Kind
    {
        Symbol,
        Line,
        Polygon
    };
    Kind kind;
    VGColor color;
    // Glyph code from DrawMusicSymbol; stays 0 for lines and polygons.
    unsigned int symbol = 0;
    float x = 0, y = 0, x2 = 0, y2 = 0;  // symbol origin; line ends; polygon bounds
    float width = 0;                      // line width
    std::vector<float> xs, ys;            // polygon points
};

class RecordingDevice : public VGDevice
{
public:
    // Entries in call order. The list is public so tests can read it directly, and record clears
    // it each time.
    std::vector<Drawn> drawn;

    // The device always reports itself valid and BeginDraw always succeeds, so the engine goes on
    // to draw even though there is no painter.
    bool IsValid() const override { return true; }
    bool BeginDraw() override { return true; }
    void EndDraw() override {}
    void InvalidateRect(float, float, float, float) override {}

    // Path-style moves are not recorded; only complete Line calls are.
    void MoveTo(float, float) override {}
    void LineTo(float, float) override {}
    void Line(float x1, float y1, float x2, float y2) override
    {
        // A line takes the pen colour and width at the top of their stacks at the moment it is
        // drawn.
        Drawn d{Drawn::Line, m_pen.back()};
        d.x = x1;
        d.y = y1;
        d.x2 = x2;
        d.y2 = y2;
        d.width = m_width.back();
        drawn.push_back(d);
    }
    void Frame(float, float, float, float) override {}
    void Arc(float, float, float, float, float, float, float, float) override {}
    void Triangle(float, float, float, float, float, float) override {}
    void Polygon(const float* xs, const float* ys, int count) override
    {
        // A count of zero or less records nothing, which also keeps min_element and max_element
        // off an empty range.
        if (count <= 0)
            return;
        // A polygon takes the fill colour, and its four bound fields hold the bounding box. For
        // example, points (1,5), (4,2) and (3,8) give x 1, x2 4, y 2, y2 8.
        Drawn d{Drawn::Polygon, m_fill.back()};
        d.x = *std::min_element(xs, xs + count);
        d.x2 = *std::max_element(xs, xs + count);
        d.y = *std::min_element(ys, ys + count);
        d.y2 = *std::max_element(ys, ys + count);
        d.xs.assign(xs, xs + count);
        d.ys.assign(ys, ys + count);
        drawn.push_back(d);
    }
    void Rectangle(float, float, float, float) override {}

    void SetMusicFont(const VGFont* font) override { m_musicFont = font; }
    const VGFont* GetMusicFont() const override { return m_musicFont; }
    void SetTextFont(const VGFont* font) override { m_textFont = font; }
    const VGFont* GetTextFont() const override { return m_textFont; }

    // Selecting overwrites only the top entries. If a Push came before it, the matching Pop
    // discards the selection along with the pushed entry.
    void SelectPen(const VGColor& color, float width) override
    {
        m_pen.back() = color;
        m_width.back() = width;
    }
    void SelectFillColor(const VGColor& color) override { m_fill.back() = color; }
    void PushPen(const VGColor& color, float width) override
    {
        m_pen.push_back(color);
        m_width.push_back(width);
    }
    // Colour and width are popped separately, each stack keeping its last entry.
    void PopPen() override
    {
        PopPenColor();
        PopPenWidth();
    }
    void PushFillColor(const VGColor& color) override { m_fill.push_back(color); }
    void PopFillColor() override
    {
        // The bottom entry stays, so extra pops leave the initial black fill in place.
        if (m_fill.size() > 1)
            m_fill.pop_back();
    }
    void SetRasterOpMode(VRasterOpMode) override {}
    VRasterOpMode GetRasterOpMode() const override { return kOpCopy; }

    // There are no pixels here, so every copy form reports failure.
    bool CopyPixels(VGDevice*, float) override { return false; }
    bool CopyPixels(int, int, VGDevice*, int, int, int, int, float) override { return false; }
    bool CopyPixels(int, int, int, int, VGDevice*, float) override { return false; }
    bool CopyPixels(int, int, int, int, VGDevice*, int, int, int, int, float) override { return false; }

    // Scales multiply instead of replacing: two SetScale(2, 2) calls give 4 on each axis. Recorded
    // coordinates are stored unscaled all the same.
    void SetScale(float x, float y) override
    {
        m_xScale *= x;
        m_yScale *= y;
    }
    // Origin changes and coordinate conversions are ignored, so entries stay in the units the
    // engine passes in.
    void SetOrigin(float, float) override {}
    void OffsetOrigin(float, float) override {}
    void LogicalToDevice(float*, float*) const override {}
    void DeviceToLogical(float*, float*) const override {}
    float GetXScale() const override { return m_xScale; }
    float GetYScale() const override { return m_yScale; }
    float GetXOrigin() const override { return 0; }
    float GetYOrigin() const override { return 0; }
    void NotifySize(int, int) override {}
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }

    void DrawMusicSymbol(float x, float y, unsigned int symbol) override
    {
        // A glyph takes the font colour, not the pen colour.
        Drawn d{Drawn::Symbol, m_fontColor};
        d.symbol = symbol;
        d.x = x;
        d.y = y;
        drawn.push_back(d);
    }
    // Text is not recorded.
    void DrawString(float, float, const char*, int) override {}
    void SetFontColor(const VGColor& color) override { m_fontColor = color; }
    VGColor GetFontColor() const override { return m_fontColor; }
    void SetFontBackgroundColor(const VGColor&) override {}
    VGColor GetFontBackgroundColor() const override { return VGColor(); }
    void SetFontAlign(unsigned int align) override { m_align = align; }
    unsigned int GetFontAlign() const override { return m_align; }

    void SetDPITag(float) override {}
    float GetDPITag() const override { return -1; }
    void* GetBitMapPixels() override { return nullptr; }
    void ReleaseBitMapPixels() override {}
    const char* GetImageData(const char*& data, int& length) override
    {
        data = nullptr;
        length = 0;
        return nullptr;
    }
    void ReleaseImageData(const char*) const override {}
    // Hands out the system that was built without a painter. The member is mutable because this
    // getter is const.
    VGSystem* getVGSystem() const override { return &m_system; }
    void* GetNativeContext() const override { return nullptr; }

    void SelectPenColor(const VGColor& color) override { m_pen.back() = color; }
    void SelectPenWidth(float width) override { m_width.back() = width; }
    void PushPenColor(const VGColor& color) override { m_pen.push_back(color); }
    void PopPenColor() override
    {
        if (m_pen.size() > 1)
            m_pen.pop_back();
    }
    void PushPenWidth(float width) override { m_width.push_back(width); }
    void PopPenWidth() override
    {
        if (m_width.size() > 1)
            m_width.pop_back();
    }

    // Draws page `page` of a layout, in page units (one device unit per unit).
    GuidoErrCode record(GRHandler gr, int page = 1)
    {
        drawn.clear();
        GuidoPageFormat format;
        GuidoErrCode result = GuidoGetPageFormat(gr, page, &format);
        if (result != guidoNoErr)
            return result;
        // The drawing area is the page size truncated to ints, with a minimum of 1. For example, a
        // 595.3 x 841.9 page gives 595 x 841.
        GuidoOnDrawDesc desc{gr, this, page, {true, 0, 0, 0, 0}, 0, 0, 0,
                             std::max(1, int(format.width)), std::max(1, int(format.height)), 0};
        return GuidoOnDraw(&desc);
    }

    // Copies every recorded glyph with that code, in drawing order.
    std::vector<Drawn> symbols(unsigned int symbol) const
    {
        std::vector<Drawn> result;
        for (const Drawn& d : drawn) {
            if (d.kind == Drawn::Symbol && d.symbol == symbol)
                result.push_back(d);
        }
        return result;
    }

    // Copies every entry of one kind, in drawing order.
    std::vector<Drawn> of(Drawn::Kind kind) const
    {
        std::vector<Drawn> result;
        for (const Drawn& d : drawn) {
            if (d.kind == kind)
                result.push_back(d);
        }
        return result;
    }

    // Vertical lines, left to right.
    std::vector<Drawn> verticalLines() const
    {
        std::vector<Drawn> result;
        for (const Drawn& d : drawn) {
            // A vertical line has equal x ends and different y ends, so zero-length lines are left
            // out. The comparison is exact float equality.
            if (d.kind == Drawn::Line && d.x == d.x2 && d.y != d.y2)
                result.push_back(d);
        }
        // stable_sort keeps drawing order among lines that share an x.
        std::stable_sort(result.begin(), result.end(), [](const Drawn& a, const Drawn& b) { return a.x < b.x; });
        return result;
    }

private:
    // Built with a null painter; it is only ever handed out through getVGSystem.
    mutable GSystemQt m_system{nullptr};
    const VGFont* m_musicFont = nullptr;
    const VGFont* m_textFont = nullptr;
    // Each stack starts with one entry (black, or width 1) that pops never remove, so back()
    // always has an element.
    std::vector<VGColor> m_pen{VGColor(0, 0, 0)};
    std::vector<float> m_width{1.0f};
    std::vector<VGColor> m_fill{VGColor(0, 0, 0)};
    VGColor m_fontColor{0, 0, 0};
    unsigned int m_align = 0;
    float m_xScale = 1;
    float m_yScale = 1;
};

} // namespace NotationTest

#endif // RECORDINGDEVICE_H
