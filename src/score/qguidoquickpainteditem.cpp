/*
 * A Qt Quick item that shows a score. Each score setter hands the change to the score painter.
 * updateGuidoPagesSizes then copies every page's millimetre size into the page manager, and
 * guidoItemUpdate recomputes the item's rectangle and schedules a repaint. The page and grid
 * setters skip the first two steps, since the page sizes stay the same. paint asks the page
 * manager where each visible page goes and lets the painter draw it there.
 */
#include "qguidoquickpainteditem.h"

#include "qguidopainter.h"
#include "qpagemanager.h"

#include <QPainter>

QGuidoQuickPaintedItem::QGuidoQuickPaintedItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , mp_guidoPainter(QGuidoPainter::createGuidoPainter())
    , mp_pageManager(new QPageManager)
{
    // A programming error: the engine is started at start-up, before any item.
    if (!mp_guidoPainter)
        qFatal("QGuidoQuickPaintedItem: mGuidoPainter (the notation engine is not started)");
}

QGuidoQuickPaintedItem::~QGuidoQuickPaintedItem()
{
    // The page manager is deleted directly, but the painter is handed to destroyGuidoPainter,
    // because its destructor is private.
    delete mp_pageManager;
    QGuidoPainter::destroyGuidoPainter(mp_guidoPainter);
}

bool QGuidoQuickPaintedItem::setGMNFile(const QString& fileName)
{
    const bool ok = mp_guidoPainter->setGMNFile(fileName);
    updateGuidoPagesSizes();
    guidoItemUpdate();
    return ok;
}

bool QGuidoQuickPaintedItem::setGMNCode(const QString& gmnCode)
{
    const bool ok = mp_guidoPainter->setGMNCode(gmnCode, nullptr);
    updateGuidoPagesSizes();
    guidoItemUpdate();
    return ok;
}

void QGuidoQuickPaintedItem::setGuidoLayoutSettings(const GuidoLayoutSettings& settings)
{
    mp_guidoPainter->setGuidoLayoutSettings(settings);
    updateGuidoPagesSizes();
    guidoItemUpdate();
}

void QGuidoQuickPaintedItem::setSystemsDistance(float distance)
{
    mp_guidoPainter->setSystemsDistance(distance);
    updateGuidoPagesSizes();
    guidoItemUpdate();
}

void QGuidoQuickPaintedItem::resetSystemsDistance()
{
    // Goes through setSystemsDistance, so page sizes and geometry are refreshed as for any other
    // distance.
    setSystemsDistance(75);
}

void QGuidoQuickPaintedItem::setGuidoPageFormat(const GuidoPageFormat& format)
{
    mp_guidoPainter->setGuidoPageFormat(format);
    updateGuidoPagesSizes();
    guidoItemUpdate();
}

void QGuidoQuickPaintedItem::setResizePageToMusic(bool on)
{
    // An unchanged flag means no re-parse, no relayout and no repaint.
    if (on == mp_guidoPainter->isResizePageToMusic())
        return;
    mp_guidoPainter->setResizePageToMusic(on);
    updateGuidoPagesSizes();
    guidoItemUpdate();
}

bool QGuidoQuickPaintedItem::setPage(int page)
{
    const bool ok = mp_pageManager->setPage(page);
    // Repaints even when the page manager rejects the page, in which case nothing has changed.
    guidoItemUpdate();
    return ok;
}

void QGuidoQuickPaintedItem::setGridHeight(int lines)
{
    mp_pageManager->setGridHeight(lines);
    guidoItemUpdate();
}

void QGuidoQuickPaintedItem::setGridWidth(int columns)
{
    mp_pageManager->setGridWidth(columns);
    guidoItemUpdate();
}

QString QGuidoQuickPaintedItem::gmnCode() const { return mp_guidoPainter->gmnCode(); }
bool QGuidoQuickPaintedItem::isGMNValid() const { return mp_guidoPainter->isGMNValid(); }
QString QGuidoQuickPaintedItem::getLastErrorMessage() const { return mp_guidoPainter->getLastErrorMessage(); }
int QGuidoQuickPaintedItem::getLastParseErrorLine(int& line, int& col) const
{
    return mp_guidoPainter->getLastParseErrorLine(line, col);
}
QString QGuidoQuickPaintedItem::fileName() const { return mp_guidoPainter->fileName(); }
GuidoLayoutSettings QGuidoQuickPaintedItem::guidoLayoutSettings() const { return mp_guidoPainter->guidoLayoutSettings(); }
float QGuidoQuickPaintedItem::getSystemsDistance() const { return mp_guidoPainter->getSystemsDistance(); }
bool QGuidoQuickPaintedItem::isResizePageToMusic() const { return mp_guidoPainter->isResizePageToMusic(); }
GuidoPageFormat QGuidoQuickPaintedItem::guidoPageFormat() const { return mp_guidoPainter->guidoPageFormat(); }
int QGuidoQuickPaintedItem::pageCount() const { return mp_guidoPainter->pageCount(); }
QSizeF QGuidoQuickPaintedItem::pageSizeMM(int page) const { return mp_guidoPainter->pageSizeMM(page); }

int QGuidoQuickPaintedItem::firstVisiblePage() const { return mp_pageManager->firstVisiblePage(); }
int QGuidoQuickPaintedItem::lastVisiblePage() const { return mp_pageManager->lastVisiblePage(); }
int QGuidoQuickPaintedItem::gridHeight() const { return mp_pageManager->gridHeight(); }
int QGuidoQuickPaintedItem::gridWidth() const { return mp_pageManager->gridWidth(); }

QRectF QGuidoQuickPaintedItem::boundingRect() const
{
    // The rectangle cached by guidoItemUpdate, in whole units.
    return QRectF(m_boundingRect);
}

QRectF QGuidoQuickPaintedItem::computeBoundingRect() const
{
    // Computed fresh from the page manager, without the rounding applied to the cached rectangle.
    return QRectF(QPointF(0, 0), mp_pageManager->totalSize());
}

void QGuidoQuickPaintedItem::paint(QPainter* painter)
{
    const int last = mp_pageManager->lastVisiblePage();
    for (int page = mp_pageManager->firstVisiblePage(); page <= last; ++page) {
        const QPointF pos = mp_pageManager->pagePos(page);
        const QSizeF size = mp_pageManager->pageSize(page);
        // Page positions and sizes are rounded to whole pixels; a null redraw rectangle makes each
        // page draw in full.
        const QRect drawRect(qRound(pos.x()), qRound(pos.y()), qRound(size.width()), qRound(size.height()));
        mp_guidoPainter->draw(painter, page, drawRect, QRect());
    }
}

void QGuidoQuickPaintedItem::updateGuidoPagesSizes()
{
    QList<QSizeF> sizes;
    const int count = mp_guidoPainter->pageCount();
    // Pages are numbered from 1. With no layout, the painter reports one page of size (0, 0), so
    // the manager still holds one page.
    for (int page = 1; page <= count; ++page)
        sizes.append(mp_guidoPainter->pageSizeMM(page));
    mp_pageManager->setPages(sizes);
}

void QGuidoQuickPaintedItem::guidoItemUpdate()
{
    const QSizeF total = mp_pageManager->totalSize();
    const QRect rect(0, 0, qRound(total.width()), qRound(total.height()));
    // geometryHasChanged fires only when the rounded size changes; the repaint is requested every
    // time.
    if (m_boundingRect != rect) {
        m_boundingRect = rect;
        emit geometryHasChanged();
    }
    update();
}
