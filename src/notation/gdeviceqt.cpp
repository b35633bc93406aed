/*
 * Adapts VGDevice drawing calls to a QPainter, which the device does not own unless adoptImage
 * hands it one. Methods that use the painter check it for null and then skip the work or return a
 * default. Pen, brush, background and transform all live on the painter itself. The Push/Pop pairs
 * save the prior value on separate stacks, and a Pop on an empty stack is ignored. Scale and
 * origin are read back from the painter's world transform, so they reflect every SetScale,
 * OffsetOrigin and UnsetScale applied so far. Pixel copies and image export work only when a
 * painter targets a QImage.
 */
#include "gdeviceqt.h"

#include "gfontqt.h"
#include "gsystemqt.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QPrinter>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <iostream>

namespace {

QColor toQColor(const VGColor& c)
{
    QColor q;
    q.setRgb(c.red, c.green, c.blue, c.alpha);
    return q;
}

VGColor toVGColor(const QColor& q)
{
    return VGColor(static_cast<unsigned char>(q.red()), static_cast<unsigned char>(q.green()),
                   static_cast<unsigned char>(q.blue()), static_cast<unsigned char>(q.alpha()));
}

// Returns the QImage behind a painter, or null when there is no painter or it paints on a widget,
// printer or other device; copying, raw pixel access and PNG export all depend on it.
QImage* imageOf(QPainter* painter)
{
    return painter ? dynamic_cast<QImage*>(painter->device()) : nullptr;
}

// Angle of a point on the ellipse, in degrees from 0 to 360, counter-clockwise.
float arcAngle(float px, float py, float cx, float cy, int w, int h)
{
    // The offsets are normalized by width and height, so an ellipse behaves like a circle; y is
    // flipped because device y grows downward.
    float a = (px - cx) / w;
    float angle = std::atan(((cy - py) / h) / a) * 57.295776f;
    // atan only covers -90 to 90 degrees, so points left of the centre move to the other
    // half-plane. For example, a point at (cx - w/2, cy) gives a = -0.5 and atan(0) = 0, plus 180,
    // which is 180.
    if (a < 0)
        angle += 180;
    if (angle < 0)
        angle += 360;
    else if (angle > 360)
        angle -= 360;
    return angle;
}

} // namespace

// With a null painter the device stays invalid and keeps its field defaults. Otherwise it starts
// with a black pen of width 1, a white fill, black text on a transparent background (alpha 0), and
// alignment 17, the value drawText treats as needing no adjustment.
GDeviceQt::GDeviceQt(QPainter* painter, GSystemQt* system) : mp_painter(painter), mp_system(system)
{
    if (!mp_painter)
        return;
    SelectPen(VGColor(0, 0, 0, 255), 1.0f);
    SelectFillColor(VGColor(255, 255, 255, 255));
    SetFontColor(VGColor(0, 0, 0, 255));
    SetFontBackgroundColor(VGColor(255, 255, 255, 0));
    SetDPITag(72.0f);
    SetFontAlign(17);
    m_currentX = 0;
    m_currentY = 0;
}

GDeviceQt::~GDeviceQt()
{
    // The adopted painter is ended and deleted before the image it paints on; a borrowed
    // mp_painter is never deleted here.
    if (mp_ownedPainter) {
        mp_ownedPainter->end();
        delete mp_ownedPainter;
    }
    delete mp_ownedImage;
}

void GDeviceQt::adoptImage(QImage* image, QPainter* painter)
{
    mp_ownedImage = image;
    mp_ownedPainter = painter;
}

bool GDeviceQt::IsValid() const
{
    return mp_painter != nullptr;
}

// BeginDraw and EndDraw bracket drawing with save/restore, so pen, brush and transform changes
// made in between are undone at EndDraw; calls must pair. BeginDraw reports true even without a
// painter.
bool GDeviceQt::BeginDraw()
{
    if (mp_painter)
        mp_painter->save();
    return true;
}

void GDeviceQt::EndDraw()
{
    if (mp_painter)
        mp_painter->restore();
}

void GDeviceQt::InvalidateRect(float left, float top, float right, float bottom)
{
    // Only widget targets get a repaint request; the float rectangle becomes an int x, y, width
    // and height, truncated.
    QWidget* widget = mp_painter ? dynamic_cast<QWidget*>(mp_painter->device()) : nullptr;
    if (widget)
        widget->update(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                       static_cast<int>(bottom - top));
}

void GDeviceQt::MoveTo(float x, float y)
{
    // The current point is stored as int, so MoveTo(2.7, 3.9) makes the next LineTo start at (2,
    // 3).
    m_currentX = static_cast<int>(x);
    m_currentY = static_cast<int>(y);
}

void GDeviceQt::LineTo(float x, float y)
{
    if (mp_painter)
        mp_painter->drawLine(QPointF(m_currentX, m_currentY), QPointF(x, y));
    MoveTo(x, y);
}

void GDeviceQt::Line(float x1, float y1, float x2, float y2)
{
    if (!mp_painter)
        return;
    // The caller's hints and pen are saved so that the pixel-snapping below affects only this one
    // line.
    const QPainter::RenderHints hints = mp_painter->renderHints();
    const QPen pen = mp_painter->pen();
    // The test uses truncated coordinates, so a line from y 3.2 to y 3.8 counts as horizontal.
    const bool horizontal = static_cast<int>(y1) == static_cast<int>(y2);
    if (horizontal || static_cast<int>(x1) == static_cast<int>(x2)) {
        // Staff lines, stems and bar lines are whole pixels of full ink, all
        // of one thickness, rather than pale ones of one pixel or two.
        mp_painter->setRenderHint(QPainter::Antialiasing, false);
        const QTransform& transform = mp_painter->worldTransform();
        // This is the device scale across the line's thickness; without rotation it is |m22| for
        // horizontal lines and |m11| for vertical ones.
        const qreal scale = horizontal ? std::hypot(transform.m12(), transform.m22())
                                       : std::hypot(transform.m11(), transform.m21());
        if (scale > 0 && pen.widthF() > 0) {
            QPen whole = pen;
            // The width is rounded to whole device pixels, with a minimum of one, then converted
            // back to logical units. At scale 3, width 0.4 becomes 1.2 px, rounded to 1, so 1/3;
            // width 0.1 becomes 0.3 px, raised to 1, also 1/3.
            whole.setWidthF(std::max<qreal>(1, std::round(pen.widthF() * scale)) / scale);
            mp_painter->setPen(whole);
        }
    }
    MoveTo(x1, y1);
    LineTo(x2, y2);
    mp_painter->setPen(pen);
    // setRenderHints with true only switches on hints, so it turns antialiasing back on if it was
    // on before.
    mp_painter->setRenderHints(hints, true);
}

// The outline uses the current pen with no fill; each corner passes through MoveTo and so is
// truncated to int.
void GDeviceQt::Frame(float left, float top, float right, float bottom)
{
    MoveTo(left, top);
    LineTo(right, top);
    LineTo(right, bottom);
    LineTo(left, bottom);
    LineTo(left, top);
}

void GDeviceQt::Arc(float left, float top, float right, float bottom, float startX, float startY,
                    float endX, float endY)
{
    if (!mp_painter)
        return;
    float cx = (left + right) * 0.5f;
    float cy = (top + bottom) * 0.5f;
    int w = static_cast<int>(right - left);
    int h = static_cast<int>(bottom - top);
    if (w == 0 || h == 0)
        return;  // no ellipse: the angles would be undefined
    // QPainter::drawArc takes angles in sixteenths of a degree; for example, 90 degrees is 1440.
    float start = arcAngle(startX, startY, cx, cy, w, h) * 16;
    float end = arcAngle(endX, endY, cx, cy, w, h) * 16;
    int startValue = std::abs(static_cast<int>(start));
    // The span is the absolute difference, so the arc always runs counter-clockwise from the start
    // angle.
    int span = std::abs(static_cast<int>(end - start));
    mp_painter->drawArc(static_cast<int>(left), static_cast<int>(top), w, h, startValue, span);
}

// Like Polygon, this fills with the brush only, without an outline.
void GDeviceQt::Triangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float xs[3] = {x1, x2, x3};
    const float ys[3] = {y1, y2, y3};
    Polygon(xs, ys, 3);
}

void GDeviceQt::Polygon(const float* xCoords, const float* yCoords, int count)
{
    if (!mp_painter || !xCoords || !yCoords || count <= 0)
        return;
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon << QPointF(xCoords[i], yCoords[i]);
    QPen pen = mp_painter->pen();
    // The pen is switched off so only the brush fills the shape. OddEvenFill leaves overlapping
    // parts of a self-crossing outline unfilled; the pen is restored afterwards.
    mp_painter->setPen(Qt::NoPen);
    mp_painter->drawPolygon(polygon, Qt::OddEvenFill);
    mp_painter->setPen(pen);
}

void GDeviceQt::Rectangle(float left, float top, float right, float bottom)
{
    if (!mp_painter)
        return;
    // Same pattern as Polygon: a filled rectangle with no outline, with corners truncated to int.
    QPen pen = mp_painter->pen();
    mp_painter->setPen(Qt::NoPen);
    mp_painter->drawRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                         static_cast<int>(bottom - top));
    mp_painter->setPen(pen);
}

void GDeviceQt::SetMusicFont(const VGFont* font)
{
    mp_musicFont = font;
}

const VGFont* GDeviceQt::GetMusicFont() const
{
    return mp_musicFont;
}

void GDeviceQt::SetTextFont(const VGFont* font)
{
    mp_textFont = font;
}

const VGFont* GDeviceQt::GetTextFont() const
{
    return mp_textFont;
}

void GDeviceQt::SelectPen(const VGColor& color, float width)
{
    if (!mp_painter)
        return;
    // A new QPen replaces the whole pen, so style, cap and join go back to QPen defaults.
    QPen pen(toQColor(color));
    pen.setWidthF(width);
    mp_painter->setPen(pen);
}

void GDeviceQt::SelectFillColor(const VGColor& color)
{
    if (mp_painter)
        mp_painter->setBrush(QBrush(toQColor(color)));
}

void GDeviceQt::PushPen(const VGColor& color, float width)
{
    if (!mp_painter)
        return;
    // Only colour and width are saved; PopPen rebuilds the pen from them through SelectPen.
    m_penStack.push(PenState{mp_painter->pen().color(), static_cast<float>(mp_painter->pen().widthF())});
    SelectPen(color, width);
}

void GDeviceQt::PopPen()
{
    if (!mp_painter || m_penStack.isEmpty())
        return;
    PenState state = m_penStack.pop();
    SelectPen(toVGColor(state.color), state.width);
}

void GDeviceQt::PushFillColor(const VGColor& color)
{
    if (!mp_painter)
        return;
    // Only the brush colour is saved, so PopFillColor restores a solid brush of that colour.
    m_fillColorStack.push(mp_painter->brush().color());
    SelectFillColor(color);
}

void GDeviceQt::PopFillColor()
{
    if (!mp_painter || m_fillColorStack.isEmpty())
        return;
    SelectFillColor(toVGColor(m_fillColorStack.pop()));
}

void GDeviceQt::SetRasterOpMode(VRasterOpMode mode)
{
    if (!mp_painter)
        return;
    // kOpCopy and any unlisted mode fall back to SourceOver. Each other mode maps to the
    // composition mode that GetRasterOpMode maps back from.
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    switch (mode) {
    case kOpAnd:
        composition = QPainter::CompositionMode_Darken;
        break;
    case kOpXOr:
        composition = QPainter::CompositionMode_Difference;
        break;
    case kOpOr:
        composition = QPainter::CompositionMode_Lighten;
        break;
    case kOpInvert:
        qWarning("GDeviceQt::SetRasterOpMode(kOpInvert) : not supported. Paint with white with "
                 "VRasterOpMode=kOpXOr to invert the dest color.\n");
        // Clear is what GetRasterOpMode reports as kOpInvert, and copyFrom refuses to copy while
        // it is set.
        composition = QPainter::CompositionMode_Clear;
        break;
    default:
        break;
    }
    mp_painter->setCompositionMode(composition);
}

VGDevice::VRasterOpMode GDeviceQt::GetRasterOpMode() const
{
    if (!mp_painter)
        return kUnknown;
    switch (mp_painter->compositionMode()) {
    case QPainter::CompositionMode_Darken: return kOpAnd;
    case QPainter::CompositionMode_Difference: return kOpXOr;
    case QPainter::CompositionMode_Lighten: return kOpOr;
    case QPainter::CompositionMode_Clear: return kOpInvert;
    case QPainter::CompositionMode_SourceOver: return kOpCopy;
    default: return kUnknown;
    }
}

bool GDeviceQt::copyFrom(int xDest, int yDest, int dstWidth, int dstHeight, VGDevice* srcDevice,
                         int xSrc, int ySrc, int srcWidth, int srcHeight, float alpha)
{
    // Copies succeed only when the source is a GDeviceQt painting on a QImage; otherwise this
    // returns false and draws nothing.
    if (!mp_painter || GetRasterOpMode() == kOpInvert)
        return false;
    GDeviceQt* srcDCQt = dynamic_cast<GDeviceQt*>(srcDevice);
    Q_ASSERT(srcDCQt);
    // save/restore confines the opacity change to this copy; an alpha of -1, the header default,
    // means fully opaque.
    mp_painter->save();
    mp_painter->setOpacity(alpha == -1.0f ? 1.0 : alpha);
    bool drawn = false;
    QImage* image = srcDCQt ? imageOf(srcDCQt->painter()) : nullptr;
    if (image) {
        // drawImage scales the source rectangle to fit the destination rectangle.
        mp_painter->drawImage(QRect(xDest, yDest, dstWidth, dstHeight), *image,
                              QRect(xSrc, ySrc, srcWidth, srcHeight));
        drawn = true;
    }
    mp_painter->restore();
    return drawn;
}

bool GDeviceQt::CopyPixels(int xDest, int yDest, int dstWidth, int dstHeight, VGDevice* srcDevice,
                           int xSrc, int ySrc, int srcWidth, int srcHeight, float alpha)
{
    return copyFrom(xDest, yDest, dstWidth, dstHeight, srcDevice, xSrc, ySrc, srcWidth, srcHeight, alpha);
}

bool GDeviceQt::CopyPixels(int xDest, int yDest, VGDevice* srcDevice, int xSrc, int ySrc,
                           int srcWidth, int srcHeight, float alpha)
{
    GDeviceQt* src = dynamic_cast<GDeviceQt*>(srcDevice);
    Q_ASSERT(src);
    if (src && src->painter() && src->painter()->device()) {
        // The source size is clipped to the source device, and the destination uses the clipped
        // size, so no scaling takes place.
        srcWidth = std::min(srcWidth, src->painter()->device()->width());
        srcHeight = std::min(srcHeight, src->painter()->device()->height());
    }
    return copyFrom(xDest, yDest, srcWidth, srcHeight, srcDevice, xSrc, ySrc, srcWidth, srcHeight, alpha);
}

bool GDeviceQt::CopyPixels(int xDest, int yDest, int dstWidth, int dstHeight, VGDevice* srcDevice,
                           float alpha)
{
    GDeviceQt* src = dynamic_cast<GDeviceQt*>(srcDevice);
    Q_ASSERT(src);
    if (!src || !src->painter() || !src->painter()->device())
        return false;
    QPaintDevice* d = src->painter()->device();
    // The whole source device is scaled into the given destination rectangle.
    return copyFrom(xDest, yDest, dstWidth, dstHeight, srcDevice, 0, 0, d->width(), d->height(), alpha);
}

bool GDeviceQt::CopyPixels(VGDevice* srcDevice, float alpha)
{
    GDeviceQt* src = dynamic_cast<GDeviceQt*>(srcDevice);
    Q_ASSERT(src);
    if (!src || !src->painter() || !src->painter()->device())
        return false;
    QPaintDevice* d = src->painter()->device();
    // The whole source device is copied unscaled to the destination's origin.
    return copyFrom(0, 0, d->width(), d->height(), srcDevice, 0, 0, d->width(), d->height(), alpha);
}

void GDeviceQt::SetScale(float x, float y)
{
    // painter->scale multiplies the current transform, so SetScale(2, 2) called twice gives a
    // scale of 4; m_xScale and m_yScale keep only the latest factors, for UnsetScale.
    m_xScale = x;
    m_yScale = y;
    if (mp_painter)
        mp_painter->scale(x, y);
}

// SetOrigin has no effect; only OffsetOrigin moves the origin, relative to the current transform.
void GDeviceQt::SetOrigin(float, float) {}

void GDeviceQt::OffsetOrigin(float x, float y)
{
    if (mp_painter)
        mp_painter->translate(x, y);
}

void GDeviceQt::LogicalToDevice(float* x, float* y) const
{
    // This uses the transform-derived getters; with scale 2 and translation dx 10 (origin 5), x =
    // 10 maps to 15, and DeviceToLogical maps 15 back to (15 + 5)/2 = 10.
    if (x)
        *x = *x * GetXScale() - GetXOrigin();
    if (y)
        *y = *y * GetYScale() - GetYOrigin();
}

void GDeviceQt::DeviceToLogical(float* x, float* y) const
{
    if (x)
        *x = (*x + GetXOrigin()) / GetXScale();
    if (y)
        *y = (*y + GetYOrigin()) / GetYScale();
}

float GDeviceQt::GetXScale() const
{
    return mp_painter ? static_cast<float>(mp_painter->worldTransform().m11()) : 1.0f;
}

float GDeviceQt::GetYScale() const
{
    return mp_painter ? static_cast<float>(mp_painter->worldTransform().m22()) : 1.0f;
}

float GDeviceQt::GetXOrigin() const
{
    // The translation is divided by the scale, to express it in logical units.
    return mp_painter ? static_cast<float>(mp_painter->worldTransform().dx()) / GetXScale() : 0.0f;
}

float GDeviceQt::GetYOrigin() const
{
    return mp_painter ? static_cast<float>(mp_painter->worldTransform().dy()) / GetYScale() : 0.0f;
}

void GDeviceQt::NotifySize(int width, int height)
{
    // The viewport starts at the truncated logical origin; GetWidth and GetHeight read its size
    // back.
    if (mp_painter)
        mp_painter->setViewport(static_cast<int>(GetXOrigin()), static_cast<int>(GetYOrigin()), width, height);
}

int GDeviceQt::GetWidth() const
{
    return mp_painter ? mp_painter->viewport().width() : 0;
}

int GDeviceQt::GetHeight() const
{
    return mp_painter ? mp_painter->viewport().height() : 0;
}

void GDeviceQt::drawText(float x, float y, const QString& text, const VGFont* font)
{
    const GFontQt* qtFont = dynamic_cast<const GFontQt*>(font);
    // Fonts that are not GFontQt, or that have no QFont, draw nothing.
    if (!mp_painter || !qtFont || !qtFont->getNativeFont())
        return;
    mp_painter->setFont(*qtFont->getNativeFont());
    // Alignment 17 skips the metrics. Otherwise top alignment moves the baseline down by the
    // ascent and bottom alignment moves it up by the descent. Right alignment shifts x by the full
    // advance and centre alignment by half, so 40 px of text centred at x = 100 starts at 80.
    if (m_fontAlign != 17) {
        QFontMetrics metrics(*qtFont->getNativeFont());
        if (m_fontAlign & kAlignTop)
            y += metrics.ascent();
        else if (m_fontAlign & kAlignBottom)
            y -= metrics.descent();
        int width = metrics.horizontalAdvance(text);
        if (m_fontAlign & kAlignRight)
            x -= width;
        else if (m_fontAlign & kAlignCenter)
            x -= width / 2.0f;
    }
    QPen pen = mp_painter->pen();
    // Text uses the font colour as a temporary pen; the opaque or transparent background mode set
    // by SetFontBackgroundColor decides whether a background is filled behind it.
    mp_painter->setPen(toQColor(m_fontColor));
    mp_painter->drawText(QPoint(static_cast<int>(x), static_cast<int>(y)), text);
    mp_painter->setPen(pen);
}

void GDeviceQt::DrawMusicSymbol(float x, float y, unsigned int symbol)
{
    if (!mp_musicFont)
        return;
    // Only the low 16 bits of symbol are kept, and they are drawn as one UTF-16 unit.
    drawText(x, y, QString(QChar(static_cast<ushort>(symbol))), mp_musicFont);
}

void GDeviceQt::DrawString(float x, float y, const char* s, int)
{
    if (!mp_textFont || !s)
        return;
    // The count argument is ignored; s is read as UTF-8 up to its terminator.
    drawText(x, y, QString::fromUtf8(s), mp_textFont);
}

void GDeviceQt::SetFontColor(const VGColor& color)
{
    m_fontColor = color;
}

VGColor GDeviceQt::GetFontColor() const
{
    return m_fontColor;
}

void GDeviceQt::SetFontBackgroundColor(const VGColor& color)
{
    if (!mp_painter)
        return;
    mp_painter->setBackground(QBrush(toQColor(color)));
    // An alpha of 0 turns background fill off; any other alpha makes text draw on an opaque
    // background of this colour.
    mp_painter->setBackgroundMode(color.alpha != 0 ? Qt::OpaqueMode : Qt::TransparentMode);
}

VGColor GDeviceQt::GetFontBackgroundColor() const
{
    return mp_painter ? toVGColor(mp_painter->background().color()) : VGColor();
}

void GDeviceQt::SetFontAlign(unsigned int align)
{
    m_fontAlign = align;
}

unsigned int GDeviceQt::GetFontAlign() const
{
    return m_fontAlign;
}

// The DPI tag cannot be set; GetDPITag reports a printer's resolution, or -1 for any other target.
void GDeviceQt::SetDPITag(float) {}

float GDeviceQt::GetDPITag() const
{
    QPrinter* printer = mp_painter ? dynamic_cast<QPrinter*>(mp_painter->device()) : nullptr;
    return printer ? static_cast<float>(printer->resolution()) : -1.0f;
}

void* GDeviceQt::GetBitMapPixels()
{
    // Returns the image's own pixel buffer; ReleaseBitMapPixels therefore has nothing to free.
    if (QImage* image = imageOf(mp_painter))
        return image->bits();
    std::cerr << "Warning: GDeviceQt::GetBitMapPixels cannot get image data" << std::endl;
    return nullptr;
}

void GDeviceQt::ReleaseBitMapPixels() {}

const char* GDeviceQt::GetImageData(const char*& data, int& length)
{
    QImage* image = imageOf(mp_painter);
    if (!image)
        return nullptr;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image->save(&buffer, "PNG");
    // At least one byte is allocated, so an empty encoding still gives a buffer with length 0. The
    // caller must hand the buffer to ReleaseImageData, which frees it with delete[].
    char* copy = new char[bytes.size() > 0 ? bytes.size() : 1];
    std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    data = copy;
    length = bytes.size();
    // Returns the MIME type of the buffer; with no image it returns null and leaves data and
    // length untouched.
    return "image/png";
}

void GDeviceQt::ReleaseImageData(const char* data) const
{
    delete[] data;
}

VGSystem* GDeviceQt::getVGSystem() const
{
    return mp_system;
}

void* GDeviceQt::GetNativeContext() const
{
    return mp_painter;
}

void GDeviceQt::SelectPenColor(const VGColor& color)
{
    if (!mp_painter)
        return;
    // A new pen is built, so selecting a colour also resets the width to 1; PopPenColor therefore
    // resets it too.
    QPen pen(toQColor(color));
    pen.setWidthF(1.0);
    mp_painter->setPen(pen);
}

void GDeviceQt::SelectPenWidth(float width)
{
    if (!mp_painter)
        return;
    // The current pen is copied, so its colour and style are kept.
    QPen pen = mp_painter->pen();
    pen.setWidthF(width);
    mp_painter->setPen(pen);
}

void GDeviceQt::PushPenColor(const VGColor& color)
{
    if (!mp_painter)
        return;
    m_penColorStack.push(mp_painter->pen().color());
    SelectPenColor(color);
}

void GDeviceQt::PopPenColor()
{
    if (!mp_painter || m_penColorStack.isEmpty())
        return;
    SelectPenColor(toVGColor(m_penColorStack.pop()));
}

void GDeviceQt::PushPenWidth(float width)
{
    if (!mp_painter)
        return;
    m_penWidthStack.push(static_cast<float>(mp_painter->pen().widthF()));
    SelectPenWidth(width);
}

void GDeviceQt::PopPenWidth()
{
    if (!mp_painter || m_penWidthStack.isEmpty())
        return;
    SelectPenWidth(m_penWidthStack.pop());
}

void GDeviceQt::UnsetScale()
{
    // This divides out only the latest SetScale factors, so after two SetScale(2, 2) calls one
    // factor of 2 remains; zero factors are skipped.
    if (mp_painter && m_xScale != 0 && m_yScale != 0)
        mp_painter->scale(1.0 / m_xScale, 1.0 / m_yScale);
}

void GDeviceQt::ExportToFile(const char*)
{
    // Nothing is written; the path is ignored.
    std::cerr << "Warning: GDeviceQt::ExportToFile not implemented" << std::endl;
}
