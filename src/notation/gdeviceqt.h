/*
 * Declares the Qt back end of VGDevice, which forwards every drawing, font, colour and transform
 * call to a borrowed QPainter and keeps a pointer to its GSystemQt. Besides the painter, the
 * object holds only what QPainter itself does not: the selected fonts, the font colour and
 * alignment, the latest scale factors, an integer current point, and four stacks for pushed pen
 * and fill state. A memory device also owns an image and its own painter, passed in through
 * adoptImage and freed in the destructor.
 */
#ifndef GDEVICEQT_H
#define GDEVICEQT_H

#include "vgdevice.h"

#include <QColor>
#include <QStack>

class GSystemQt;
class QImage;
class QPainter;

// A VGDevice drawing on a QPainter.
class GDeviceQt : public VGDevice
{
public:
    // Enough to rebuild a pushed pen through SelectPen; other pen attributes are not saved.
    struct PenState
    {
        QColor color;
        float width;
    };

    // painter: not owned; null makes an invalid device.
    GDeviceQt(QPainter* painter, GSystemQt* system);
    ~GDeviceQt() override;

    bool IsValid() const override;
    bool BeginDraw() override;
    void EndDraw() override;
    void InvalidateRect(float left, float top, float right, float bottom) override;

    void MoveTo(float x, float y) override;
    void LineTo(float x, float y) override;
    void Line(float x1, float y1, float x2, float y2) override;
    void Frame(float left, float top, float right, float bottom) override;
    void Arc(float left, float top, float right, float bottom,
             float startX, float startY, float endX, float endY) override;
    void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) override;
    void Polygon(const float* xCoords, const float* yCoords, int count) override;
    void Rectangle(float left, float top, float right, float bottom) override;

    void SetMusicFont(const VGFont* font) override;
    const VGFont* GetMusicFont() const override;
    void SetTextFont(const VGFont* font) override;
    const VGFont* GetTextFont() const override;

    void SelectPen(const VGColor& color, float width) override;
    void SelectFillColor(const VGColor& color) override;
    void PushPen(const VGColor& color, float width) override;
    void PopPen() override;
    void PushFillColor(const VGColor& color) override;
    void PopFillColor() override;
    void SetRasterOpMode(VRasterOpMode mode) override;
    VRasterOpMode GetRasterOpMode() const override;

    // An alpha of -1 means full opacity; every overload returns false unless the source paints on
    // a QImage.
    bool CopyPixels(VGDevice* srcDevice, float alpha = -1.0f) override;
    bool CopyPixels(int xDest, int yDest, VGDevice* srcDevice, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, float alpha = -1.0f) override;
    bool CopyPixels(int xDest, int yDest, int dstWidth, int dstHeight, VGDevice* srcDevice,
                    float alpha = -1.0f) override;
    bool CopyPixels(int xDest, int yDest, int dstWidth, int dstHeight, VGDevice* srcDevice,
                    int xSrc, int ySrc, int srcWidth, int srcHeight, float alpha = -1.0f) override;

    // Each call multiplies the painter's current scale instead of replacing it.
    void SetScale(float x, float y) override;
    void SetOrigin(float x, float y) override;
    void OffsetOrigin(float x, float y) override;
    void LogicalToDevice(float* x, float* y) const override;
    void DeviceToLogical(float* x, float* y) const override;
    float GetXScale() const override;
    float GetYScale() const override;
    float GetXOrigin() const override;
    float GetYOrigin() const override;
    void NotifySize(int width, int height) override;
    int GetWidth() const override;
    int GetHeight() const override;

    void DrawMusicSymbol(float x, float y, unsigned int symbol) override;
    void DrawString(float x, float y, const char* s, int count) override;
    void SetFontColor(const VGColor& color) override;
    VGColor GetFontColor() const override;
    void SetFontBackgroundColor(const VGColor& color) override;
    VGColor GetFontBackgroundColor() const override;
    void SetFontAlign(unsigned int align) override;
    unsigned int GetFontAlign() const override;

    void SetDPITag(float dpi) override;
    float GetDPITag() const override;
    void* GetBitMapPixels() override;
    void ReleaseBitMapPixels() override;
    const char* GetImageData(const char*& data, int& length) override;
    void ReleaseImageData(const char* data) const override;
    VGSystem* getVGSystem() const override;
    void* GetNativeContext() const override;

    void SelectPenColor(const VGColor& color) override;
    void SelectPenWidth(float width) override;
    void PushPenColor(const VGColor& color) override;
    void PopPenColor() override;
    void PushPenWidth(float width) override;
    void PopPenWidth() override;

    // Lets another device reach this one's painter and the QImage behind it when copying pixels.
    QPainter* painter() const { return mp_painter; }
    // Undoes only the most recent SetScale.
    void UnsetScale();
    void ExportToFile(const char* path);

    // A memory device owns the image it paints on and its painter.
    void adoptImage(QImage* image, QPainter* painter);

private:
    // Applies alignment and the font colour, then draws at a truncated integer point.
    void drawText(float x, float y, const QString& text, const VGFont* font);
    // Shared by all CopyPixels overloads.
    bool copyFrom(int xDest, int yDest, int dstWidth, int dstHeight, VGDevice* srcDevice,
                  int xSrc, int ySrc, int srcWidth, int srcHeight, float alpha);

    QPainter* mp_painter;
    // Each stack pairs with one Push/Pop pair; mixing pairs restores values through different
    // Select calls.
    QStack<QColor> m_fillColorStack;
    QStack<PenState> m_penStack;
    QStack<QColor> m_penColorStack;
    QStack<float> m_penWidthStack;
    const VGFont* mp_textFont = nullptr;
    const VGFont* mp_musicFont = nullptr;
    // Read only by drawText; the painter's pen colour is separate.
    VGColor m_fontColor;
    // 17 means no alignment adjustment; it stays 0 when the painter is null.
    unsigned int m_fontAlign = 0;
    // The factors of the latest SetScale, used only by UnsetScale.
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    GSystemQt* mp_system;
    // Truncated to int by MoveTo.
    int m_currentX = 0;
    int m_currentY = 0;
    // Deleted in the destructor after mp_ownedPainter.
    QImage* mp_ownedImage = nullptr;
    QPainter* mp_ownedPainter = nullptr;
};

#endif // GDEVICEQT_H
