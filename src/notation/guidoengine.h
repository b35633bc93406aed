#ifndef GUIDOENGINE_H
#define GUIDOENGINE_H

// The notation engine: parses GMN text into music (AR), lays it out into
// pages (GR), draws pages through a VGDevice, answers voice and staff maps
// and writes standard MIDI files. Dates are exact fractions of a whole note.
//
// Units: one engine unit is a tenth of a millimetre (GuidoUnit2CM).

#include "armusic.h"
#include "arnote.h"
#include "guidodate.h"
#include "timeunwrap.h"
#include "vgdevice.h"
#include "vgfont.h"
#include "vgsystem.h"

#include <map>
#include <string>
#include <vector>

enum GuidoErrCode
{
    guidoNoErr = 0,
    guidoErrParse = -1,
    guidoErrMemory = -2,
    guidoErrFileAccess = -3,
    guidoErrUserCancel = -4,
    guidoErrNoMusicFont = -5,
    guidoErrNoTextFont = -6,
    guidoErrBadParameter = -7,
    guidoErrInvalidHandle = -8,
    guidoErrNotInitialized = -9,
    guidoErrActionFailed = -10
};

struct NodeGR;
typedef NodeGR* GRHandler;
typedef const NodeGR* CGRHandler;

struct GuidoParser;
struct GuidoStream;

struct GuidoInitDesc
{
    VGDevice* graphDevice;  // a device of the system that will draw (may have no painter)
    void* reserved;         // null
    const char* musicFont;  // family of the music font, "Guido2" in this system
    const char* textFont;   // family of the text font
};

// Page size and margins in engine units.
struct GuidoPageFormat
{
    float width;
    float height;
    float marginleft;
    float margintop;
    float marginright;
    float marginbottom;
};

struct GuidoLayoutSettings
{
    float systemsDistance;  // vertical gap between systems, engine units
    float spring;           // horizontal spacing factor, 1 is the default
    int resizePage2Music;   // non-zero: GuidoAR2GR fits the pages to the music
};

// The part of a page to redraw, in engine units; erase set means the whole page.
struct GPaintStruct
{
    bool erase;
    int left;
    int top;
    int right;
    int bottom;
};

struct GuidoOnDrawDesc
{
    GRHandler handle;
    VGDevice* hdc;
    int page;  // from 1
    GPaintStruct updateRegion;
    int scrollx;
    int scrolly;
    float reserved;
    int sizex;  // pixel size of the drawn page
    int sizey;
    int isprint;
};

// MIDI export parameters, in the order the score fills them.
struct Guido2MidiParams
{
    int tempo;             // quarter notes per minute
    int ticks;             // ticks per quarter note
    int channel;           // 0..15, for voices not in voiceToChannel
    float intensity;       // 0..1, velocity = intensity x 127
    float accentFactor;    // velocity factors
    float marcatoFactor;
    float durationFactor;  // sounding part of every note
    float staccatoFactor;  // further duration factors
    float slurFactor;
    float tenutoFactor;
    float fermataFactor;
    std::map<int, int> voiceToChannel;  // voice (from 1) -> channel
};

// Engine
GuidoErrCode GuidoInit(GuidoInitDesc* desc);
void GuidoShutdown();
const char* GuidoGetErrorString(GuidoErrCode code);
float GuidoUnit2CM(float value);
float GuidoCM2Unit(float value);

// Parsing
GuidoParser* GuidoOpenParser();
GuidoErrCode GuidoCloseParser(GuidoParser* parser);
// Null on a syntax error; GuidoParserGetErrorCode then tells where.
ARHandler GuidoString2AR(GuidoParser* parser, const char* text);
ARHandler GuidoStream2AR(GuidoParser* parser, GuidoStream* stream);
// Error of the parser's last parse with its line and column (from 1) and a
// message; any of the out-arguments may be null.
GuidoErrCode GuidoParserGetErrorCode(GuidoParser* parser, int* line, int* col, const char** msg);
GuidoErrCode GuidoParseString(const char* text, ARHandler* ar);

GuidoStream* GuidoOpenStream();
GuidoErrCode GuidoCloseStream(GuidoStream* stream);
GuidoErrCode GuidoWriteStream(GuidoStream* stream, const char* text);
GuidoErrCode GuidoResetStream(GuidoStream* stream);
const char* GuidoGetStream(GuidoStream* stream);

GuidoErrCode GuidoSetSymbolPath(ARHandler ar, const std::vector<std::string>& paths);
void GuidoFreeAR(ARHandler ar);

// Layout
void GuidoGetDefaultLayoutSettings(GuidoLayoutSettings* settings);
void GuidoGetDefaultPageFormat(GuidoPageFormat* format);
void GuidoSetDefaultPageFormat(const GuidoPageFormat* format);
GuidoErrCode GuidoAR2GR(ARHandler ar, const GuidoLayoutSettings* settings, GRHandler* gr);
GuidoErrCode GuidoUpdateGR(GRHandler gr, const GuidoLayoutSettings* settings);
GuidoErrCode GuidoResizePageToMusic(GRHandler gr);
void GuidoFreeGR(GRHandler gr);
ARHandler GuidoGetAR(CGRHandler gr);

int GuidoGetPageCount(CGRHandler gr);  // or a negative error code
GuidoErrCode GuidoGetPageFormat(CGRHandler gr, int page, GuidoPageFormat* format);
GuidoErrCode GuidoDuration(CGRHandler gr, GuidoDate* date);

// Drawing
GuidoErrCode GuidoOnDraw(GuidoOnDrawDesc* desc);

// Maps, in the coordinates of the page drawn at width x height
GuidoErrCode GuidoGetVoiceMap(CGRHandler gr, int page, float width, float height, int voice,
                              Time2GraphicMap& map);
GuidoErrCode GuidoGetStaffMap(CGRHandler gr, int page, float width, float height, int staff,
                              Time2GraphicMap& map);

// MIDI
GuidoErrCode GuidoAR2MIDIFile(CARHandler ar, const char* path, const Guido2MidiParams* params);

#endif // GUIDOENGINE_H
