/*
 * Shows a score as a graphics item: the painter holds the music and its layout, and the page
 * manager lays the pages out on a grid and picks the visible ones. Setters that change the music
 * or its layout call refresh, which passes each page's millimetre size to the page manager. Grid
 * and page changes call only updateGeometry, which resizes the bounding rectangle and emits
 * geometryHasChanged when the rounded size changed, or else just repaints.
 */
#include "qguidographicsitem.h"

#include "qguidopainter.h"
#include "qpagemanager.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

// Rounds position and size separately, so x 0.4 and width 1.4 give x 0 and width 1.
QRect roundedRect(const QRectF& rect)
{
    return QRect(qRound(rect.x()), qRound(rect.y()), qRound(rect.width()), qRound(rect.height()));
}

} // namespace

QGuidoGraphicsItem::QGuidoGraphicsItem(QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , mp_guidoPainter(QGuidoPainter::createGuidoPainter())
    , mp_pageManager(new QPageManager)
{
    // A programming error: the engine is started at start-up, before any item.
    if (!mp_guidoPainter)
        qFatal("QGuidoGraphicsItem: mGuidoPainter (the notation engine is not started)");
    // Turning page-to-music sizing on can change the page sizes, so refresh passes them on; when
    // the painter already had it on, no refresh runs here.
    if (!mp_guidoPainter->isResizePageToMusic()) {
        mp_guidoPainter->setResizePageToMusic(true);
        refresh();
    }
}

QGuidoGraphicsItem::~QGuidoGraphicsItem()
{
    delete mp_pageManager;
    QGuidoPainter::destroyGuidoPainter(mp_guidoPainter);
}

void QGuidoGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Without style options, the whole bounding rectangle counts as exposed.
    const QRect exposed = option ? roundedRect(option->exposedRect) : m_boundingRect;
    const int last = mp_pageManager->lastVisiblePage();
    // The loop draws nothing when the last visible page index is below the first.
    for (int page = mp_pageManager->firstVisiblePage(); page <= last; ++page) {
        const QRect pageRect = roundedRect(QRectF(mp_pageManager->pagePos(page), mp_pageManager->pageSize(page)));
        mp_guidoPainter->draw(painter, page, pageRect, exposed);
    }
}

QRectF QGuidoGraphicsItem::boundingRect() const
{
    return QRectF(m_boundingRect);
}

QRectF QGuidoGraphicsItem::computeBoundingRect() const
{
    return QRectF(QPointF(0, 0), mp_pageManager->totalSize());
}

bool QGuidoGraphicsItem::setGMNFile(const QString& fileName)
{
    // Refreshed even when loading fails, so the pages follow whatever the painter now holds; the
    // code and stream setters refresh only on success.
    const bool ok = mp_guidoPainter->setGMNFile(fileName);
    refresh();
    return ok;
}

bool QGuidoGraphicsItem::setGMNCode(const QString& gmnCode, const QString& directory)
{
    const QByteArray path = directory.toUtf8();
    // An empty directory is passed as null; path keeps the UTF-8 bytes alive for the duration of
    // the call.
    if (!mp_guidoPainter->setGMNCode(gmnCode, directory.isEmpty() ? nullptr : path.constData()))
        return false;
    refresh();
    return true;
}

bool QGuidoGraphicsItem::setGMNStream(GuidoStream* stream)
{
    if (!mp_guidoPainter->setGMNStream(stream))
        return false;
    refresh();
    return true;
}

void QGuidoGraphicsItem::setGuidoLayoutSettings(const GuidoLayoutSettings& settings)
{
    mp_guidoPainter->setGuidoLayoutSettings(settings);
    refresh();
}

void QGuidoGraphicsItem::setGuidoPageFormat(const GuidoPageFormat& format)
{
    mp_guidoPainter->setGuidoPageFormat(format);
    refresh();
}

void QGuidoGraphicsItem::setSystemsDistance(float distance)
{
    mp_guidoPainter->setSystemsDistance(distance);
    refresh();
}

void QGuidoGraphicsItem::resetSystemsDistance()
{
    // 75 is the distance this item takes as its default.
    setSystemsDistance(75);
}

void QGuidoGraphicsItem::setResizePageToMusic(bool on)
{
    // Unchanged settings skip the refresh and its geometry update.
    if (on == mp_guidoPainter->isResizePageToMusic())
        return;
    mp_guidoPainter->setResizePageToMusic(on);
    refresh();
}

bool QGuidoGraphicsItem::setPage(int page)
{
    // Geometry is updated whether or not the page was accepted.
    const bool ok = mp_pageManager->setPage(page);
    updateGeometry();
    return ok;
}

void QGuidoGraphicsItem::setGridWidth(int columns)
{
    mp_pageManager->setGridWidth(columns);
    updateGeometry();
}

void QGuidoGraphicsItem::setGridHeight(int lines)
{
    mp_pageManager->setGridHeight(lines);
    updateGeometry();
}

QString QGuidoGraphicsItem::gmnCode() const { return mp_guidoPainter->gmnCode(); }
bool QGuidoGraphicsItem::isGMNValid() const { return mp_guidoPainter->isGMNValid(); }
QString QGuidoGraphicsItem::getLastErrorMessage() const { return mp_guidoPainter->getLastErrorMessage(); }
int QGuidoGraphicsItem::getLastParseErrorLine(int& line, int& col) const
{
    return mp_guidoPainter->getLastParseErrorLine(line, col);
}
QString QGuidoGraphicsItem::fileName() const { return mp_guidoPainter->fileName(); }
GuidoLayoutSettings QGuidoGraphicsItem::guidoLayoutSettings() const { return mp_guidoPainter->guidoLayoutSettings(); }
GuidoPageFormat QGuidoGraphicsItem::guidoPageFormat() const { return mp_guidoPainter->guidoPageFormat(); }
float QGuidoGraphicsItem::getSystemsDistance() const { return mp_guidoPainter->getSystemsDistance(); }
bool QGuidoGraphicsItem::isResizePageToMusic() const { return mp_guidoPainter->isResizePageToMusic(); }
int QGuidoGraphicsItem::pageCount() const { return mp_guidoPainter->pageCount(); }
QSizeF QGuidoGraphicsItem::pageSizeMM(int page) const { return mp_guidoPainter->pageSizeMM(page); }

int QGuidoGraphicsItem::firstVisiblePage() const { return mp_pageManager->firstVisiblePage(); }
int QGuidoGraphicsItem::lastVisiblePage() const { return mp_pageManager->lastVisiblePage(); }
int QGuidoGraphicsItem::gridWidth() const { return mp_pageManager->gridWidth(); }
int QGuidoGraphicsItem::gridHeight() const { return mp_pageManager->gridHeight(); }

void QGuidoGraphicsItem::refresh()
{
    QList<QSizeF> sizes;
    const int count = mp_guidoPainter->pageCount();
    // The painter numbers pages from 1, so sizes[0] holds page 1.
    for (int page = 1; page <= count; ++page)
        sizes.append(mp_guidoPainter->pageSizeMM(page));
    mp_pageManager->setPages(sizes);
    updateGeometry();
}

void QGuidoGraphicsItem::updateGeometry()
{
    const QSizeF total = mp_pageManager->totalSize();
    const QRect rect(0, 0, qRound(total.width()), qRound(total.height()));
    // prepareGeometryChange must come before the rectangle changes so the scene drops its cached
    // bounds; an unchanged size still calls update because the drawn contents may differ.
    if (m_boundingRect != rect) {
        prepareGeometryChange();
        m_boundingRect = rect;
        emit geometryHasChanged();
    } else {
        update();
    }
}
