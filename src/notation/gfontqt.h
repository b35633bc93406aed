/*
 * Declares GFontQt, a VGFont that owns a heap QFont along with its name, size and properties;
 * GDeviceQt draws text with the QFont that getNativeFont returns.
 */
#ifndef GFONTQT_H
#define GFONTQT_H

#include "vgfont.h"

#include <QByteArray>

class QFont;

// A VGFont holding a QFont.
class GFontQt : public VGFont
{
public:
    // Takes ownership of font.
    GFontQt(QFont* font, const char* faceName, int size, int properties);
    ~GFontQt() override;

    const char* GetName() const override;
    int GetSize() const override;
    int GetProperties() const override;
    void GetExtent(const char* s, int count, float* width, float* height,
                   VGDevice* context) const override;
    void GetExtent(unsigned char c, float* width, float* height, VGDevice* context) const override;

    QFont* getNativeFont() const { return mp_font; }

private:
    QFont* mp_font;
    QByteArray m_name;
    int m_size;
    int m_properties;
};

#endif // GFONTQT_H
