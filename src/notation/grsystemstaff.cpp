// The staff furniture of a system: header, bar lines and the brace.

#include "grsystem.h"

#include "smufl.h"

#include <algorithm>
#include <cmath>

using namespace GRModel;

namespace {

// Positions count half staff spaces downward from the top line: 0 is the top line, 3 the second
// space and -1 the space above the staff; posY turns them into y.
const int kSharpPositions[7] = {0, 3, -1, 2, 5, 1, 4};  // treble: F C G D A E B
const int kFlatPositions[7] = {4, 1, 5, 2, 6, 3, 7};    // treble: B E A D G C F

float posY(int position)
{
    return position * kHalfSpace;
}

int staffLines(const Music& music, int staff)
{
    return music.staves[staff].lines;
}

} // namespace

// One-line staves get a bar from one staff space to three below the top line, a short bar around
// the staff's middle; other staves span from the top line to four staff spaces down.
float GRSystem::barTop(int staff) const
{
    return staffLines(m_music, staff) == 1 ? kStaffSpace : 0;
}

float GRSystem::barBottom(int staff) const
{
    return staffLines(m_music, staff) == 1 ? 3 * kStaffSpace : 4 * kStaffSpace;
}

// The bar lines of a column, from x rightwards (or ending at the system's
// right end), one line through every run of adjacent staves that share them.
void GRSystem::drawBars(const Column& column, float x, bool endOfSystem)
{
    const int count = static_cast<int>(column.cells.size());
    // The loop has no increment: each pass either skips a staff without a bar or jumps past a
    // whole run.
    for (int first = 0; first < count;) {
        const Cell& cell = column.cells[first];
        if (!cell.bar) {
            ++first;
            continue;
        }
        int last = first;
        // A run grows while the next staff also has a bar of the same style, so a change of style
        // starts a new line; for example, bars Single, Single, Double give one line through staves
        // 0–1 and another on staff 2.
        while (last + 1 < count && column.cells[last + 1].bar &&
               column.cells[last + 1].barStyle == cell.barStyle)
            ++last;
        // At the system's end the whole drawn bar is right-aligned so that its right edge meets
        // m_right.
        float left = endOfSystem ? m_right - barDrawnWidth(cell.barStyle) : x;
        auto line = [&](float centre, float width) {
            // One span goes from the first staff's bar top to the last staff's bar bottom, so it
            // also crosses the gaps between the staves.
            addSpan(first, barTop(first), last, barBottom(last), centre, width);
        };
        // The first thin line fills left to left + kBarWidth; a double bar's second thin line
        // starts a kBarGap later, so its centre is at left + 1.5 kBarWidth + kBarGap.
        line(left + kBarWidth / 2, kBarWidth);
        if (cell.barStyle == BarDouble)
            line(left + 1.5f * kBarWidth + kBarGap, kBarWidth);
        else if (cell.barStyle == BarFinal)
            line(left + kBarWidth + kBarGap + kThickBarWidth / 2, kThickBarWidth);
        first = last + 1;
    }
}

void GRSystem::drawClef(int staff, Clef clef, float x)
{
    // Each clef is placed at the y of the line it marks; the last two arguments give its extent
    // from the top line, for example 1.5 spaces above to 5.7 below for the treble clef. ClefNone
    // draws nothing.
    switch (clef) {
    case ClefTreble:
        addGlyph(staff, Smufl::GClef, x, 3 * kStaffSpace, nullptr, -1.5f * kStaffSpace, 5.7f * kStaffSpace);
        break;
    case ClefBass:
        addGlyph(staff, Smufl::FClef, x, kStaffSpace, nullptr, 0, 3 * kStaffSpace);
        break;
    case ClefAlto:
        addGlyph(staff, Smufl::CClef, x, 2 * kStaffSpace, nullptr, 0, 4 * kStaffSpace);
        break;
    case ClefTenor:
        addGlyph(staff, Smufl::CClef, x, kStaffSpace, nullptr, -kStaffSpace, 3 * kStaffSpace);
        break;
    case ClefPercussion:
        addGlyph(staff, Smufl::PercussionClef, x, 2 * kStaffSpace, nullptr, kStaffSpace, 3 * kStaffSpace);
        break;
    case ClefNone:
        break;
    }
}

void GRSystem::drawKey(int staff, const StaffState& state, float x)
{
    // Nothing is drawn without a key, without a clef, or on a one-line staff.
    if (state.key == 0 || state.clef == ClefNone || staffLines(m_music, staff) == 1)
        return;
    int shift = 0;
    // The shift moves the treble pattern down in half spaces; for example, bass sharps start at
    // position 2, a staff space lower.
    switch (state.clef) {
    case ClefBass: shift = 2; break;
    case ClefAlto: shift = 1; break;
    case ClefTenor: shift = -1; break;
    default: break;
    }
    int count = std::min(std::abs(state.key), 7);
    for (int i = 0; i < count; ++i) {
        int p = (state.key > 0 ? kSharpPositions[i] : kFlatPositions[i]) + shift;
        // Example: one sharp on a tenor clef gives 0 - 1 = -1, which wraps to 6, three staff
        // spaces below the top line.
        if (state.clef == ClefTenor && state.key > 0 && p < 0)
            p += 7;  // tenor sharps start low, on F
        // Sharps and flats both step right by the sharp width, and each glyph reaches 1.5 staff
        // spaces above and below its y.
        addGlyph(staff, state.key > 0 ? Smufl::AccidentalSharp : Smufl::AccidentalFlat,
                 x + i * Smufl::kSharpWidth * kStaffSpace, posY(p), nullptr,
                 posY(p) - 1.5f * kStaffSpace, posY(p) + 1.5f * kStaffSpace);
    }
}

void GRSystem::drawMeter(int staff, const std::string& meter, float x)
{
    if (meter.empty())
        return;
    // The digits are centred within the meter's width less one staff space.
    float width = meterWidth(meter) - kStaffSpace;
    if (meter == "C" || meter == "C/") {
        addGlyph(staff, meter == "C" ? Smufl::TimeSigCommon : Smufl::TimeSigCut, x + 0.4f * kStaffSpace,
                 2 * kStaffSpace, nullptr, 0, 4 * kStaffSpace);
        return;
    }
    size_t slash = meter.find('/');
    auto row = [&](const std::string& text, float y) {
        float w = text.size() * Smufl::kTimeSigDigitWidth * kStaffSpace;
        float cx = x + (width - w) / 2;
        // A character other than a digit or '+' leaves a blank but still advances the pen.
        for (char c : text) {
            unsigned int glyph = 0;
            if (c >= '0' && c <= '9')
                glyph = Smufl::TimeSig0 + static_cast<unsigned int>(c - '0');
            else if (c == '+')
                glyph = Smufl::TimeSigPlus;
            if (glyph)
                addGlyph(staff, glyph, cx, y, nullptr, y - kStaffSpace, y + kStaffSpace);
            cx += Smufl::kTimeSigDigitWidth * kStaffSpace;
        }
    };
    // A meter without a slash is one row on the middle of the staff; "3/4" puts "3" one space down
    // and "4" three spaces down.
    if (slash == std::string::npos) {
        row(meter, 2 * kStaffSpace);
    } else {
        row(meter.substr(0, slash), kStaffSpace);
        row(meter.substr(slash + 1), 3 * kStaffSpace);
    }
}

void GRSystem::drawHeader(float left)
{
    const Column& first = m_music.columns[m_first];
    // The first column's state for each staff gives the clef, key and meter; the clef starts one
    // staff space after left.
    for (size_t s = 0; s < first.cells.size(); ++s) {
        const Cell& cell = first.cells[s];
        int staff = static_cast<int>(s);
        float x = left + kStaffSpace;
        drawClef(staff, cell.state.clef, x);
        x += clefWidth(cell.state.clef);
        if (cell.state.clef != ClefNone && staffLines(m_music, staff) > 1) {
            drawKey(staff, cell.state, x);
            x += keyWidth(cell.state.key);
        }
        if (cell.meterChange)
            drawMeter(staff, cell.state.meter, x);
    }
}

void GRSystem::drawPrefix(const Column& column, float x)
{
    drawBars(column, x, false);
    for (size_t s = 0; s < column.cells.size(); ++s) {
        const Cell& cell = column.cells[s];
        int staff = static_cast<int>(s);
        float cx = x;
        // After a bar, changes start 1.2 staff spaces past the bar's first thin line.
        if (cell.bar)
            cx += 1.2f * kStaffSpace + barDrawnWidth(cell.barStyle) - kBarWidth;
        if (cell.clefChange) {
            drawClef(staff, cell.state.clef, cx);
            cx += clefWidth(cell.state.clef);
        }
        if (cell.keyChange && cell.state.clef != ClefNone && staffLines(m_music, staff) > 1) {
            drawKey(staff, cell.state, cx);
            cx += keyWidth(cell.state.key);
        }
        if (cell.meterChange)
            drawMeter(staff, cell.state.meter, cx);
    }
}


// A brace left of the staves: each half a cubic curve from its tip to the
// point in the middle, the outer edge down and the inner one back up.
void GRSystem::addBrace(GRPage& page, float top, float bottom) const
{
    // The brace lies between m_left and m_staffLeft, with 0.35 staff spaces kept clear on each
    // side.
    const float right = m_staffLeft - 0.35f * kStaffSpace;
    const float width = right - (m_left + 0.35f * kStaffSpace);
    const float half = (bottom - top) / 2;
    const int steps = 16;
    GRPrimitive p;
    p.type = GRPrimitive::Polygon;
    // Points go straight into the page's arrays, so firstPoint is taken before any push; 4 edges ×
    // 17 points give 68 points.
    p.firstPoint = static_cast<int>(page.pointsX.size());
    // control points as fractions of the width (x, from the left) and of the half height (y)
    auto edge = [&](float c1, float c2, bool lower, bool upwards) {
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(upwards ? steps - i : i) / steps;
            float u = 1 - t;
            // x runs from 1 at the tip (t = 0) to 0 in the middle, so tips sit at right and the
            // middle at the far left; the inner edge's larger controls keep it further right,
            // which gives the brace its thickness.
            float fx = u * u * u + 3 * u * u * t * c1 + 3 * u * t * t * c2;
            // y reaches half at t = 1; lower edges mirror it up from bottom, and upwards reverses
            // t so the outline is traced in order.
            float fy = 3 * u * u * t * 0.1f + 3 * u * t * t * 0.9f + t * t * t;
            float y = lower ? bottom - fy * half : top + fy * half;
            page.pointsX.push_back(right - width + fx * width);
            page.pointsY.push_back(y);
        }
    };
    edge(0.0f, 0.55f, false, false);  // outer, top tip to middle
    edge(0.0f, 0.55f, true, true);    // outer, middle to bottom tip
    edge(0.4f, 0.85f, true, false);   // inner, bottom tip to middle
    edge(0.4f, 0.85f, false, true);   // inner, middle to top tip
    p.pointCount = static_cast<int>(page.pointsX.size()) - p.firstPoint;
    page.primitives.push_back(p);
}
