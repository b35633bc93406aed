/*
 * Builds the engine's drawing devices and fonts on Qt. A display device draws through the painter
 * given to the constructor, and that painter stays the caller's. A memory device loads an image
 * file and hands its own image and painter to the device through adoptImage. Fonts are QFont
 * objects wrapped in GFontQt.
 */
#include "gsystemqt.h"

#include "gdeviceqt.h"
#include "gfontqt.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

GSystemQt::GSystemQt(QPainter* painter) : mp_painter(painter) {}

GSystemQt::~GSystemQt() {}

VGDevice* GSystemQt::CreateDisplayDevice()
{
    return new GDeviceQt(mp_painter, this);
}

VGDevice* GSystemQt::CreateMemoryDevice(int, int)
{
    // Q_ASSERT_X stops a debug build here; a release build returns null.
    Q_ASSERT_X(false, "GSystemQt::CreateMemoryDevice", "not supported");
    return nullptr;
}

VGDevice* GSystemQt::CreateMemoryDevice(const char* path)
{
    // A null path becomes an empty name, which loads no image, so the call returns null.
    QImage loaded(QString::fromUtf8(path ? path : ""));
    if (loaded.isNull())
        return nullptr;
    QImage* image = new QImage(loaded.convertToFormat(QImage::Format_ARGB32));
    QPainter* painter = new QPainter(image);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    GDeviceQt* device = new GDeviceQt(painter, this);
    device->adoptImage(image, painter);
    return device;
}

VGDevice* GSystemQt::CreatePrinterDevice()
{
    Q_ASSERT_X(false, "GSystemQt::CreatePrinterDevice", "not supported");
    return nullptr;
}

VGDevice* GSystemQt::CreateAntiAliasedMemoryDevice(int, int)
{
    Q_ASSERT_X(false, "GSystemQt::CreateAntiAliasedMemoryDevice", "not supported");
    return nullptr;
}

VGFont* GSystemQt::CreateVGFont(const char* face, int size, int properties) const
{
    if (!face)
        return nullptr;
    // Weight 75 is bold and 50 normal on Qt's weight scale; the 10-point size stays only when size
    // is 0 or less.
    QFont* font = new QFont(QString::fromUtf8(face), 10,
                            (properties & VGFont::kFontBold) ? 75 : 50,
                            (properties & VGFont::kFontItalic) != 0);
    if (size > 0)
        font->setPixelSize(size);
    return new GFontQt(font, face, size, properties);
}
