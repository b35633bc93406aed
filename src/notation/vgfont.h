#ifndef VGFONT_H
#define VGFONT_H

class VGDevice;

// A font that the engine measures text with; made by a VGSystem.
class VGFont
{
public:
    enum
    {
        kFontNone = 0,
        kFontBold = 1,
        kFontItalic = 2,
        kFontUnderline = 4
    };

    virtual ~VGFont() {}

    virtual const char* GetName() const = 0;
    virtual int GetSize() const = 0;
    virtual int GetProperties() const = 0;
    virtual void GetExtent(const char* s, int count, float* width, float* height,
                           VGDevice* context) const = 0;
    virtual void GetExtent(unsigned char c, float* width, float* height,
                           VGDevice* context) const = 0;
};

#endif // VGFONT_H
