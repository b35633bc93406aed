#ifndef QGUIDOQUICKPAINTEDITEM_H
#define QGUIDOQUICKPAINTEDITEM_H

#include "guidoengine.h"

#include <QQuickPaintedItem>
#include <QRect>

class QGuidoPainter;
class QPageManager;

// A Qt Quick item that shows a GMN score: it owns a score painter and a page
// manager and paints every visible page.
class QGuidoQuickPaintedItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    // The notation engine must be started first (QGuidoPainter::startGuidoEngine).
    explicit QGuidoQuickPaintedItem(QQuickItem* parent = nullptr);
    ~QGuidoQuickPaintedItem() override;

    virtual bool setGMNFile(const QString& fileName);
    virtual bool setGMNCode(const QString& gmnCode);
    virtual void setGuidoLayoutSettings(const GuidoLayoutSettings& settings);

    void setSystemsDistance(float distance);
    void resetSystemsDistance();
    void setGuidoPageFormat(const GuidoPageFormat& format);
    void setResizePageToMusic(bool on);
    bool setPage(int page);
    void setGridHeight(int lines);
    void setGridWidth(int columns);

    QString gmnCode() const;
    bool isGMNValid() const;
    QString getLastErrorMessage() const;
    int getLastParseErrorLine(int& line, int& col) const;
    QString fileName() const;
    GuidoLayoutSettings guidoLayoutSettings() const;
    float getSystemsDistance() const;
    bool isResizePageToMusic() const;
    GuidoPageFormat guidoPageFormat() const;
    int pageCount() const;
    QSizeF pageSizeMM(int page) const;

    int firstVisiblePage() const;
    int lastVisiblePage() const;
    int gridHeight() const;
    int gridWidth() const;

    QRectF boundingRect() const override;
    QRectF computeBoundingRect() const;

    // Called by Qt Quick on its render thread while the main thread waits.
    void paint(QPainter* painter) override;

signals:
    void geometryHasChanged();

protected:
    QGuidoPainter* guidoPainter() const { return mp_guidoPainter; }
    QPageManager* pageManager() const { return mp_pageManager; }
    void updateGuidoPagesSizes();
    void guidoItemUpdate();

private:
    QRect m_boundingRect;
    QGuidoPainter* mp_guidoPainter;
    QPageManager* mp_pageManager;
};

#endif // QGUIDOQUICKPAINTEDITEM_H
