#ifndef QPAGEMANAGER_H
#define QPAGEMANAGER_H

#include <QList>
#include <QPointF>
#include <QSizeF>

// Arranges page sizes in a grid of columns and lines, starting at the first
// visible page. Page n (from 1) is entry n of the page list: entry 0 is a
// placeholder of size (0, 0).
class QPageManager
{
public:
    QPageManager();
    virtual ~QPageManager();

    void setPages(const QList<QSizeF>& pages);
    // False, and nothing changes, for a page that does not exist.
    bool setPage(int page);
    // Values below 1 are ignored.
    void setGridHeight(int lines);
    void setGridWidth(int columns);

    int firstVisiblePage() const { return m_firstVisiblePage; }
    int lastVisiblePage() const;
    int gridHeight() const { return m_gridHeight; }
    int gridWidth() const { return m_gridWidth; }

    QSizeF pageSize(int page) const;
    // (-1, -1) for a page outside the visible ones.
    QPointF pagePos(int page) const;
    int columnIndex(int page) const;
    int lineIndex(int page) const;
    float columnWidth(int column) const;
    float lineHeight(int line) const;
    QSizeF totalSize() const;

private:
    void updateGrid();

    int m_firstVisiblePage = 1;
    int m_gridHeight = 1;
    int m_gridWidth = 1;
    QList<float> m_lineHeights;
    QList<float> m_columnWidths;
    QList<QSizeF> m_pages;
};

#endif // QPAGEMANAGER_H
