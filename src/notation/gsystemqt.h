#ifndef GSYSTEMQT_H
#define GSYSTEMQT_H

#include "vgsystem.h"

class QPainter;

// Makes the engine's devices and fonts on Qt's painting classes.
class GSystemQt : public VGSystem
{
public:
    // painter: not owned, may be null (a device for the engine's start only).
    explicit GSystemQt(QPainter* painter);
    ~GSystemQt() override;

    VGDevice* CreateDisplayDevice() override;
    VGDevice* CreateMemoryDevice(int width, int height) override;
    VGDevice* CreateMemoryDevice(const char* path) override;
    VGDevice* CreatePrinterDevice() override;
    VGDevice* CreateAntiAliasedMemoryDevice(int width, int height) override;
    VGFont* CreateVGFont(const char* face, int size, int properties) const override;

private:
    QPainter* mp_painter;
};

#endif // GSYSTEMQT_H
