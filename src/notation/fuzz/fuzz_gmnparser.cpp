// libFuzzer target: any text either parses or gives a positioned syntax
// error; what parses is laid out, mapped and exported without failing.
#include "guidoengine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Any input that fails to parse must come with a parse error code, a line and column of at least
// 1, and a non-empty message; otherwise abort() reports the input to libFuzzer as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy adds the terminator that c_str() needs, since fuzz data has none; an embedded null
    // byte ends the text seen by the parser.
    std::string text(reinterpret_cast<const char*>(data), size);
    GuidoParser* parser = GuidoOpenParser();
    ARHandler ar = GuidoString2AR(parser, text.c_str());
    int line = 0, column = 0;
    const char* message = nullptr;
    GuidoErrCode rc = GuidoParserGetErrorCode(parser, &line, &column, &message);
    if (!ar && (rc != guidoErrParse || line < 1 || column < 1 || !message || !*message))
        abort();
    if (ar) {
        GuidoLayoutSettings settings;
        GuidoGetDefaultLayoutSettings(&settings);
        GRHandler gr = nullptr;
        if (GuidoAR2GR(ar, &settings, &gr) == guidoNoErr) {
            GuidoDate date;
            GuidoDuration(gr, &date);
            // A laid-out score must report a duration with a positive denominator.
            if (date.denom <= 0)
                abort();
            // Pages are numbered from 1, and both maps are built for every page only to check that
            // they run without failing.
            for (int page = 1; page <= GuidoGetPageCount(gr); ++page) {
                Time2GraphicMap map;
                GuidoGetVoiceMap(gr, page, 500, 700, 1, map);
                GuidoGetStaffMap(gr, page, 500, 700, 1, map);
            }
            GuidoFreeGR(gr);
        }
        Guido2MidiParams params{100, 960, 0, 0.8f, 1.1f, 1.2f, 0.8f, 0.5f, 1.0f, 0.9f, 2.0f, {}};
        // The MIDI export is written to /dev/null; only its running to the end is checked.
        GuidoAR2MIDIFile(ar, "/dev/null", &params);
        GuidoFreeAR(ar);
    }
    GuidoCloseParser(parser);
    return 0;
}
