#ifndef GMNCOLOR_H
#define GMNCOLOR_H

#include "vgcolor.h"

#include <string>

// Reads a colour of a \noteFormat tag: a name ("red"), "0x" with six or
// eight hexadecimal digits (RGB or RGBA) or the same after "#". False and
// colour unchanged when the text is none of these.
bool gmnColor(const std::string& text, VGColor& color);

#endif // GMNCOLOR_H
