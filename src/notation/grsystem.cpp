/*
 * Lays out one system, the columns first to last of a GRModel::Music, in coordinates relative to
 * each staff's top line, then moves it onto a page. layout fixes column x positions with optional
 * justification, draws staff lines, header and bars, and gives each event its headX and system. It
 * then chooses stems and beam groups and draws heads, rests, beams, tuplet numbers, ties and
 * slurs, and builds the voice and staff maps, in that order because later steps read the positions
 * and extents earlier ones wrote. Each drawing goes through an add method that records an Item
 * with its staff and widens that staff's m_top and m_bottom. stack turns those extents into staff
 * offsets, and place writes the shifted primitives, points and maps into a GRPage.
 */
#include "grsystem.h"

#include "smufl.h"

#include <algorithm>
#include <cmath>

using namespace GRModel;

namespace {

// A null colour leaves the device's current one.
GRPrimitive primitive(GRPrimitive::Type type, const VGColor* color)
{
    GRPrimitive result;
    result.type = type;
    if (color) {
        result.hasColor = true;
        result.color = *color;
    }
    return result;
}

// Positions count half spaces down from the top line, so y grows downward and position 4, the
// middle line, is at two spaces.
float posY(int position)
{
    return position * kHalfSpace;
}

// Beams and flags a written value carries: 1 for an eighth, 2 for a sixteenth.
int beamLevels(const Fraction& base)
{
    int levels = 0;
    Fraction v = base;
    // Counts the doublings needed to reach a quarter: 1/8 takes one, 1/32 three, quarters and
    // longer none, and the count stops at 8.
    while (v < Fraction(1, 4) && levels < 8) {
        v = v * Fraction(2);
        ++levels;
    }
    return levels;
}

// One head of the event's value, unlike headWidth, which doubles for seconds.
float singleHeadWidth(const Event& e)
{
    if (!(e.base < Fraction(2)))
        return Smufl::kDoubleWholeNoteheadWidth * kStaffSpace;
    if (!(e.base < Fraction(1)))
        return Smufl::kWholeNoteheadWidth * kStaffSpace;
    return Smufl::kNoteheadWidth * kStaffSpace;
}

unsigned int headGlyph(const Event& e)
{
    if (!(e.base < Fraction(2)))
        return Smufl::NoteheadDoubleWhole;
    if (!(e.base < Fraction(1)))
        return Smufl::NoteheadWhole;
    if (!(e.base < Fraction(1, 2)))
        return Smufl::NoteheadHalf;
    return Smufl::NoteheadBlack;
}

bool hasStem(const Event& e)
{
    // Whole notes and longer have no stem.
    return e.base < Fraction(1);
}

int staffLines(const Music& music, int staff)
{
    return music.staves[staff].lines;
}

} // namespace

GRSystem::GRSystem(Music& music, int first, int last, int index)
    : m_music(music), m_first(first), m_last(last), m_index(index)
{
    // Extents start as the five-line staff itself, from the top line at 0 to the bottom line at
    // four spaces, and only grow.
    m_top.assign(music.staves.size(), 0.0f);
    m_bottom.assign(music.staves.size(), 4 * kStaffSpace);
    // The events of each voice in this system: a slice of the voice's list,
    // whose columns increase.
    for (const std::vector<int>& list : music.voiceEvents) {
        // lower_bound finds the first event at column first or later, upper_bound the first past
        // last; a voice with nothing here gets an empty slice.
        auto begin = std::lower_bound(list.begin(), list.end(), first,
                                      [&](int e, int column) { return music.events[e].column < column; });
        auto end = std::upper_bound(begin, list.end(), last,
                                    [&](int column, int e) { return column < music.events[e].column; });
        m_voiceEvents.emplace_back(begin, end);
    }
}

// Width at stretch 1, summed exactly as layout places the columns; the first column's prefix is
// left out because the header shows its signatures.
float GRSystem::naturalWidth() const
{
    float width = headerWidth(m_music.columns[m_first], m_music.staves) + carriedLinkRoom(m_music, m_first);
    for (int c = m_first; c <= m_last; ++c) {
        const Column& column = m_music.columns[c];
        width += (c > m_first ? column.prefixWidth : 0) + column.accidentalWidth + column.space;
    }
    return width;
}

const VGColor* GRSystem::colorOf(const Event& e) const
{
    return e.hasColor ? &e.color : nullptr;
}

// Extents are staff-relative and go negative above the top line.
void GRSystem::extend(int staff, float top, float bottom)
{
    m_top[staff] = std::min(m_top[staff], top);
    m_bottom[staff] = std::max(m_bottom[staff], bottom);
}

void GRSystem::addGlyph(int staff, unsigned int glyph, float x, float y, const VGColor* color,
                        float top, float bottom)
{
    Item item{staff, primitive(GRPrimitive::Glyph, color)};
    item.primitive.glyph = glyph;
    item.primitive.x = x;
    item.primitive.y = y;
    m_items.push_back(item);
    extend(staff, top, bottom);
}

void GRSystem::addLine(int staff, float x1, float y1, float x2, float y2, float width,
                       const VGColor* color)
{
    Item item{staff, primitive(GRPrimitive::Line, color)};
    item.primitive.x = x1;
    item.primitive.y = y1;
    item.primitive.x2 = x2;
    item.primitive.y2 = y2;
    item.primitive.width = width;
    m_items.push_back(item);
    extend(staff, std::min(y1, y2), std::max(y1, y2));
}

// A line from one staff to another: its start is placed with the first, its
// end with the second.
void GRSystem::addSpan(int staff, float y1, int endStaff, float y2, float x, float width)
{
    // endStaff tells place to shift y2 by the second staff's offset instead of the first's.
    Item item{staff, primitive(GRPrimitive::Line, nullptr), endStaff};
    item.primitive.x = x;
    item.primitive.y = y1;
    item.primitive.x2 = x;
    item.primitive.y2 = y2;
    item.primitive.width = width;
    m_items.push_back(item);
    // Only the two endpoints widen their staves; the length between them claims no room.
    extend(staff, y1, y1);
    extend(endStaff, y2, y2);
}

void GRSystem::addPolygon(int staff, const std::vector<float>& xs, const std::vector<float>& ys,
                          const VGColor* color)
{
    Item item{staff, primitive(GRPrimitive::Polygon, color)};
    // Points go into the system's own arrays; firstPoint indexes them there, and place rebases it
    // onto the page arrays.
    item.primitive.firstPoint = static_cast<int>(m_pointsX.size());
    item.primitive.pointCount = static_cast<int>(xs.size());
    m_pointsX.insert(m_pointsX.end(), xs.begin(), xs.end());
    m_pointsY.insert(m_pointsY.end(), ys.begin(), ys.end());
    m_items.push_back(item);
    for (float y : ys)
        extend(staff, y, y);
}

// A tie or slur: two quadratic curves, the outer one and the inner one
// back, `middle` thick in the middle and `end` thick at the ends, so that
// the ends stay visible at the notes they join.
void GRSystem::addCurve(int staff, float x1, float y1, float x2, float y2, float direction,
                        float apex, float middle, float end, const VGColor* color)
{
    // Placing the control point at the chord midpoint plus twice the apex makes the quadratic
    // reach the apex at t = 0.5, where it lies halfway to its control offset. The second pass runs
    // t backwards so the outline closes, and with its ends moved by end and its control lowered by
    // middle - end, the band is end thick at the ends and middle thick at the centre.
    const int steps = 16;
    std::vector<float> xs, ys;
    float mx = (x1 + x2) / 2;
    float my = (y1 + y2) / 2;
    for (int pass = 0; pass < 2; ++pass) {
        // the inner curve's ends lie `end` nearer the notes
        float shift = pass == 0 ? 0 : -end * direction;
        float control = 2 * (pass == 0 ? apex : apex - (middle - end)) * direction;
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(pass == 0 ? i : steps - i) / steps;
            float u = 1 - t;
            xs.push_back(u * u * x1 + 2 * u * t * mx + t * t * x2);
            ys.push_back(u * u * (y1 + shift) + 2 * u * t * (my + shift + control) + t * t * (y2 + shift));
        }
    }
    addPolygon(staff, xs, ys, color);
}

void GRSystem::layout(float left, float width, bool justify, bool barAtEnd)
{
    m_left = left;
    float natural = naturalWidth();
    float spaces = 0;
    for (int c = m_first; c <= m_last; ++c)
        spaces += m_music.columns[c].space;
    float stretch = 1;
    // Justification stretches only the spring spaces, never prefixes or accidentals: natural 900,
    // width 1000 and spaces 500 give a stretch of 1.2, adding exactly the missing 100.
    if (justify && spaces > 0 && natural < width)
        stretch = 1 + (width - natural) / spaces;

    m_staffLeft = left + braceRoom(m_music.staves);
    drawHeader(m_staffLeft);
    // Content starts after the header; the room for a carried tie or slur follows it, and such a
    // curve begins inside that room.
    float x = left + headerWidth(m_music.columns[m_first], m_music.staves);
    m_contentStart = x;
    x += carriedLinkRoom(m_music, m_first);
    for (int c = m_first; c <= m_last; ++c) {
        Column& column = m_music.columns[c];
        column.x = x;
        // The first column's signatures belong to the header, so only later columns draw their
        // prefix.
        if (c > m_first) {
            drawPrefix(column, x);
            x += column.prefixWidth;
        }
        x += column.accidentalWidth;
        column.headX = x;
        x += column.space * stretch;
        column.end = x;
    }
    m_right = x;
    const int staves = static_cast<int>(m_music.staves.size());
    for (int staff = 0; staff < staves; ++staff) {
        // A one-line staff has its line in the middle, at two spaces; other staves draw five lines
        // one space apart.
        if (staffLines(m_music, staff) == 1) {
            addLine(staff, m_staffLeft, 2 * kStaffSpace, m_right, 2 * kStaffSpace, kStaffLineWidth, nullptr);
        } else {
            for (int l = 0; l < 5; ++l)
                addLine(staff, m_staffLeft, l * kStaffSpace, m_right, l * kStaffSpace, kStaffLineWidth, nullptr);
        }
    }
    // A line at the left edge joins every staff of a multi-staff system.
    if (staves > 1)
        addSpan(0, barTop(0), staves - 1, barBottom(staves - 1), m_staffLeft + kBarWidth / 2, kBarWidth);
    // columns[m_last + 1] is read here, so barAtEnd needs a column after this system's last.
    if (barAtEnd)
        drawBars(m_music.columns[m_last + 1], 0, true);

    for (int c = m_first; c <= m_last; ++c) {
        const std::vector<Cell>& cells = m_music.columns[c].cells;
        for (size_t s = 0; s < cells.size(); ++s) {
            if (cells[s].event < 0)
                continue;
            Event& e = m_music.events[cells[s].event];
            // The system number stored here is what chooseStems, drawTuplets and drawLinks later
            // test, and drawLinks also reads it for the other end of a link.
            e.system = m_index;
            e.headX = m_music.columns[c].headX;
            if (e.wholeBar) {
                // A whole-bar rest is centred between the bar before it, or the content start in
                // the first column, and the next bar in the system, or the right end less any end
                // bar.
                float from = c == m_first ? m_contentStart : m_music.columns[c].headX - m_music.columns[c].accidentalWidth;
                if (c > m_first && cells[s].bar && !cells[s].clefChange && !cells[s].keyChange &&
                    !cells[s].meterChange)
                    from = m_music.columns[c].x + barDrawnWidth(cells[s].barStyle);
                float to = m_right;
                if (barAtEnd && m_music.columns[m_last + 1].cells[s].bar)
                    to -= barDrawnWidth(m_music.columns[m_last + 1].cells[s].barStyle);
                for (int n = c + 1; n <= m_last; ++n) {
                    if (m_music.columns[n].cells[s].bar) {
                        to = m_music.columns[n].x;
                        break;
                    }
                }
                e.headX = (from + to - e.headWidth) / 2;
            }
        }
    }
    // Stems are chosen only once every event has its system and headX.
    chooseStems();
    for (int c = m_first; c <= m_last; ++c) {
        for (const Cell& cell : m_music.columns[c].cells) {
            if (cell.event < 0)
                continue;
            Event& e = m_music.events[cell.event];
            if (e.isEmpty)
                continue;
            if (e.notes.empty())
                drawRest(e);
            else
                drawEvent(e);
        }
    }
    // Beams come after all events because drawEvent has given each member its stemX.
    for (const std::vector<int>& group : m_groups)
        drawBeams(group);
    // Tuplets and links read the top, bottom and stem ends the drawing above has set.
    drawTuplets();
    drawLinks();
    addMaps();
}

// Stem directions, and the beam groups: notes of an eighth or shorter in
// one beat of the meter, without rests between them.
void GRSystem::chooseStems()
{
    m_groups.clear();
    for (const std::vector<int>& list : m_voiceEvents) {
        std::vector<int> group;
        Fraction groupBar;
        int64_t groupBeat = -1;
        auto flush = [&]() {
            // A lone note is never beamed and keeps its flag.
            if (group.size() > 1)
                m_groups.push_back(group);
            group.clear();
        };
        for (int index : list) {
            Event& e = m_music.events[index];
            if (e.system != m_index)
                continue;
            e.beamed = false;
            if (!e.notes.empty()) {
                // Position 4 is the middle line, and the sum of the outer notes' distances from it
                // decides: positions 6 and 8 give 2 + 4 = 6, below the middle, so the stem goes
                // up. A sum of zero goes down, and a one-line staff always goes up.
                int sum = e.notes.front().position - 4 + e.notes.back().position - 4;
                e.stemUp = e.oneLine || sum > 0;
            }
            // A rest, an empty event, or a quarter or longer closes any open group.
            bool beamable = !e.notes.empty() && beamLevels(e.base) > 0;
            if (!beamable) {
                flush();
                continue;
            }
            // The beat index is the whole part of the offset in the bar over the beat unit: in
            // 4/4, eighths at 0 and 1/8 share beat 0, and one at 1/4 is in beat 1 and starts a new
            // group, as does a new bar.
            Fraction offset = (e.date - e.barDate) / e.beat;
            int64_t beat = offset.isValid() && offset.den() != 0 ? offset.num() / offset.den() : -1;
            if (!group.empty() && (beat != groupBeat || e.barDate != groupBar))
                flush();
            group.push_back(index);
            groupBeat = beat;
            groupBar = e.barDate;
        }
        flush();
    }
    // A whole group takes one direction from the sum over all its members, and any one-line member
    // forces it up.
    for (const std::vector<int>& group : m_groups) {
        int sum = 0;
        bool oneLine = false;
        for (int index : group) {
            const Event& e = m_music.events[index];
            sum += e.notes.front().position - 4 + e.notes.back().position - 4;
            oneLine = oneLine || e.oneLine;
        }
        for (int index : group) {
            m_music.events[index].stemUp = oneLine || sum > 0;
            m_music.events[index].beamed = true;
        }
    }
}

void GRSystem::drawEvent(Event& e)
{
    int staff = e.voice;
    const VGColor* color = colorOf(e);
    float head = singleHeadWidth(e);
    // Heads wider than one head mean the chord holds a second.
    bool cluster = e.headWidth > head + 1;
    // With the stem down the main heads move right by a head less a stem, so displaced heads land
    // back at headX and every head stays within headWidth.
    float normal = (!e.stemUp && cluster) ? e.headX + head - kStemWidth : e.headX;
    unsigned int glyph = headGlyph(e);

    // Heads: in a second, the upper note (stem up) or the lower note (stem
    // down) goes to the other side of the stem.
    int n = static_cast<int>(e.notes.size());
    for (int k = 0; k < n; ++k)
        e.notes[k].otherSide = false;
    // Starting from the note at the stem's base, a head a second from one still in place is
    // displaced: positions 4, 5, 6 with stem up give normal, displaced, normal.
    if (e.stemUp) {
        for (int k = n - 2; k >= 0; --k) {
            if (e.notes[k + 1].position - e.notes[k].position == 1 && !e.notes[k + 1].otherSide)
                e.notes[k].otherSide = true;
        }
    } else {
        for (int k = 1; k < n; ++k) {
            if (e.notes[k].position - e.notes[k - 1].position == 1 && !e.notes[k - 1].otherSide)
                e.notes[k].otherSide = true;
        }
    }
    for (NoteLayout& nl : e.notes) {
        float x = normal;
        if (nl.otherSide)
            x = e.stemUp ? normal + head - kStemWidth : normal - head + kStemWidth;
        nl.x = x;
        nl.y = posY(nl.position);
        // A note's own colour wins over the event's.
        const VGColor* noteColor = nl.note->hasColor() ? &nl.note->color() : color;
        addGlyph(staff, glyph, x, nl.y, noteColor, nl.y - kHalfSpace, nl.y + kHalfSpace);
        if (nl.accidental) {
            addGlyph(staff, nl.accidental, e.headX - nl.accidentalOffset, nl.y, noteColor,
                     nl.y - 1.5f * kStaffSpace, nl.y + 1.5f * kStaffSpace);
        }
        for (int d = 0; d < e.dots; ++d) {
            // A dot on a line, an even position, moves up into the space above.
            float dy = (nl.position % 2 == 0) ? posY(nl.position - 1) : nl.y;
            addGlyph(staff, Smufl::AugmentationDot,
                     e.headX + e.headWidth + 0.3f * kStaffSpace + d * 0.5f * kStaffSpace, dy,
                     noteColor, dy - 0.2f * kStaffSpace, dy + 0.2f * kStaffSpace);
        }
    }

    // Ledger lines above and below the staff.
    if (!e.oneLine) {
        float lx1 = e.headX - 0.35f * kStaffSpace;
        float lx2 = e.headX + e.headWidth + 0.35f * kStaffSpace;
        // Ledger lines fall on every even position beyond the staff reaching the outer note: a
        // note at -3 gets one at -2, a note at -4 two; below, from 10 downward.
        for (int p = -2; p >= e.notes.front().position; p -= 2)
            addLine(staff, lx1, posY(p), lx2, posY(p), kLedgerWidth, color);
        for (int p = 10; p <= e.notes.back().position; p += 2)
            addLine(staff, lx1, posY(p), lx2, posY(p), kLedgerWidth, color);
    }

    float top = e.notes.front().position * kHalfSpace;
    float bottom = e.notes.back().position * kHalfSpace;
    e.top = top - kHalfSpace;
    e.bottom = bottom + kHalfSpace;
    if (!hasStem(e))
        return;
    int levels = beamLevels(e.base);
    if (e.stemUp) {
        e.stemX = normal + head - kStemWidth / 2;
        if (!e.beamed) {
            // An unbeamed stem is kStemLength long plus 0.75 space for each flag beyond two, and
            // reaches at least the middle line.
            e.stemEnd = std::min(top - kStemLength - std::max(0, levels - 2) * 0.75f * kStaffSpace,
                                 2 * kStaffSpace);
        }
    } else {
        e.stemX = normal + kStemWidth / 2;
        if (!e.beamed) {
            e.stemEnd = std::max(bottom + kStemLength + std::max(0, levels - 2) * 0.75f * kStaffSpace,
                                 2 * kStaffSpace);
        }
    }
    if (e.beamed)
        return;  // drawBeams draws the stem to the beam
    // The stem starts 0.17 space inside the far head so it meets it.
    float from = e.stemUp ? bottom - 0.17f * kStaffSpace : top + 0.17f * kStaffSpace;
    addLine(staff, e.stemX, from, e.stemX, e.stemEnd, kStemWidth, color);
    e.top = std::min(e.top, e.stemEnd);
    e.bottom = std::max(e.bottom, e.stemEnd);
    if (levels > 0) {
        int flag = std::min(levels, 5) - 1;
        // The flag glyph steps by two per level from the eighth's, with the next glyph for a stem
        // down; five levels or more use the fifth.
        unsigned int flagGlyph = Smufl::Flag8thUp + 2 * static_cast<unsigned int>(flag) + (e.stemUp ? 0 : 1);
        float extent = (1.0f + 0.75f * flag) * kStaffSpace;
        addGlyph(staff, flagGlyph, e.stemX - kStemWidth / 2, e.stemEnd, color,
                 e.stemUp ? e.stemEnd : e.stemEnd - extent, e.stemUp ? e.stemEnd + extent : e.stemEnd);
    }
}

void GRSystem::drawRest(Event& e)
{
    int staff = e.voice;
    const VGColor* color = colorOf(e);
    unsigned int glyph;
    float y = 2 * kStaffSpace;
    float x = e.headX;
    int dots = e.dots;
    // A whole-bar rest of less than two wholes uses the whole rest glyph, moved to the middle of
    // the event's width, without dots.
    if (e.wholeBar && e.base < Fraction(2)) {
        // hangs from the fourth line (the one line of a percussion staff)
        glyph = Smufl::RestWhole;
        y = e.oneLine ? 2 * kStaffSpace : kStaffSpace;
        x += (e.headWidth - Smufl::kWholeRestWidth * kStaffSpace) / 2;
        dots = 0;
    } else if (!(e.base < Fraction(2))) {
        glyph = Smufl::RestWhole - 1;
        y = kStaffSpace;
    } else if (!(e.base < Fraction(1))) {
        glyph = Smufl::RestWhole;
        y = kStaffSpace;
    } else {
        // Shorter values offset from the whole rest by their beam levels plus two: 2 for a
        // quarter, 3 for an eighth, at most 7; halves use offset 1 and two wholes or more the
        // glyph before the whole rest.
        glyph = Smufl::RestWhole + static_cast<unsigned int>(std::min(beamLevels(e.base) + 2, 7));
        if (!(e.base < Fraction(1, 2)))
            glyph = Smufl::RestWhole + 1;
    }
    // Every rest claims the same extent, one to three spaces, whatever its glyph.
    addGlyph(staff, glyph, x, y, color, kStaffSpace, 3 * kStaffSpace);
    for (int d = 0; d < dots; ++d) {
        float dy = 1.5f * kStaffSpace;
        addGlyph(staff, Smufl::AugmentationDot,
                 e.headX + e.headWidth + 0.3f * kStaffSpace + d * 0.5f * kStaffSpace, dy, color,
                 dy - 0.2f * kStaffSpace, dy + 0.2f * kStaffSpace);
    }
    e.top = kStaffSpace;
    e.bottom = 3 * kStaffSpace;
}

void GRSystem::drawBeams(const std::vector<int>& group)
{
    Event& first = m_music.events[group.front()];
    Event& last = m_music.events[group.back()];
    int staff = first.voice;
    // A beam joins several notes: the colour of one of them is not its own.
    const VGColor* color = nullptr;
    bool up = first.stemUp;
    int maxLevels = 1;
    for (int index : group)
        maxLevels = std::max(maxLevels, beamLevels(m_music.events[index].base));
    // Each beam level beyond the first lengthens the ideal stems by half a space.
    float extra = (maxLevels - 1) * 0.5f * kStaffSpace;
    std::vector<float> tips;
    for (int index : group) {
        const Event& e = m_music.events[index];
        float top = posY(e.notes.front().position);
        float bottom = posY(e.notes.back().position);
        // Each member's ideal stem end is found as for an unbeamed stem, reaching at least the
        // middle line.
        float tip = up ? std::min(top - kStemLength - extra, 2 * kStaffSpace)
                       : std::max(bottom + kStemLength + extra, 2 * kStaffSpace);
        tips.push_back(tip);
    }
    float dx = last.stemX - first.stemX;
    // The rise is the tip difference between the group's ends, capped at one space either way.
    float rise = std::max(-kStaffSpace, std::min(kStaffSpace, tips.back() - tips.front()));
    float slope = dx > 0 ? rise / dx : 0;
    // The line is moved until it clears every tip, taking the smallest intercept for stems up, so
    // no stem ends short of its ideal length.
    float y0 = up ? 1e9f : -1e9f;
    for (size_t i = 0; i < group.size(); ++i) {
        float candidate = tips[i] - slope * (m_music.events[group[i]].stemX - first.stemX);
        y0 = up ? std::min(y0, candidate) : std::max(y0, candidate);
    }
    auto lineAt = [&](float x) { return y0 + slope * (x - first.stemX); };

    for (int index : group) {
        Event& e = m_music.events[index];
        e.stemEnd = lineAt(e.stemX);
        float top = posY(e.notes.front().position);
        float bottom = posY(e.notes.back().position);
        float from = up ? bottom - 0.17f * kStaffSpace : top + 0.17f * kStaffSpace;
        addLine(staff, e.stemX, from, e.stemX, e.stemEnd, kStemWidth, colorOf(e));
        e.top = std::min(e.top, e.stemEnd - (up ? 0 : kBeamThickness));
        e.bottom = std::max(e.bottom, e.stemEnd + (up ? kBeamThickness : 0));
    }
    auto beam = [&](float xa, float xb, int level) {
        // Further beams step kBeamDistance toward the heads, and each beam's thickness also grows
        // toward the heads.
        float offset = (level - 1) * kBeamDistance * (up ? 1 : -1);
        float ya = lineAt(xa) + offset;
        float yb = lineAt(xb) + offset;
        float t = up ? kBeamThickness : -kBeamThickness;
        addPolygon(staff, {xa, xb, xb, xa}, {ya, yb, yb + t, ya + t}, color);
    };
    float half = kStemWidth / 2;
    beam(first.stemX - half, last.stemX + half, 1);
    // Secondary beams join neighbours that both have the level; a member that has it alone gets a
    // one-space stub, pointing back if it ends the group and forward otherwise. In eighth,
    // sixteenth, sixteenth only the last two share a second beam.
    for (int level = 2; level <= maxLevels; ++level) {
        for (size_t i = 0; i < group.size(); ++i) {
            const Event& e = m_music.events[group[i]];
            if (beamLevels(e.base) < level)
                continue;
            bool next = i + 1 < group.size() && beamLevels(m_music.events[group[i + 1]].base) >= level;
            bool previous = i > 0 && beamLevels(m_music.events[group[i - 1]].base) >= level;
            if (next) {
                beam(e.stemX - half, m_music.events[group[i + 1]].stemX + half, level);
            } else if (!previous) {
                if (i + 1 == group.size())
                    beam(e.stemX - kStaffSpace, e.stemX + half, level);
                else
                    beam(e.stemX - half, e.stemX + kStaffSpace, level);
            }
        }
    }
}

// Tuplet numbers over runs of tuplet values that add up to a plain value.
void GRSystem::drawTuplets()
{
    for (const std::vector<int>& list : m_voiceEvents) {
        std::vector<int> run;
        Fraction sum;
        int factor = 1;
        for (int index : list) {
            const Event& e = m_music.events[index];
            // An event outside the system, empty, plain or of another factor closes the open run;
            // only the last of these opens a new run with itself.
            if (e.system != m_index || e.isEmpty || e.tuplet == 1 || (factor != 1 && e.tuplet != factor)) {
                run.clear();
                sum = Fraction();
                factor = 1;
                if (e.system != m_index || e.isEmpty || e.tuplet == 1)
                    continue;
            }
            run.push_back(index);
            factor = e.tuplet;
            sum = sum + e.duration;
            int64_t den = sum.den();
            // The run closes when its total is a binary length: three 1/12 notes add to 1/12, 1/6
            // and then 1/4, whose denominator is a power of two, so a 3 is drawn.
            if (sum.isValid() && den > 0 && (den & (den - 1)) == 0) {
                const Event& a = m_music.events[run.front()];
                const Event& b = m_music.events[run.back()];
                float top = 0;
                for (int i : run)
                    top = std::min(top, m_music.events[i].top);
                std::string digits = std::to_string(factor);
                float w = digits.size() * Smufl::kTupletDigitWidth * kStaffSpace;
                // The number is centred between the first head and the right edge of the last.
                float x = (a.headX + b.headX + b.headWidth) / 2 - w / 2;
                // It sits 0.6 space above the run's highest top, which may be a stem or beam end.
                float y = top - 0.6f * kStaffSpace;
                for (char c : digits) {
                    addGlyph(a.voice, Smufl::Tuplet0 + static_cast<unsigned int>(c - '0'), x, y,
                             colorOf(a), y - 1.5f * kStaffSpace, y);
                    x += Smufl::kTupletDigitWidth * kStaffSpace;
                }
                run.clear();
                sum = Fraction();
                factor = 1;
            }
        }
    }
}

void GRSystem::drawLinks()
{
    // Links come from both ends' events; one whose start is also in this system is taken only from
    // the start, so none is drawn twice here.
    std::vector<int> here;
    for (const std::vector<int>& list : m_voiceEvents) {
        for (int index : list) {
            for (int l : m_music.eventLinks[index]) {
                const Link& link = m_music.links[l];
                // a link with both ends here is drawn once, from its start
                if (link.toEvent == index && m_music.events[link.fromEvent].system == m_index)
                    continue;
                here.push_back(l);
            }
        }
    }
    for (int l : here) {
        const Link& link = m_music.links[l];
        const Event& a = m_music.events[link.fromEvent];
        const Event& b = m_music.events[link.toEvent];
        // A link is drawn only when this system lies within the systems stored on its two events.
        if (a.system > m_index || b.system < m_index)
            continue;
        const NoteLayout& na = a.notes[link.fromNote];
        const NoteLayout& nb = b.notes[link.toNote];
        const VGColor* color = na.note->hasColor() ? &na.note->color() : colorOf(a);
        float direction;
        // A tie in a chord curves away from the chord's middle: notes in the upper half bend up,
        // the rest down. Other ties and all slurs bend away from the stem, and +1 is downward
        // since y grows down.
        if (a.notes.size() > 1 && !link.slur)
            direction = link.fromNote < static_cast<int>(a.notes.size()) / 2 ? -1.0f : 1.0f;
        else
            direction = a.stemUp ? 1.0f : -1.0f;
        float head = singleHeadWidth(a);
        float x1, y1, x2, y2;
        if (link.slur) {
            // A slur clears the whole event, stems and beams included, by 0.6 space; when the two
            // stems point different ways its end goes to the note itself.
            float ya = direction > 0 ? a.bottom : a.top;
            float yb = direction > 0 ? b.bottom : b.top;
            if (b.stemUp != a.stemUp)
                yb = nb.y;
            x1 = na.x + head / 2;
            y1 = (a.system == m_index ? ya : yb) + direction * 0.6f * kStaffSpace;
            x2 = nb.x + head / 2;
            y2 = (b.system == m_index ? yb : ya) + direction * 0.6f * kStaffSpace;
        } else {
            // A tie runs from just right of the first head to just left of the second, half a
            // space off the note centres.
            x1 = na.x + head + 0.15f * kStaffSpace;
            y1 = na.y + direction * 0.5f * kStaffSpace;
            x2 = nb.x - 0.15f * kStaffSpace;
            y2 = nb.y + direction * 0.5f * kStaffSpace;
        }
        // A link carried in starts just before the content start, in the room carriedLinkRoom
        // gave, level with its end; one carried out runs almost to the right end, level with its
        // start.
        if (a.system != m_index) {
            x1 = m_contentStart - 0.5f * kStaffSpace;
            y1 = y2;
        }
        if (b.system != m_index) {
            x2 = m_right - 0.3f * kStaffSpace;
            y2 = y1;
        }
        // A curve left with no length after these adjustments is not drawn.
        if (x2 <= x1)
            continue;
        float dx = x2 - x1;
        // The arc rises with length up to a cap: a tie over 240 units rises 0.3 * 24 + 7.2 = 14.4,
        // under its cap of 19.2.
        float apex = link.slur ? std::min(0.5f * kStaffSpace + 0.06f * dx, 2.0f * kStaffSpace)
                               : std::min(0.3f * kStaffSpace + 0.03f * dx, 0.8f * kStaffSpace);
        addCurve(a.system == m_index ? a.voice : b.voice, x1, y1, x2, y2, direction, apex,
                 link.slur ? kSlurMidpointThickness : kTieMidpointThickness,
                 link.slur ? kSlurEndpointThickness : kTieEndpointThickness, color);
    }
}

void GRSystem::addMaps()
{
    for (int c = m_first; c <= m_last; ++c) {
        const Column& column = m_music.columns[c];
        for (size_t s = 0; s < column.cells.size(); ++s) {
            int index = column.cells[s].event;
            if (index < 0)
                continue;
            const Event& e = m_music.events[index];
            if (e.isEmpty)
                continue;
            int voice = e.voice + 1;
            // voice map: one entry per note and rest, in the order written
            const auto& objects = e.objects;
            for (const ARMusicalObject* object : objects) {
                MapItem item{e.voice, false, GRMapEntry()};
                item.entry.index = voice;
                item.entry.start = e.date;
                item.entry.end = e.date + object->duration();
                const NoteLayout* nl = nullptr;
                // An object found among the note layouts maps to its head; any other, a rest, maps
                // to the band from one to three spaces.
                for (const NoteLayout& candidate : e.notes) {
                    if (candidate.note == object)
                        nl = &candidate;
                }
                if (nl) {
                    float head = singleHeadWidth(e);
                    item.entry.rect = FloatRect{nl->x, nl->y - kHalfSpace, nl->x + head, nl->y + kHalfSpace};
                } else {
                    item.entry.rect = FloatRect{e.headX, kStaffSpace, e.headX + e.headWidth, 3 * kStaffSpace};
                }
                m_maps.push_back(item);
            }
            // staff map: one segment per event of the staff
            float nextX = m_right;
            // The segment reaches the next column where this staff has a non-empty event, or the
            // system's right end.
            for (int n = c + 1; n <= m_last; ++n) {
                const Cell& next = m_music.columns[n].cells[s];
                if (next.event >= 0 && !m_music.events[next.event].isEmpty) {
                    nextX = m_music.columns[n].x;
                    break;
                }
            }
            MapItem staffItem{e.voice, true, GRMapEntry()};
            staffItem.entry.index = voice;
            staffItem.entry.start = e.date;
            staffItem.entry.end = e.date + e.duration;
            // It starts at the accidentals' left edge so the whole event lies inside.
            staffItem.entry.rect = FloatRect{column.headX - column.accidentalWidth, 0, nextX, 4 * kStaffSpace};
            m_maps.push_back(staffItem);
        }
    }
}

void GRSystem::stack(std::vector<float>& staffTops, float& height) const
{
    staffTops.assign(m_top.size(), 0.0f);
    if (m_top.empty()) {
        height = 0;
        return;
    }
    // The first staff sits half a space below whatever rises above its top line.
    float y = std::max(0.0f, -m_top[0]) + 0.5f * kStaffSpace;
    staffTops[0] = y;
    for (size_t s = 1; s < m_top.size(); ++s) {
        float below = std::max(0.0f, m_bottom[s - 1] - 4 * kStaffSpace);
        float above = std::max(0.0f, -m_top[s]);
        // Each next staff top adds four spaces for the staff above and a gap of the overhangs
        // below and above plus 1.5 spaces, at least four spaces; with no overhang staff tops are
        // eight spaces apart.
        y += 4 * kStaffSpace + std::max(4 * kStaffSpace, below + above + 1.5f * kStaffSpace);
        staffTops[s] = y;
    }
    // The height covers the last staff's lines or its lowest item, whichever is lower, plus half a
    // space.
    height = y + std::max(4 * kStaffSpace, m_bottom.back()) + 0.5f * kStaffSpace;
}

void GRSystem::place(GRPage& page, float systemTop) const
{
    std::vector<float> tops;
    float height = 0;
    stack(tops, height);
    // This system's points are appended, and its polygons' indices are shifted by pointBase.
    int pointBase = static_cast<int>(page.pointsX.size());
    for (size_t i = 0; i < m_pointsX.size(); ++i)
        page.pointsX.push_back(m_pointsX[i]);
    // pointsY grows to match and is filled below with the shifted y values.
    page.pointsY.resize(page.pointsX.size());
    for (const Item& item : m_items) {
        GRPrimitive p = item.primitive;
        // Offsets are rounded, so every item of a staff moves by the same whole unit and its lines
        // stay aligned.
        float dy = std::round(systemTop + tops[item.staff]);
        p.y += dy;
        p.y2 += item.endStaff >= 0 ? std::round(systemTop + tops[item.endStaff]) : dy;
        if (p.type == GRPrimitive::Polygon) {
            for (int k = 0; k < p.pointCount; ++k)
                page.pointsY[pointBase + p.firstPoint + k] = m_pointsY[p.firstPoint + k] + dy;
            p.firstPoint += pointBase;
        }
        page.primitives.push_back(p);
    }
    // The brace spans from the first staff's bar top to the last staff's bar bottom.
    if (tops.size() > 1) {
        const int last = static_cast<int>(tops.size()) - 1;
        addBrace(page, std::round(systemTop + tops[0]) + barTop(0),
                 std::round(systemTop + tops[last]) + barBottom(last));
    }
    for (const MapItem& item : m_maps) {
        GRMapEntry entry = item.entry;
        float dy = std::round(systemTop + tops[item.staff]);
        entry.rect.top += dy;
        entry.rect.bottom += dy;
        (item.isStaff ? page.staffSegments : page.events).push_back(entry);
    }
    // Page extents only grow, so later systems can only widen and lower them.
    page.contentRight = std::max(page.contentRight, m_right);
    page.contentBottom = std::max(page.contentBottom, systemTop + height);
}
