/*
 * Lays out a score on pages. It builds a GRModel::Music from the AR music, greedily splits its
 * columns into systems that fit the page width, preferring breaks at bar lines, and tells every
 * event its system index. It then lays out each system and stacks the systems down pages,
 * separated by a gap. The page format's margins define the available room, and the layout fails
 * when the format leaves none or when a single column cannot fit.
 */
#include "grmusic.h"

#include "grmodel.h"
#include "grsystem.h"

#include <algorithm>
#include <memory>

using namespace GRModel;

namespace {

bool hasEvents(const Column& column)
{
    for (const Cell& cell : column.cells) {
        if (cell.event >= 0)
            return true;
    }
    return false;
}

bool hasBar(const Column& column)
{
    for (const Cell& cell : column.cells) {
        if (cell.bar)
            return true;
    }
    return false;
}

float columnWidth(const Column& column, bool first)
{
    // The first column of a system omits its prefixWidth; the system's header width is added
    // separately in grLayout.
    return (first ? 0 : column.prefixWidth) + column.accidentalWidth + column.space;
}

} // namespace

GuidoErrCode grLayout(NodeGR* gr)
{
    gr->pages.clear();
    gr->resized = false;
    const GuidoPageFormat& format = gr->format;
    float left = format.marginleft;
    float top = format.margintop;
    float room = format.width - format.marginleft - format.marginright;
    float bottomLimit = format.height - format.marginbottom;
    // The negated comparisons make NaN values fail as well.
    if (!(room > 0) || !(bottomLimit > top) || !(format.width < 1e7f) || !(format.height < 1e7f))
        return guidoErrActionFailed;

    Music music;
    // A spring setting outside 0.1..10 falls back to 1.
    float spring = gr->settings.spring > 0.1f && gr->settings.spring < 10 ? gr->settings.spring : 1.0f;
    music.build(*gr->ar->armusic, spring);

    // Systems: as many columns as the width takes, broken at the last bar
    // line that fits when there is one.
    std::vector<std::pair<int, int>> ranges;
    int count = static_cast<int>(music.columns.size());
    int start = 0;
    while (start < count) {
        float width = headerWidth(music.columns[start], music.staves) + carriedLinkRoom(music, start) +
                      columnWidth(music.columns[start], true);
        // A system that cannot hold even its first column fails the whole layout, which also
        // guarantees the loop always advances.
        if (width > room)
            return guidoErrActionFailed;
        int end = start;
        int lastBar = -1;
        // The final bar line alone never begins a system: the column before
        // it needs room for both.
        const bool endsWithBarOnly = count > 1 && !hasEvents(music.columns[count - 1]);
        for (int i = start + 1; i < count; ++i) {
            float w = columnWidth(music.columns[i], false);
            bool finalBarOnly = endsWithBarOnly && i + 1 == count;
            float need = w;
            // The column before a trailing bar-only column must fit together with it, so that bar
            // never starts a system alone.
            if (endsWithBarOnly && i + 2 == count)
                need += columnWidth(music.columns[count - 1], false);
            if (width + need > room && !finalBarOnly)
                break;
            if (hasBar(music.columns[i]))
                lastBar = i;
            width += w;
            end = i;
        }
        // When a break would fall before a non-bar column, the system is cut just before its last
        // bar column, which then starts the next system. For example, if columns 0..7 fit, the bar
        // is at 4 and column 8 has none, the range is 0..3. The condition lastBar > start keeps
        // each system non-empty.
        if (end + 1 < count && !hasBar(music.columns[end + 1]) && lastBar > start)
            end = lastBar - 1;
        ranges.emplace_back(start, end);
        start = end + 1;
    }

    // Every event knows its system before any is drawn: ties and slurs that
    // leave a system end there and begin again in the next.
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (int c = ranges[i].first; c <= ranges[i].second; ++c) {
            for (const Cell& cell : music.columns[c].cells) {
                if (cell.event >= 0)
                    music.events[cell.event].system = static_cast<int>(i);
            }
        }
    }
    std::vector<std::unique_ptr<GRSystem>> systems;
    for (size_t i = 0; i < ranges.size(); ++i) {
        systems.push_back(std::make_unique<GRSystem>(music, ranges[i].first, ranges[i].second,
                                                     static_cast<int>(i)));
    }
    for (size_t i = 0; i < systems.size(); ++i) {
        bool last = i + 1 == systems.size();
        // Tells each system whether the next one begins with a bar column.
        bool barAtEnd = !last && hasBar(music.columns[ranges[i + 1].first]);
        systems[i]->layout(left, room, !last, barAtEnd);
    }

    // The gap comes from the settings when it lies in 0..1e5, and is 75 otherwise.
    float gap = gr->settings.systemsDistance >= 0 && gr->settings.systemsDistance < 1e5f
                    ? gr->settings.systemsDistance : 75.0f;
    GRPage page;
    page.format = format;
    page.contentRight = left;
    page.contentBottom = top;
    float y = top;
    bool pageHasSystem = false;
    for (const auto& system : systems) {
        std::vector<float> tops;
        float height = 0;
        system->stack(tops, height);
        // A new page begins only after at least one system is on the current page, so a system
        // taller than a page is still placed.
        if (pageHasSystem && y + height > bottomLimit) {
            gr->pages.push_back(std::move(page));
            page = GRPage();
            page.format = format;
            page.contentRight = left;
            page.contentBottom = top;
            y = top;
        }
        system->place(page, y);
        pageHasSystem = true;
        y += height + gap;
    }
    gr->pages.push_back(std::move(page));
    if (gr->settings.resizePage2Music)
        grResizePagesToMusic(gr);
    return guidoNoErr;
}

// Fits each page to its content: contentRight and contentBottom, which grLayout starts at the left
// and top margins, plus the right and bottom margins.
void grResizePagesToMusic(NodeGR* gr)
{
    for (GRPage& page : gr->pages) {
        page.format.width = page.contentRight + page.format.marginright;
        page.format.height = page.contentBottom + page.format.marginbottom;
    }
    gr->resized = true;
}
