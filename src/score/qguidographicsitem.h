#ifndef QGUIDOGRAPHICSITEM_H
#define QGUIDOGRAPHICSITEM_H

#include "guidoengine.h"

#include <QGraphicsObject>
#include <QRect>

class QGuidoPainter;
class QPageManager;

// Shows a GMN score in a graphics scene, through the same score painter and
// page layout as the Qt Quick score item. Lives on its scene's thread.
class QGuidoGraphicsItem : public QGraphicsObject
{
    Q_OBJECT

public:
    // The notation engine must be started first (QGuidoPainter::startGuidoEngine).
    explicit QGuidoGraphicsItem(QGraphicsItem* parent = nullptr);
    ~QGuidoGraphicsItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QRectF boundingRect() const override;

    virtual bool setGMNFile(const QString& fileName);
    // directory: where the engine looks for the symbols the code names; none when empty.
    virtual bool setGMNCode(const QString& gmnCode, const QString& directory);
    virtual void setGuidoLayoutSettings(const GuidoLayoutSettings& settings);

    bool setGMNStream(GuidoStream* stream);
    void setGuidoPageFormat(const GuidoPageFormat& format);
    void setSystemsDistance(float distance);
    void resetSystemsDistance();
    void setResizePageToMusic(bool on);
    bool setPage(int page);
    void setGridWidth(int columns);
    void setGridHeight(int lines);

    QString gmnCode() const;
    bool isGMNValid() const;
    QString getLastErrorMessage() const;
    int getLastParseErrorLine(int& line, int& col) const;
    QString fileName() const;
    GuidoLayoutSettings guidoLayoutSettings() const;
    GuidoPageFormat guidoPageFormat() const;
    float getSystemsDistance() const;
    bool isResizePageToMusic() const;
    int pageCount() const;
    QSizeF pageSizeMM(int page) const;

    int firstVisiblePage() const;
    int lastVisiblePage() const;
    int gridWidth() const;
    int gridHeight() const;

    QRectF computeBoundingRect() const;

signals:
    void geometryHasChanged();

private:
    void refresh();
    void updateGeometry();

    QRect m_boundingRect;
    QGuidoPainter* mp_guidoPainter;
    QPageManager* mp_pageManager;
};

#endif // QGUIDOGRAPHICSITEM_H
