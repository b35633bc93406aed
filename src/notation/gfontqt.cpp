/*
 * Wraps an owned QFont: the name, size and properties come back exactly as given at construction,
 * and text extents are measured with QFontMetrics for that font.
 */
#include "gfontqt.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

// faceName is copied into the QByteArray, so the caller's string may go away afterwards.
GFontQt::GFontQt(QFont* font, const char* faceName, int size, int properties)
    : mp_font(font), m_name(faceName), m_size(size), m_properties(properties)
{
}

GFontQt::~GFontQt()
{
    // Each GFontQt must have its own QFont, since it deletes it here.
    delete mp_font;
}

const char* GFontQt::GetName() const
{
    return m_name.constData();
}

int GFontQt::GetSize() const
{
    return m_size;
}

int GFontQt::GetProperties() const
{
    return m_properties;
}

// The count argument is ignored; a null string measures 0 by 0. Height is the font's line height,
// not the text's ink height.
void GFontQt::GetExtent(const char* s, int, float* width, float* height, VGDevice*) const
{
    float w = 0;
    float h = 0;
    if (s) {
        QFontMetrics metrics(*mp_font);
        w = metrics.horizontalAdvance(QString::fromUtf8(s));
        h = metrics.height();
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void GFontQt::GetExtent(unsigned char c, float* width, float* height, VGDevice*) const
{
    // mp_font is dereferenced without a check; c is read as a Latin-1 character.
    QFontMetrics metrics(*mp_font);
    if (width)
        *width = metrics.horizontalAdvance(QString(QChar(c)));
    if (height)
        *height = metrics.height();
}
