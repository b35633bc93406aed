#ifndef SMUFL_H
#define SMUFL_H

// Standard music font code points and the widths (in staff spaces) of the
// glyphs the layout places; the widths are those of the Bravura font.
namespace Smufl {

enum Glyph : unsigned int
{
    GClef = 0xE050,
    CClef = 0xE05C,
    FClef = 0xE062,
    PercussionClef = 0xE069,
    TimeSig0 = 0xE080,
    TimeSigCommon = 0xE08A,
    TimeSigCut = 0xE08B,
    TimeSigPlus = 0xE08C,
    NoteheadDoubleWhole = 0xE0A0,
    NoteheadWhole = 0xE0A2,
    NoteheadHalf = 0xE0A3,
    NoteheadBlack = 0xE0A4,
    AugmentationDot = 0xE1E7,
    Flag8thUp = 0xE240,  // then down, 16th up, down, ... in pairs
    AccidentalFlat = 0xE260,
    AccidentalNatural = 0xE261,
    AccidentalSharp = 0xE262,
    AccidentalDoubleSharp = 0xE263,
    AccidentalDoubleFlat = 0xE264,
    RestWhole = 0xE4E3,  // then half, quarter, 8th, ... 
    Tuplet0 = 0xE880,
};

constexpr float kClefWidth = 2.7f;
constexpr float kPercussionClefWidth = 1.6f;
constexpr float kTimeSigDigitWidth = 1.8f;
constexpr float kNoteheadWidth = 1.18f;
constexpr float kWholeNoteheadWidth = 1.69f;
constexpr float kDoubleWholeNoteheadWidth = 2.2f;
constexpr float kDotWidth = 0.4f;
constexpr float kSharpWidth = 1.0f;
constexpr float kFlatWidth = 0.9f;
constexpr float kNaturalWidth = 0.7f;
constexpr float kDoubleSharpWidth = 1.0f;
constexpr float kDoubleFlatWidth = 1.65f;
constexpr float kRestWidth = 1.2f;
constexpr float kWholeRestWidth = 1.13f;
constexpr float kTupletDigitWidth = 0.9f;

} // namespace Smufl

#endif // SMUFL_H
