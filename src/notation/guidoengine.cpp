/*
 * Implements the engine's C-style API over handles. Text is parsed into an AR node, an AR node is
 * laid out into a GR node of pages, and a GR node is drawn through a VGDevice or queried for voice
 * and staff maps. Font names and the default page format are shared by every call through one
 * function-local static reached by engine(). AR nodes are reference-counted, and each GR node
 * holds one reference to its AR node until GuidoFreeGR. Streams only gather text for a later
 * parse.
 */
#include "guidoengine.h"

#include "gmnparser.h"
#include "grmodel.h"
#include "grmusic.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

struct EngineState
{
    std::string musicFont = "Guido2";
    std::string textFont = "Times New Roman";
    // The page is 2100 × 2970 units, 21 × 29.7 cm through GuidoUnit2CM, with 1 cm margins on every
    // side.
    GuidoPageFormat defaultFormat = {2100.0f, 2970.0f, 100.0f, 100.0f, 100.0f, 100.0f};
};

EngineState& engine()
{
    // Built on the first call and kept for the life of the process, so the settings persist across
    // handles.
    static EngineState state;
    return state;
}

void releaseAR(NodeAR* ar)
{
    if (!ar)
        return;
    // A null node is ignored; the music and the node are deleted once the count falls to zero or
    // below.
    if (--ar->refCount <= 0) {
        delete ar->armusic;
        delete ar;
    }
}

bool validPage(CGRHandler gr, int page)
{
    return gr && page >= 1 && page <= static_cast<int>(gr->pages.size());
}

} // namespace

struct GuidoStream
{
    std::string text;
};

GuidoErrCode GuidoInit(GuidoInitDesc* desc)
{
    EngineState& state = engine();
    // A null or empty font name keeps the current one; only the font names of desc are read.
    if (desc && desc->musicFont && *desc->musicFont)
        state.musicFont = desc->musicFont;
    if (desc && desc->textFont && *desc->textFont)
        state.textFont = desc->textFont;
    return guidoNoErr;
}

void GuidoShutdown() {}

const char* GuidoGetErrorString(GuidoErrCode code)
{
    switch (code) {
    case guidoNoErr: return "no error";
    case guidoErrParse: return "syntax error";
    case guidoErrMemory: return "not enough memory";
    case guidoErrFileAccess: return "file access error";
    case guidoErrUserCancel: return "cancelled by the user";
    case guidoErrNoMusicFont: return "the music font is not available";
    case guidoErrNoTextFont: return "the text font is not available";
    case guidoErrBadParameter: return "bad parameter";
    case guidoErrInvalidHandle: return "invalid handle";
    case guidoErrNotInitialized: return "the engine is not initialised";
    case guidoErrActionFailed: return "layout failed: the page has no room for the music";
    }
    return "unknown error";
}

float GuidoUnit2CM(float value)
{
    return value / 100.0f;
}

float GuidoCM2Unit(float value)
{
    return value * 100.0f;
}

GuidoParser* GuidoOpenParser()
{
    return new GuidoParser;
}

GuidoErrCode GuidoCloseParser(GuidoParser* parser)
{
    if (!parser)
        return guidoErrBadParameter;
    delete parser;
    return guidoNoErr;
}

// The parser keeps its error state, so GuidoParserGetErrorCode on the same parser tells where a
// null result came from.
ARHandler GuidoString2AR(GuidoParser* parser, const char* text)
{
    if (!parser)
        return nullptr;
    std::unique_ptr<ARMusic> music = parser->parse(text);
    if (!music)
        return nullptr;
    NodeAR* ar = new NodeAR;
    ar->armusic = music.release();
    return ar;
}

ARHandler GuidoStream2AR(GuidoParser* parser, GuidoStream* stream)
{
    if (!stream)
        return nullptr;
    // Parses all text written since the stream was opened or reset; the stream itself is not
    // cleared.
    return GuidoString2AR(parser, stream->text.c_str());
}

GuidoErrCode GuidoParserGetErrorCode(GuidoParser* parser, int* line, int* col, const char** msg)
{
    if (!parser)
        return guidoErrBadParameter;
    // When the last parse succeeded, the positions are zero and the message is empty.
    if (line)
        *line = parser->failed ? parser->errorLine : 0;
    if (col)
        *col = parser->failed ? parser->errorColumn : 0;
    if (msg)
        *msg = parser->failed ? parser->errorMessage.c_str() : "";
    return parser->failed ? guidoErrParse : guidoNoErr;
}

GuidoErrCode GuidoParseString(const char* text, ARHandler* ar)
{
    if (!ar)
        return guidoErrBadParameter;
    // The parser is temporary, so only guidoErrParse comes back and the position of the error is
    // lost.
    GuidoParser parser;
    *ar = GuidoString2AR(&parser, text);
    return *ar ? guidoNoErr : guidoErrParse;
}

GuidoStream* GuidoOpenStream()
{
    return new GuidoStream;
}

GuidoErrCode GuidoCloseStream(GuidoStream* stream)
{
    if (!stream)
        return guidoErrBadParameter;
    delete stream;
    return guidoNoErr;
}

GuidoErrCode GuidoWriteStream(GuidoStream* stream, const char* text)
{
    if (!stream || !text)
        return guidoErrBadParameter;
    stream->text += text;
    return guidoNoErr;
}

GuidoErrCode GuidoResetStream(GuidoStream* stream)
{
    if (!stream)
        return guidoErrBadParameter;
    stream->text.clear();
    return guidoNoErr;
}

const char* GuidoGetStream(GuidoStream* stream)
{
    // The pointer stays valid only until the stream is next written, reset or closed.
    return stream ? stream->text.c_str() : "";
}

GuidoErrCode GuidoSetSymbolPath(ARHandler ar, const std::vector<std::string>& paths)
{
    if (!ar)
        return guidoErrInvalidHandle;
    ar->symbolPaths = paths;
    return guidoNoErr;
}

void GuidoFreeAR(ARHandler ar)
{
    releaseAR(ar);
}

void GuidoGetDefaultLayoutSettings(GuidoLayoutSettings* settings)
{
    if (!settings)
        return;
    settings->systemsDistance = 75.0f;
    settings->spring = 1.0f;
    settings->resizePage2Music = 1;
}

void GuidoGetDefaultPageFormat(GuidoPageFormat* format)
{
    if (format)
        *format = engine().defaultFormat;
}

void GuidoSetDefaultPageFormat(const GuidoPageFormat* format)
{
    if (format)
        engine().defaultFormat = *format;
}

GuidoErrCode GuidoAR2GR(ARHandler ar, const GuidoLayoutSettings* settings, GRHandler* gr)
{
    // The out-handle is nulled before any other check, so every later failure leaves it null.
    if (!gr)
        return guidoErrBadParameter;
    *gr = nullptr;
    if (!ar || !ar->armusic)
        return guidoErrInvalidHandle;
    NodeGR* node = new NodeGR;
    node->ar = ar;
    // The reference is taken before layout, so GuidoFreeGR on a failed layout gives it back and
    // leaves the count as it was.
    ++ar->refCount;
    if (settings)
        node->settings = *settings;
    else
        GuidoGetDefaultLayoutSettings(&node->settings);
    // A copy of the default at creation time, so a later GuidoSetDefaultPageFormat leaves this
    // node's field alone.
    node->format = engine().defaultFormat;
    GuidoErrCode rc = grLayout(node);
    if (rc != guidoNoErr) {
        GuidoFreeGR(node);
        return rc;
    }
    *gr = node;
    return guidoNoErr;
}

GuidoErrCode GuidoUpdateGR(GRHandler gr, const GuidoLayoutSettings* settings)
{
    if (!gr || !gr->ar || !gr->ar->armusic)
        return guidoErrInvalidHandle;
    if (settings)
        gr->settings = *settings;
    // Read before grLayout runs, so pages fitted to the music before the update are fitted again
    // after it.
    bool resized = gr->resized;
    GuidoErrCode rc = grLayout(gr);
    if (rc == guidoNoErr && resized)
        grResizePagesToMusic(gr);
    return rc;
}

GuidoErrCode GuidoResizePageToMusic(GRHandler gr)
{
    if (!gr)
        return guidoErrInvalidHandle;
    grResizePagesToMusic(gr);
    return guidoNoErr;
}

void GuidoFreeGR(GRHandler gr)
{
    if (!gr)
        return;
    releaseAR(gr->ar);
    delete gr;
}

ARHandler GuidoGetAR(CGRHandler gr)
{
    return gr ? gr->ar : nullptr;
}

int GuidoGetPageCount(CGRHandler gr)
{
    // The error code goes out through the int result, told apart from a page count by its negative
    // sign.
    if (!gr)
        return guidoErrInvalidHandle;
    return static_cast<int>(gr->pages.size());
}

GuidoErrCode GuidoGetPageFormat(CGRHandler gr, int page, GuidoPageFormat* format)
{
    if (!gr)
        return guidoErrInvalidHandle;
    if (!format || !validPage(gr, page))
        return guidoErrBadParameter;
    *format = gr->pages[page - 1].format;
    return guidoNoErr;
}

GuidoErrCode GuidoDuration(CGRHandler gr, GuidoDate* date)
{
    if (!gr || !gr->ar || !gr->ar->armusic)
        return guidoErrInvalidHandle;
    if (!date)
        return guidoErrBadParameter;
    *date = gr->ar->armusic->duration().toGuidoDate();
    return guidoNoErr;
}

GuidoErrCode GuidoOnDraw(GuidoOnDrawDesc* desc)
{
    if (!desc)
        return guidoErrBadParameter;
    CGRHandler gr = desc->handle;
    if (!gr)
        return guidoErrInvalidHandle;
    VGDevice* dev = desc->hdc;
    if (!dev || !dev->IsValid() || !validPage(gr, desc->page) || desc->sizex <= 0 || desc->sizey <= 0)
        return guidoErrBadParameter;
    const GRPage& page = gr->pages[desc->page - 1];
    // A page of zero or NaN size is skipped before the scale below divides by it.
    if (!(page.format.width > 0) || !(page.format.height > 0))
        return guidoNoErr;  // nothing to draw on an empty page
    VGSystem* system = dev->getVGSystem();
    // A music font is made for each draw at the layout's font size and deleted at the end; the
    // device's own font and alignment are saved and put back around the drawing.
    VGFont* font = system ? system->CreateVGFont(engine().musicFont.c_str(),
                                                 static_cast<int>(GRModel::kFontSize), 0) : nullptr;
    if (!font)
        return guidoErrNoMusicFont;

    dev->BeginDraw();
    const VGFont* previousFont = dev->GetMusicFont();
    unsigned int previousAlign = dev->GetFontAlign();
    dev->SetMusicFont(font);
    dev->SetFontAlign(VGDevice::kAlignLeft | VGDevice::kAlignBase);
    // One scale for both axes: the music keeps its proportions in a box of
    // another shape, drawn from its top-left corner.
    const float scale = std::min(desc->sizex / page.format.width, desc->sizey / page.format.height);
    // Example: a 2100 × 2970 page in a 700 × 1400 box gives min(0.333, 0.471) = 0.333, so the
    // music fills 700 × 990 pixels.
    dev->SetScale(scale, scale);
    // Lines never thinner than one device pixel, so that small scores stay readable.
    float minimumWidth = 1.0f / std::max(1e-6f, scale);

    for (const GRPrimitive& p : page.primitives) {
        switch (p.type) {
        case GRPrimitive::Glyph:
            if (p.hasColor) {
                // The glyph's color applies to this symbol only, and the device's font color is
                // restored right after.
                VGColor previous = dev->GetFontColor();
                dev->SetFontColor(p.color);
                dev->DrawMusicSymbol(std::round(p.x), std::round(p.y), p.glyph);
                dev->SetFontColor(previous);
            } else {
                dev->DrawMusicSymbol(std::round(p.x), std::round(p.y), p.glyph);
            }
            break;
        case GRPrimitive::Line: {
            // At scale 0.333 the floor is 1 / 0.333 = 3 units, which is one device pixel.
            float width = std::max(p.width, minimumWidth);
            if (p.hasColor)
                dev->PushPenColor(p.color);
            dev->PushPenWidth(width);
            // whole units: the device truncates the start point, not the end
            dev->Line(std::round(p.x), std::round(p.y), std::round(p.x2), std::round(p.y2));
            dev->PopPenWidth();
            if (p.hasColor)
                dev->PopPenColor();
            break;
        }
        case GRPrimitive::Polygon:
            if (p.hasColor)
                dev->PushFillColor(p.color);
            // The points of each polygon lie in the page's shared coordinate arrays, pointCount
            // entries from firstPoint.
            dev->Polygon(&page.pointsX[p.firstPoint], &page.pointsY[p.firstPoint], p.pointCount);
            if (p.hasColor)
                dev->PopFillColor();
            break;
        }
    }
    // The device's font is reset before the new font is deleted, so the device no longer refers to
    // it.
    dev->SetMusicFont(previousFont);
    dev->SetFontAlign(previousAlign);
    dev->EndDraw();
    delete font;
    return guidoNoErr;
}

namespace {

GuidoErrCode getMap(CGRHandler gr, int page, float width, float height, int index, bool staff,
                    Time2GraphicMap& map)
{
    // Cleared first, so the map is empty after any error.
    map.clear();
    if (!gr)
        return guidoErrInvalidHandle;
    if (!validPage(gr, page) || !(width > 0) || !(height > 0) || index < 1)
        return guidoErrBadParameter;
    const GRPage& p = gr->pages[page - 1];
    if (!(p.format.width > 0) || !(p.format.height > 0))
        return guidoNoErr;
    // Each axis is scaled on its own: on a page 2100 wide drawn 700 wide, a left edge of 300 units
    // maps to 100.
    float sx = width / p.format.width;
    float sy = height / p.format.height;
    // staff selects staff segments, otherwise events; only entries whose number matches index,
    // counted from 1, are kept, in their stored order.
    for (const GRMapEntry& e : staff ? p.staffSegments : p.events) {
        if (e.index != index)
            continue;
        FloatRect r{e.rect.left * sx, e.rect.top * sy, e.rect.right * sx, e.rect.bottom * sy};
        map.emplace_back(TimeSegment(e.start.toGuidoDate(), e.end.toGuidoDate()), r);
    }
    return guidoNoErr;
}

} // namespace

GuidoErrCode GuidoGetVoiceMap(CGRHandler gr, int page, float width, float height, int voice,
                              Time2GraphicMap& map)
{
    return getMap(gr, page, width, height, voice, false, map);
}

GuidoErrCode GuidoGetStaffMap(CGRHandler gr, int page, float width, float height, int staff,
                              Time2GraphicMap& map)
{
    return getMap(gr, page, width, height, staff, true, map);
}
