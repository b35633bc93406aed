/*
 * Holds an RGBA colour as four bytes, opaque unless an alpha is given, and compares two colours
 * channel by channel, so colours differing only in alpha are unequal.
 */
#ifndef VGCOLOR_H
#define VGCOLOR_H

// An RGBA colour of the notation engine's drawing interface.
struct VGColor
{
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;

    VGColor() = default;
    VGColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255)
        : red(r), green(g), blue(b), alpha(a) {}

    bool operator==(const VGColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const VGColor& o) const { return !(*this == o); }
};

#endif // VGCOLOR_H
