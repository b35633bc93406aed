/*
 * Lays pages out in a grid of gridWidth columns by gridHeight lines, filled line by line from the
 * first visible page. Each column is as wide as its widest visible page, and each line is as tall
 * as its tallest. Every setter ends in updateGrid, which recomputes both lists; positions and the
 * total size are sums over them.
 */
#include "qpagemanager.h"

#include <algorithm>

QPageManager::QPageManager()
{
    m_pages.append(QSizeF(0, 0));
    updateGrid();
}

QPageManager::~QPageManager() = default;

void QPageManager::setPages(const QList<QSizeF>& pages)
{
    m_pages.clear();
    // Slot 0 goes back in first so that the list index still equals the page number; the first
    // visible page is left as it was.
    m_pages.append(QSizeF(0, 0));
    m_pages.append(pages);
    updateGrid();
}

bool QPageManager::setPage(int page)
{
    if (page <= 0 || page >= m_pages.size())
        return false;
    m_firstVisiblePage = page;
    updateGrid();
    return true;
}

void QPageManager::setGridHeight(int lines)
{
    if (lines <= 0)
        return;
    m_gridHeight = lines;
    updateGrid();
}

void QPageManager::setGridWidth(int columns)
{
    if (columns <= 0)
        return;
    m_gridWidth = columns;
    updateGrid();
}

int QPageManager::lastVisiblePage() const
{
    // The first page plus the cells in the grid, minus one, capped at the last page: from page 2 a
    // 2 x 3 grid reaches page 7, or page 5 when there are only 5 pages.
    return std::min(m_firstVisiblePage + m_gridHeight * m_gridWidth - 1, m_pages.size() - 1);
}

QSizeF QPageManager::pageSize(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages.at(page) : QSizeF();
}

QPointF QPageManager::pagePos(int page) const
{
    if (page < m_firstVisiblePage || page > lastVisiblePage())
        return QPointF(-1, -1);
    QPointF pos(0, 0);
    const int column = columnIndex(page);
    const int line = lineIndex(page);
    for (int c = 0; c < column; ++c)
        pos.rx() += m_columnWidths.at(c);
    for (int l = 0; l < line; ++l)
        pos.ry() += m_lineHeights.at(l);
    return pos;
}

int QPageManager::columnIndex(int page) const
{
    return (page - m_firstVisiblePage) % m_gridWidth;
}

int QPageManager::lineIndex(int page) const
{
    return (page - m_firstVisiblePage) / m_gridWidth;
}

float QPageManager::columnWidth(int column) const
{
    return column >= 0 && column < m_columnWidths.size() ? m_columnWidths.at(column) : 0.0f;
}

float QPageManager::lineHeight(int line) const
{
    return line >= 0 && line < m_lineHeights.size() ? m_lineHeights.at(line) : 0.0f;
}

QSizeF QPageManager::totalSize() const
{
    QSizeF size(0, 0);
    for (float width : m_columnWidths)
        size.rwidth() += width;
    for (float height : m_lineHeights)
        size.rheight() += height;
    return size;
}

void QPageManager::updateGrid()
{
    m_columnWidths.clear();
    m_lineHeights.clear();
    // Both lists cover the whole grid even when fewer pages remain; empty cells stay 0 and add
    // nothing to totalSize.
    for (int c = 0; c < m_gridWidth; ++c)
        m_columnWidths.append(0.0f);
    for (int l = 0; l < m_gridHeight; ++l)
        m_lineHeights.append(0.0f);

    const int last = lastVisiblePage();
    for (int page = m_firstVisiblePage; page <= last; ++page) {
        const int column = columnIndex(page);
        const int line = lineIndex(page);
        m_columnWidths[column] = std::max(m_columnWidths.at(column), float(m_pages.at(page).width()));
        m_lineHeights[line] = std::max(m_lineHeights.at(line), float(m_pages.at(page).height()));
    }
}
