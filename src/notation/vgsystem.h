#ifndef VGSYSTEM_H
#define VGSYSTEM_H

class VGDevice;
class VGFont;

// Factory of drawing devices and fonts for the notation engine.
class VGSystem
{
public:
    virtual ~VGSystem() {}

    virtual VGDevice* CreateDisplayDevice() = 0;
    virtual VGDevice* CreateMemoryDevice(int width, int height) = 0;
    virtual VGDevice* CreateMemoryDevice(const char* path) = 0;
    virtual VGDevice* CreatePrinterDevice() = 0;
    virtual VGDevice* CreateAntiAliasedMemoryDevice(int width, int height) = 0;
    virtual VGFont* CreateVGFont(const char* face, int size, int properties) const = 0;
};

#endif // VGSYSTEM_H
