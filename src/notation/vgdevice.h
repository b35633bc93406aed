/*
 * Declares the abstract drawing surface through which the notation engine renders lines, shapes,
 * music symbols and text, and keeps pen, fill, font, raster and coordinate state. Every member
 * except the destructor and selectfont is pure virtual, so each concrete device must supply all
 * the rest. Pen and fill settings come both as plain selections and as Push/Pop pairs, so a caller
 * can change them for one drawing step and return to the earlier ones. Fonts come from a VGSystem,
 * which the device also reports, and pixels can be copied between devices.
 */
#ifndef VGDEVICE_H
#define VGDEVICE_H

#include "vgcolor.h"

class VGFont;
class VGSystem;

// Drawing surface of the notation engine: pen, brush, fonts, text and
// transformation state. The engine draws pages only through this interface.
class VGDevice
{
public:
    // Apart from kUnknown, each mode has a distinct power-of-two value.
    enum VRasterOpMode
    {
        kUnknown = 0,
        kOpCopy = 1,
        kOpAnd = 2,
        kOpXOr = 4,
        kOpInvert = 8,
        kOpOr = 16
    };

    // Text alignment bits; kAlignLeft | kAlignBase (17) means "x is the left
    // end, y the baseline".
    enum
    {
        kAlignBase = 1,
        kAlignBottom = 2,
        kAlignTop = 4,
        kAlignCenter = 8,
        kAlignLeft = 16,
        kAlignRight = 32
    };

    virtual ~VGDevice() {}

    virtual bool IsValid() const = 0;
    virtual bool BeginDraw() = 0;
    virtual void EndDraw() = 0;
    virtual void InvalidateRect(float left, float top, float right, float bottom) = 0;

    virtual void MoveTo(float x, float y) = 0;
    virtual void LineTo(float x, float y) = 0;
    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    virtual void Frame(float left, float top, float right, float bottom) = 0;
    virtual void Arc(float left, float top, float right, float bottom,
                     float startX, float startY, float endX, float endY) = 0;
    virtual void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
    virtual void Polygon(const float* xCoords, const float* yCoords, int count) = 0;
    virtual void Rectangle(float left, float top, float right, float bottom) = 0;

    virtual void SetMusicFont(const VGFont* font) = 0;
    virtual const VGFont* GetMusicFont() const = 0;
    virtual void SetTextFont(const VGFont* font) = 0;
    virtual const VGFont* GetTextFont() const = 0;
    // This lowercase selectfont has an empty default body, so a device that does not override it
    // ignores the call.
    virtual void selectfont(int) {}

    virtual void SelectPen(const VGColor& color, float width) = 0;
    virtual void SelectFillColor(const VGColor& color) = 0;
    // Each PushPen is matched by a later PopPen, and each PushFillColor by a PopFillColor, so the
    // state in force before the push returns.
    virtual void PushPen(const VGColor& color, float width) = 0;
    virtual void PopPen() = 0;
    virtual void PushFillColor(const VGColor& color) = 0;
    virtual void PopFillColor() = 0;
    virtual void SetRasterOpMode(VRasterOpMode mode) = 0;
    virtual VRasterOpMode GetRasterOpMode() const = 0;

    // The four overloads differ only in which destination and source rectangles are given; alpha
    // defaults to -1 in every one.
    virtual bool CopyPixels(VGDevice* srcDevice, float alpha = -1.0f) = 0;
    virtual bool CopyPixels(int xDest, int yDest, VGDevice* srcDevice, int xSrc, int ySrc,
                            int srcWidth, int srcHeight, float alpha = -1.0f) = 0;
    virtual bool CopyPixels(int xDest, int yDest, int dstWidth, int dstHeight,
                            VGDevice* srcDevice, float alpha = -1.0f) = 0;
    virtual bool CopyPixels(int xDest, int yDest, int dstWidth, int dstHeight,
                            VGDevice* srcDevice, int xSrc, int ySrc, int srcWidth,
                            int srcHeight, float alpha = -1.0f) = 0;

    virtual void SetScale(float x, float y) = 0;
    virtual void SetOrigin(float x, float y) = 0;
    virtual void OffsetOrigin(float x, float y) = 0;
    // Both conversions rewrite the pointed-to coordinates in place, so the caller passes the
    // addresses of its own values.
    virtual void LogicalToDevice(float* x, float* y) const = 0;
    virtual void DeviceToLogical(float* x, float* y) const = 0;
    virtual float GetXScale() const = 0;
    virtual float GetYScale() const = 0;
    virtual float GetXOrigin() const = 0;
    virtual float GetYOrigin() const = 0;
    virtual void NotifySize(int width, int height) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;

    virtual void DrawMusicSymbol(float x, float y, unsigned int symbol) = 0;
    virtual void DrawString(float x, float y, const char* s, int count) = 0;
    virtual void SetFontColor(const VGColor& color) = 0;
    virtual VGColor GetFontColor() const = 0;
    virtual void SetFontBackgroundColor(const VGColor& color) = 0;
    virtual VGColor GetFontBackgroundColor() const = 0;
    virtual void SetFontAlign(unsigned int align) = 0;
    virtual unsigned int GetFontAlign() const = 0;

    virtual void SetDPITag(float dpi) = 0;
    virtual float GetDPITag() const = 0;
    virtual void* GetBitMapPixels() = 0;
    virtual void ReleaseBitMapPixels() = 0;
    // The image bytes and their length come back through the two reference arguments, and
    // ReleaseImageData takes that same pointer back.
    virtual const char* GetImageData(const char*& data, int& length) = 0;
    virtual void ReleaseImageData(const char* data) const = 0;
    virtual VGSystem* getVGSystem() const = 0;
    virtual void* GetNativeContext() const = 0;

    // These set the pen's colour and width separately, each with its own push and pop, where
    // SelectPen and PushPen set both at once.
    virtual void SelectPenColor(const VGColor& color) = 0;
    virtual void SelectPenWidth(float width) = 0;
    virtual void PushPenColor(const VGColor& color) = 0;
    virtual void PopPenColor() = 0;
    virtual void PushPenWidth(float width) = 0;
    virtual void PopPenWidth() = 0;
};

#endif // VGDEVICE_H
