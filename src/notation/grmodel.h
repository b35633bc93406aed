#ifndef GRMODEL_H
#define GRMODEL_H

#include "arnote.h"
#include "fraction.h"
#include "grmusic.h"

#include <string>
#include <vector>

// The music prepared for layout: events and position tags of every voice
// gathered into columns (one per date), with everything about widths that
// does not depend on where systems break.
namespace GRModel {

// Engine units: a tenth of a millimetre. Line thicknesses are the music
// font's engraving defaults (Bravura's metadata, "engravingDefaults", in
// staff spaces).
constexpr float kStaffSpace = 24.0f;
constexpr float kHalfSpace = kStaffSpace / 2;
constexpr float kFontSize = 4 * kStaffSpace;
constexpr float kStaffLineWidth = 0.13f * kStaffSpace;
constexpr float kStemWidth = 0.12f * kStaffSpace;
constexpr float kBarWidth = 0.16f * kStaffSpace;
constexpr float kLedgerWidth = 0.16f * kStaffSpace;
constexpr float kStemLength = 3.5f * kStaffSpace;
constexpr float kBeamThickness = 0.5f * kStaffSpace;
constexpr float kBeamDistance = 0.75f * kStaffSpace;
constexpr float kThickBarWidth = 0.5f * kStaffSpace;
constexpr float kBarGap = 0.4f * kStaffSpace;  // between the lines of a double or final bar
constexpr float kTieEndpointThickness = 0.1f * kStaffSpace;
constexpr float kTieMidpointThickness = 0.22f * kStaffSpace;
constexpr float kSlurEndpointThickness = 0.1f * kStaffSpace;
constexpr float kSlurMidpointThickness = 0.22f * kStaffSpace;
// Room between a clef, key or time signature and the music that follows.
constexpr float kSignatureGap = 2.0f * kStaffSpace;

enum Clef
{
    ClefTreble,
    ClefBass,
    ClefAlto,
    ClefTenor,
    ClefPercussion,
    ClefNone
};

enum BarStyle
{
    BarSingle,
    BarDouble,
    BarFinal  // thin then thick
};

struct StaffState
{
    Clef clef = ClefTreble;
    int key = 0;        // sharps positive, flats negative
    std::string meter;  // as written, empty when none was given
    Fraction beat = Fraction(1, 4);  // beaming unit of the meter
    Fraction measure;  // length of a bar, zero when the meter gives none
};

struct NoteLayout
{
    const ARNote* note = nullptr;
    int position = 0;        // half spaces below the top staff line
    unsigned int accidental = 0;  // glyph, 0 for none
    float accidentalOffset = 0;   // left of the head, units
    bool otherSide = false;  // head on the other side of the stem (seconds)
    // results
    float x = 0;
    float y = 0;
};

struct Event
{
    int voice = 0;  // index
    Fraction date;
    Fraction duration;
    std::vector<NoteLayout> notes;  // top first
    std::vector<const ARMusicalObject*> rests;
    std::vector<const ARMusicalObject*> objects;  // notes and rests as written
    bool isEmpty = false;
    Fraction base = Fraction(1, 4);  // written value
    int dots = 0;
    int tuplet = 1;  // odd factor of a tuplet value, 1 otherwise
    bool hasColor = false;
    VGColor color;
    int column = 0;
    Fraction barDate;  // date of the last bar before it in its voice
    Fraction beat = Fraction(1, 4);
    bool oneLine = false;
    bool wholeBar = false;  // a rest alone in a full bar: centred, as a whole rest
    // results
    float headX = 0;
    float headWidth = 0;
    bool stemUp = true;
    bool beamed = false;
    float stemX = 0;
    float stemEnd = 0;  // staff-relative y of the stem's free end
    float top = 0;      // staff-relative extent
    float bottom = 0;
    int system = -1;
};

struct Cell
{
    bool bar = false;
    BarStyle barStyle = BarSingle;
    bool clefChange = false;
    bool keyChange = false;
    bool meterChange = false;
    StaffState state;    // in force from this column on
    int event = -1;      // index into the events, -1 for none
    float prefixWidth = 0;
};

struct Column
{
    Fraction date;
    std::vector<Cell> cells;  // per staff
    float prefixWidth = 0;
    float accidentalWidth = 0;
    float space = 0;
    // results
    float x = 0;
    float headX = 0;
    float end = 0;
};

struct Staff
{
    int lines = 5;
};

// Two notes joined by a tie or a slur: event and note indices.
struct Link
{
    int fromEvent, fromNote;
    int toEvent, toNote;
    bool slur;
};

// Gathers the voices of the music into columns.
struct Music
{
    std::vector<Staff> staves;  // one per voice
    std::vector<Event> events;
    std::vector<Column> columns;
    std::vector<std::vector<int>> voiceEvents;  // event indices per voice, in time order
    std::vector<Link> links;
    std::vector<std::vector<int>> eventLinks;  // per event: links that start or end there

    void build(const ARMusic& music, float spring);
};

// Width of the lines of a bar, from the left of the first to the right of the last.
float barDrawnWidth(BarStyle style);
// Room left of the staves for the brace that joins them.
float braceRoom(const std::vector<Staff>& staves);
float headerWidth(const Column& first, const std::vector<Staff>& staves);
// Room after the header of a system that begins at column: a tie or slur
// carried in from the system before needs length to be seen.
float carriedLinkRoom(const Music& music, int column);
float clefWidth(Clef clef);
float keyWidth(int key);
float meterWidth(const std::string& meter);
int clefTopPosition(Clef clef);  // diatonic index of the top line's note

} // namespace GRModel

#endif // GRMODEL_H
