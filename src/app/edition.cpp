// The edition an executable is: each executable compiles this unit with its
// own ARVOLIN_EDITION_CODE.
#include "arvolin.h"

namespace {

const bool g_registered = Arvolin::setEditionCode(ARVOLIN_EDITION_CODE);

} // namespace
