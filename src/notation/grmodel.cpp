/*
 * Builds the model that system breaking and drawing read. Music::build walks every voice of an
 * ARMusic to make one Column per distinct date, including each voice's end date. It fills each
 * column's per-staff Cell with bar and signature flags and the StaffState in force, and groups the
 * notes and rests of one date into Events. Later passes in build sort chord notes, derive written
 * values, stack accidentals, pair ties and slurs into Links indexed by eventLinks, and measure
 * each column's prefix, accidental and spring widths. The free width functions let a system
 * measure its header and carried ties by the same rules build uses for columns.
 */
#include "grmodel.h"

#include "armusic.h"
#include "smufl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace GRModel {

namespace {

const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
const int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F

bool isPowerOfTwo(int64_t v)
{
    // Zero and negatives are rejected first; for a positive v, clearing the lowest set bit leaves
    // zero only when one bit was set, so 8 passes and 12 does not.
    return v > 0 && (v & (v - 1)) == 0;
}

// A key of 2 walks the first two sharp entries (steps 3 and 0), so keyAlter(3, 2) is 1 and
// keyAlter(4, 2) is 0; negative keys walk the flat order and give -1. The count is capped at 7 so
// the tables are never overrun.
int keyAlter(int step, int key)
{
    for (int i = 0; i < std::min(std::abs(key), 7); ++i) {
        if ((key > 0 ? kSharpOrder[i] : kFlatOrder[i]) == step)
            return key > 0 ? 1 : -1;
    }
    return 0;
}

// Each byte goes through unsigned char because passing a negative char to std::tolower is
// undefined.
std::string lowered(const std::string& s)
{
    std::string r;
    for (char c : s)
        r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// A tag without a type argument keeps the current clef. Matching is case-insensitive, the empty
// value is tested before v[0] is read, any value starting with 'f' counts as bass, and anything
// unmatched falls back to treble.
Clef parseClef(const ARMusicalTag& tag, Clef current)
{
    const ARTagArgument* a = tag.argument("type", 0);
    if (!a)
        return current;
    std::string v = lowered(a->value);
    if (v.empty() || v == "none" || v == "off")
        return ClefNone;
    if (v == "bass" || v[0] == 'f')
        return ClefBass;
    if (v == "alto" || v == "c" || v == "c3")
        return ClefAlto;
    if (v == "tenor" || v == "c4")
        return ClefTenor;
    if (v.compare(0, 4, "perc") == 0)
        return ClefPercussion;
    return ClefTreble;
}

// A numeric key is clamped to -7..7 and truncated toward zero; a NaN, the only value unequal to
// itself, keeps the current key instead. Named keys come from the table, and a name starting with
// a lower-case letter is read as minor, three below its major entry: 'E' gives 4, 'e' gives 1.
// Entries above 7 are reachable only as minors: 'g#' gives 8 - 3 = 5, while 'G#' gives 8 and is
// rejected. Empty or unknown names keep the current key.
int parseKey(const ARMusicalTag& tag, int current)
{
    const ARTagArgument* a = tag.argument("key", 0);
    if (!a)
        return current;
    if (a->isNumber) {
        // Clamp before converting: a huge written number must not overflow.
        if (!(a->number == a->number))
            return current;
        return static_cast<int>(std::max(-7.0, std::min(7.0, a->number)));
    }
    static const struct { const char* name; int major; } kKeys[] = {
        {"c", 0}, {"g", 1}, {"d", 2}, {"a", 3}, {"e", 4}, {"b", 5}, {"f#", 6}, {"c#", 7},
        {"f", -1}, {"b&", -2}, {"bb", -2}, {"e&", -3}, {"eb", -3}, {"a&", -4}, {"ab", -4},
        {"d&", -5}, {"db", -5}, {"g&", -6}, {"gb", -6}, {"c&", -7}, {"cb", -7},
        {"g#", 8}, {"d#", 9}, {"a#", 10},
    };
    std::string v = a->value;
    if (v.empty())
        return current;
    bool minor = std::islower(static_cast<unsigned char>(v[0])) != 0;
    std::string name = lowered(v);
    for (const auto& k : kKeys) {
        if (name == k.name) {
            int key = minor ? k.major - 3 : k.major;
            if (key < -7 || key > 7)
                return current;
            return key;
        }
    }
    return current;
}

// Beaming unit: three eighths in compound meters, else the quarter (the
// half in 2/2 and 3/2).
Fraction beatOf(const std::string& meter)
{
    if (meter == "C/")
        return Fraction(1, 2);
    size_t slash = meter.find('/');
    if (slash == std::string::npos)
        return Fraction(1, 4);
    // Digits accumulate into num and a '+' restarts it, so an additive numerator is judged by its
    // last term: 2+3/8 gives num 3 and a beat of 3/8. The loop stops once num passes 1000, keeping
    // it from overflowing.
    int num = 0;
    for (char c : meter.substr(0, slash)) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            num = num * 10 + (c - '0');
        else if (c == '+')
            num = 0;
        if (num > 1000)
            break;
    }
    // std::atoi reads digits up to the first other character and gives 0 when there are none,
    // which falls through to the quarter.
    int den = std::atoi(meter.c_str() + slash + 1);
    // 6/8, 9/8 and 12/8 beam in dotted quarters, as does 3/8 by the next test; 5/8 and every other
    // denominator except 2 beam in quarters.
    if (den == 8 && num > 3 && num % 3 == 0)
        return Fraction(3, 8);
    if (den == 8 && num == 3)
        return Fraction(3, 8);
    if (den == 2)
        return Fraction(1, 2);
    return Fraction(1, 4);
}

// Length of a bar of the meter; zero when the meter gives none.
Fraction measureLength(const std::string& meter)
{
    // Common and cut time both give a bar of one whole.
    if (meter == "C" || meter == "C/")
        return Fraction(1);
    size_t slash = meter.find('/');
    if (slash == std::string::npos || slash + 1 >= meter.size())
        return Fraction();
    int64_t num = 0;
    int64_t term = 0;
    // Unlike beatOf, every '+' term is added: 3+2/8 gives 5/8. Any other character, a term or
    // denominator above 1000, or a zero total yields the zero Fraction.
    for (char c : meter.substr(0, slash)) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            term = term * 10 + (c - '0');
        } else if (c == '+') {
            num += term;
            term = 0;
        } else {
            return Fraction();
        }
        if (term > 1000)
            return Fraction();
    }
    num += term;
    int64_t den = 0;
    for (char c : meter.substr(slash + 1)) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return Fraction();
        den = den * 10 + (c - '0');
        if (den > 1000)
            return Fraction();
    }
    if (num <= 0 || den <= 0)
        return Fraction();
    return Fraction(num, den);
}

bool isOneLine(const ARMusicalTag& tag)
{
    const ARTagArgument* a = tag.argument("style", 0);
    // The comparison is exact and case-sensitive.
    return a && a->value == "1-line";
}

unsigned int accidentalGlyph(int alter)
{
    // Alterations outside -2..1, including any beyond 2, map to the double sharp glyph.
    switch (alter) {
    case -2: return Smufl::AccidentalDoubleFlat;
    case -1: return Smufl::AccidentalFlat;
    case 0: return Smufl::AccidentalNatural;
    case 1: return Smufl::AccidentalSharp;
    default: return Smufl::AccidentalDoubleSharp;
    }
}

// Font widths are in staff spaces and scaled here to engine units; an unlisted glyph is measured
// as a double sharp, matching accidentalGlyph's default.
float accidentalWidth(unsigned int glyph)
{
    switch (glyph) {
    case Smufl::AccidentalDoubleFlat: return Smufl::kDoubleFlatWidth * kStaffSpace;
    case Smufl::AccidentalFlat: return Smufl::kFlatWidth * kStaffSpace;
    case Smufl::AccidentalNatural: return Smufl::kNaturalWidth * kStaffSpace;
    case Smufl::AccidentalSharp: return Smufl::kSharpWidth * kStaffSpace;
    default: return Smufl::kDoubleSharpWidth * kStaffSpace;
    }
}

// Written value of a length: a plain or dotted power of two, or for tuplet
// lengths the next longer power of two with the tuplet's odd factor.
void writtenValue(const Fraction& d, Fraction& base, int& dots, int& tuplet)
{
    dots = 0;
    tuplet = 1;
    // Invalid or zero lengths are drawn as plain quarters with no dots and no tuplet.
    if (!d.isValid() || d.isZero()) {
        base = Fraction(1, 4);
        return;
    }
    int64_t den = d.den();
    // odd is the denominator with every factor of two removed: 1 marks a binary length, anything
    // else a tuplet, so 1/12 gives 3.
    int64_t odd = den;
    while (odd % 2 == 0)
        odd /= 2;
    if (odd == 1) {
        // n dots multiply a base by (2^(n+1) - 1) / 2^n, so d is divided by 1, 3/2, 7/4 and 15/8
        // in turn. For 3/8, n = 0 leaves numerator 3, and n = 1 gives 1/4, a dotted quarter.
        for (int n = 0; n <= 3; ++n) {
            Fraction b = d / Fraction((1 << (n + 1)) - 1, 1 << n);
            if (b.isValid() && (b.num() == 1 || isPowerOfTwo(b.num())) && isPowerOfTwo(b.den())) {
                base = b;
                dots = n;
                return;
            }
        }
    } else {
        // Odd factors of 100 or more are not labelled as tuplets.
        tuplet = odd < 100 ? static_cast<int>(odd) : 1;
    }
    // largest power of two not above d (plain), or the next above (tuplets)
    Fraction b(1, 1);
    // Reached by binary lengths no dotted form fits and by every tuplet. 5/8 halves from 1 down to
    // 1/2. For 1/12 the halving stops at 1/16, below d, which is doubled back to 1/8: an eighth
    // under a 3.
    if (d < b) {
        // The denominator limit ends the halving for very small lengths.
        while (d < b && b.den() < (int64_t(1) << 20))
            b = b / Fraction(2);
        if (odd != 1 && b < d)
            b = b * Fraction(2);
    } else {
        // Lengths of a whole or more double while the double still fits, up to a base of 16.
        while (b * Fraction(2) <= d && b.num() < 16)
            b = b * Fraction(2);
    }
    base = b;
}

} // namespace

float barDrawnWidth(BarStyle style)
{
    switch (style) {
    // A double bar is two thin lines and the gap; a final bar is thin, gap, thick.
    case BarDouble: return 2 * kBarWidth + kBarGap;
    case BarFinal: return kBarWidth + kBarGap + kThickBarWidth;
    case BarSingle: break;
    }
    return kBarWidth;
}

float braceRoom(const std::vector<Staff>& staves)
{
    // Only a system of more than one staff gets a brace, 1.6 staff spaces wide.
    return staves.size() > 1 ? 1.6f * kStaffSpace : 0.0f;
}

// One staff space is added to the font's clef width as room after it; no clef takes no room.
float clefWidth(Clef clef)
{
    if (clef == ClefNone)
        return 0;
    if (clef == ClefPercussion)
        return (Smufl::kPercussionClefWidth + 1) * kStaffSpace;
    return (Smufl::kClefWidth + 1) * kStaffSpace;
}

float keyWidth(int key)
{
    if (key == 0)
        return 0;
    // Each accidental of the signature is measured as a sharp, plus one staff space: a key of -3
    // takes three sharp widths and a space.
    return std::abs(key) * Smufl::kSharpWidth * kStaffSpace + kStaffSpace;
}

// The longer of the numerator and denominator strings sets the width in digit widths, plus one
// space; without a slash the whole string counts as the top, and both symbols take three spaces.
float meterWidth(const std::string& meter)
{
    if (meter.empty())
        return 0;
    if (meter == "C" || meter == "C/")
        return 3 * kStaffSpace;
    size_t slash = meter.find('/');
    size_t top = slash == std::string::npos ? meter.size() : slash;
    size_t bottom = slash == std::string::npos ? 0 : meter.size() - slash - 1;
    return (std::max(top, bottom) * Smufl::kTimeSigDigitWidth + 1) * kStaffSpace;
}

// A pitch's position is this value minus octave * 7 + step, in half spaces down from the top line:
// with 17, an f in octave 2 lands on 0 and an e on 1. Percussion and no clef use the treble value.
int clefTopPosition(Clef clef)
{
    switch (clef) {
    case ClefBass: return 5;   // a (octave 0) on the top line
    case ClefAlto: return 11;  // g1
    case ClefTenor: return 9;  // e1
    default: return 17;        // f2
    }
}

// Each staff is measured alone (a space, its clef, its key unless it has no clef or one line, and
// a meter only where one changes here), and the widest is taken so the music begins at one x on
// every staff.
float headerWidth(const Column& first, const std::vector<Staff>& staves)
{
    float width = 0;
    for (size_t s = 0; s < first.cells.size() && s < staves.size(); ++s) {
        const Cell& cell = first.cells[s];
        float w = kStaffSpace + clefWidth(cell.state.clef);
        if (cell.state.clef != ClefNone && staves[s].lines > 1)
            w += keyWidth(cell.state.key);
        if (cell.meterChange)
            w += meterWidth(cell.state.meter);
        // Each signature leaves a space after it; the music wants more.
        if (cell.state.clef != ClefNone || cell.meterChange)
            w += kSignatureGap - kStaffSpace;
        width = std::max(width, w);
    }
    return braceRoom(staves) + width;
}

// Gives 1.5 staff spaces as soon as any event of the column ends a tie or slur, wherever that link
// starts; eventLinks must already be built.
float carriedLinkRoom(const Music& music, int column)
{
    for (const Cell& cell : music.columns[column].cells) {
        if (cell.event < 0)
            continue;
        for (int l : music.eventLinks[cell.event]) {
            if (music.links[l].toEvent == cell.event)
                return 1.5f * kStaffSpace;
        }
    }
    return 0;
}

// spring scales the ideal space of every column. The passes depend on their order: columns exist
// before voices fill cells, notes are sorted before links store note indices, and accidental
// widths reach the columns before any column is measured.
void Music::build(const ARMusic& music, float spring)
{
    const auto& voices = music.voices();
    // Every container is reset, so build can run again on the same Music.
    staves.assign(voices.size(), Staff());
    voiceEvents.assign(voices.size(), std::vector<int>());
    events.clear();
    columns.clear();
    links.clear();

    // The map keeps dates sorted, so column indices follow time; a date that holds only a tag
    // still gets its own column.
    std::map<Fraction, int> columnOf;
    for (const auto& voice : voices) {
        for (const auto& object : voice->objects())
            columnOf[object->date()] = 0;
        columnOf[voice->duration()] = 0;
    }
    // With no voices the map is empty and build ends with no columns.
    if (voices.empty())
        return;
    for (auto& entry : columnOf) {
        entry.second = static_cast<int>(columns.size());
        Column column;
        column.date = entry.first;
        column.cells.assign(voices.size(), Cell());
        columns.push_back(column);
    }
    std::vector<Fraction> measures;  // per event: the bar length in force, zero when unknown
    // Marks the cells whose state this voice set itself; the carry pass fills the others.
    std::vector<std::vector<bool>> stateSet(voices.size(), std::vector<bool>(columns.size(), false));

    for (size_t v = 0; v < voices.size(); ++v) {
        StaffState state;
        std::map<int, int> measureAlter;  // diatonic index -> alteration
        Fraction barDate;
        for (const auto& object : voices[v]->objects()) {
            // A one-line staff format anywhere in the voice applies to the whole voice, so it is
            // read in a first pass before any event takes its oneLine flag.
            if (const auto* tag = dynamic_cast<const ARMusicalTag*>(object.get())) {
                if (tag->kind() == ARMusicalTag::StaffFormat && isOneLine(*tag))
                    staves[v].lines = 1;
            }
        }
        int lastEvent = -1;
        std::vector<Fraction> barDates;
        for (const auto& object : voices[v]->objects()) {
            int col = columnOf[object->date()];
            Cell& cell = columns[col].cells[v];
            if (const auto* tag = dynamic_cast<const ARMusicalTag*>(object.get())) {
                switch (tag->kind()) {
                case ARMusicalTag::Bar:
                    cell.bar = true;
                    barDate = tag->date();
                    barDates.push_back(barDate);
                    // Accidentals written in the bar lapse at the bar line.
                    measureAlter.clear();
                    break;
                case ARMusicalTag::Clef:
                    state.clef = parseClef(*tag, state.clef);
                    cell.clefChange = true;
                    break;
                case ARMusicalTag::Key:
                    state.key = parseKey(*tag, state.key);
                    cell.keyChange = true;
                    // A new key also drops the accidentals written so far.
                    measureAlter.clear();
                    break;
                case ARMusicalTag::Meter:
                    if (const ARTagArgument* a = tag->argument("type", 0)) {
                        // The meter string is cut to 16 characters, which also bounds meterWidth
                        // and the parsers.
                        state.meter = a->value.substr(0, 16);
                        state.beat = beatOf(state.meter);
                        state.measure = measureLength(state.meter);
                        cell.meterChange = true;
                    }
                    break;
                default:
                    // Double and end bars arrive as generic tags; a cell holding both keeps
                    // BarFinal, which ranks above BarDouble.
                    if (tag->getName() == "doubleBar" || tag->getName() == "endBar") {
                        cell.bar = true;
                        cell.barStyle = std::max(cell.barStyle, tag->getName() == "endBar" ? BarFinal : BarDouble);
                        barDate = tag->date();
                        barDates.push_back(barDate);
                        measureAlter.clear();
                    }
                    break;
                }
                // Tags of one date share a cell, so the column shows the state after the last of
                // them.
                cell.state = state;
                stateSet[v][col] = true;
                continue;
            }
            const auto* note = dynamic_cast<const ARNote*>(object.get());
            // Objects of one date form one event: chord members, and an empty
            // event of no length with what follows it.
            int index = lastEvent;
            // Only the previous event of this voice is compared, so objects of one date join only
            // when written one after another.
            if (lastEvent < 0 || events[lastEvent].date != object->date()) {
                Event e;
                e.voice = static_cast<int>(v);
                e.date = object->date();
                e.column = col;
                e.barDate = barDate;
                e.beat = state.beat;
                e.oneLine = staves[v].lines == 1;
                e.isEmpty = true;
                events.push_back(e);
                // measures is indexed like events and keeps the bar length in force when the event
                // began.
                measures.push_back(state.measure);
                index = static_cast<int>(events.size()) - 1;
                voiceEvents[v].push_back(index);
                cell.event = index;
                cell.state = state;
                stateSet[v][col] = true;
            }
            lastEvent = index;
            Event& e = events[index];
            // A chord lasts as long as its longest member.
            if (e.duration < object->duration())
                e.duration = object->duration();
            if (note && !note->isEmptyEvent()) {
                e.isEmpty = false;
                e.objects.push_back(note);
                NoteLayout nl;
                nl.note = note;
                // The diatonic index, seven per octave, keys the bar's accidental memory, so an
                // accidental holds only for its own octave.
                int diatonic = note->writtenOctave() * 7 + note->step();
                // Every note on a one-line staff sits on its line, position 4, and gets no
                // accidental.
                nl.position = e.oneLine ? 4 : clefTopPosition(state.clef) - diatonic;
                // A note tied from the one before keeps what was already shown and records
                // nothing.
                if (!e.oneLine && !note->tiedFromPrevious()) {
                    auto it = measureAlter.find(diatonic);
                    // The alteration in force is the last one written on this pitch in the bar,
                    // else the key's. In a key of 1 an F natural differs from the expected 1, so
                    // it shows a natural and records 0, and a second F natural in that bar shows
                    // none.
                    int current = it != measureAlter.end() ? it->second : keyAlter(note->step(), state.key);
                    if (note->alter() != current) {
                        nl.accidental = accidentalGlyph(note->alter());
                        measureAlter[diatonic] = note->alter();
                    }
                }
                e.notes.push_back(nl);
                // The first coloured note or rest gives the event its colour.
                if (note->hasColor() && !e.hasColor) {
                    e.hasColor = true;
                    e.color = note->color();
                }
            } else if (const auto* rest = dynamic_cast<const ARRest*>(object.get())) {
                e.isEmpty = false;
                e.rests.push_back(rest);
                e.objects.push_back(rest);
                if (rest->hasColor() && !e.hasColor) {
                    e.hasColor = true;
                    e.color = rest->color();
                }
            }
        }
        // A rest that fills its bar alone: from a bar line (or the start) to
        // the next (or the end), as long as the meter's bar, or a whole
        // without a meter.
        const Fraction voiceEnd = voices[v]->duration();
        auto atBar = [&](const Fraction& date) {
            return std::find(barDates.begin(), barDates.end(), date) != barDates.end();
        };
        for (int index : voiceEvents[v]) {
            Event& e = events[index];
            // Only events holding rests and nothing else can fill a bar.
            if (e.isEmpty || !e.notes.empty() || e.rests.empty())
                continue;
            const Fraction end = e.date + e.duration;
            const Fraction& measure = measures[index];
            // Under 3/4 a rest must last 3/4; with no meter only a rest of one whole qualifies. It
            // must also start at the voice's beginning or a bar and end at the voice's end or a
            // bar.
            bool fills = measure.isZero() ? e.duration == Fraction(1) : e.duration == measure;
            e.wholeBar = fills && end.isValid() && (e.date.isZero() || atBar(e.date)) &&
                         (end == voiceEnd || atBar(end));
        }
        int endColumn = columnOf[voices[v]->duration()];
        if (!stateSet[v][endColumn]) {
            columns[endColumn].cells[v].state = state;
            stateSet[v][endColumn] = true;
        }
    }

    // Carry every staff's state into the columns where nothing of it happens.
    for (size_t v = 0; v < voices.size(); ++v) {
        // A default state covers the columns before this voice sets anything.
        StaffState carried;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (stateSet[v][c])
                carried = columns[c].cells[v].state;
            else
                columns[c].cells[v].state = carried;
        }
    }

    for (Event& e : events) {
        // Notes are ordered top first, and equal positions keep their written order; Links later
        // store indices into this order.
        std::stable_sort(e.notes.begin(), e.notes.end(),
                         [](const NoteLayout& a, const NoteLayout& b) { return a.position < b.position; });
        writtenValue(e.duration, e.base, e.dots, e.tuplet);
        float head = Smufl::kNoteheadWidth;
        // Two wholes or more take the double whole head, a whole or more the whole head, rests the
        // rest width.
        if (!e.notes.empty() && !(e.base < Fraction(2)))
            head = Smufl::kDoubleWholeNoteheadWidth;
        else if (!e.notes.empty() && !(e.base < Fraction(1)))
            head = Smufl::kWholeNoteheadWidth;
        else if (e.notes.empty())
            head = Smufl::kRestWidth;
        e.headWidth = head * kStaffSpace;
        // A second in a chord puts heads on both sides of the stem, two head widths overlapping by
        // one stem width.
        for (size_t i = 1; i < e.notes.size(); ++i) {
            if (e.notes[i].position - e.notes[i - 1].position == 1) {
                e.headWidth = 2 * head * kStaffSpace - kStemWidth;
                break;
            }
        }
        // Accidentals in columns to the left of the heads; a column takes
        // accidentals at least a sixth apart.
        std::vector<std::vector<int>> accColumns;
        std::vector<float> accColumnWidth;
        std::vector<int> assigned(e.notes.size(), -1);
        // First fit: each accidental, top to bottom, goes into the first column whose entries are
        // all at least 6 positions from it, so positions 0 and 3 take two columns while 0 and 7
        // share one.
        for (size_t i = 0; i < e.notes.size(); ++i) {
            if (!e.notes[i].accidental)
                continue;
            size_t c = 0;
            for (; c < accColumns.size(); ++c) {
                bool free = true;
                for (int q : accColumns[c])
                    free = free && std::abs(q - e.notes[i].position) >= 6;
                if (free)
                    break;
            }
            if (c == accColumns.size()) {
                accColumns.emplace_back();
                accColumnWidth.push_back(0);
            }
            accColumns[c].push_back(e.notes[i].position);
            accColumnWidth[c] = std::max(accColumnWidth[c], accidentalWidth(e.notes[i].accidental));
            assigned[i] = static_cast<int>(c);
        }
        float total = 0;
        for (size_t i = 0; i < e.notes.size(); ++i) {
            if (assigned[i] < 0)
                continue;
            // The offset back from the head is a quarter space, plus the widths of every column up
            // to its own, plus 0.15 space between columns; two sharp columns put the second at
            // 0.25 + 0.15 spaces plus two sharp widths.
            float offset = 0.25f * kStaffSpace;
            for (int c = 0; c <= assigned[i]; ++c)
                offset += accColumnWidth[c] + (c > 0 ? 0.15f * kStaffSpace : 0);
            e.notes[i].accidentalOffset = offset;
            total = std::max(total, offset);
        }
        Column& column = columns[e.column];
        // The column reserves room for the widest accidental stack among its staves.
        column.accidentalWidth = std::max(column.accidentalWidth, total);
    }

    // Ties and slurs: from a note to its partner in a later event of the voice.
    for (size_t v = 0; v < voiceEvents.size(); ++v) {
        const std::vector<int>& list = voiceEvents[v];
        for (size_t i = 0; i < list.size(); ++i) {
            const Event& from = events[list[i]];
            for (size_t n = 0; n < from.notes.size(); ++n) {
                const ARNote* a = from.notes[n].note;
                bool slur = a->slurStart();
                if (!a->tiedToNext() && !slur)
                    continue;
                // A tie looks only at the next event of the voice: the loop stops after the first
                // later event whether or not a note matched. Pitches are compared by MIDI number,
                // so a respelled partner still ties.
                for (size_t j = i + 1; j < list.size(); ++j) {
                    const Event& to = events[list[j]];
                    bool found = false;
                    for (size_t m = 0; m < to.notes.size() && !found; ++m) {
                        const ARNote* b = to.notes[m].note;
                        if (a->tiedToNext() && b->tiedFromPrevious() && b->midiPitch() == a->midiPitch()) {
                            links.push_back(Link{list[i], static_cast<int>(n), list[j], static_cast<int>(m), false});
                            found = true;
                        }
                    }
                    if (a->tiedToNext() || found)
                        break;
                }
                if (slur) {
                    // A slur ends at the first later event whose lowest note carries a slur end,
                    // and attaches to that note.
                    for (size_t j = i + 1; j < list.size(); ++j) {
                        const Event& to = events[list[j]];
                        if (!to.notes.empty() && to.notes.back().note->slurEnd()) {
                            links.push_back(Link{list[i], static_cast<int>(n), list[j],
                                                 static_cast<int>(to.notes.size()) - 1, true});
                            break;
                        }
                    }
                }
            }
        }
    }

    // Each link is listed under both of its events, so a system can find the links that start or
    // end in it.
    eventLinks.assign(events.size(), std::vector<int>());
    for (size_t i = 0; i < links.size(); ++i) {
        eventLinks[links[i].fromEvent].push_back(static_cast<int>(i));
        eventLinks[links[i].toEvent].push_back(static_cast<int>(i));
    }

    // Widths of the columns.
    for (size_t c = 0; c < columns.size(); ++c) {
        Column& column = columns[c];
        float head = 0;
        float dots = 0;
        Fraction longest;
        bool anyEvent = false;
        for (size_t s = 0; s < column.cells.size(); ++s) {
            Cell& cell = column.cells[s];
            float w = 0;
            // A bar adds 1.2 spaces of room plus whatever its style draws beyond one thin line.
            if (cell.bar)
                w += 1.2f * kStaffSpace + barDrawnWidth(cell.barStyle) - kBarWidth;
            // Clef and key changes in the first column are left to the system header.
            if (cell.clefChange && c > 0)
                w += clefWidth(cell.state.clef);
            if (cell.keyChange && c > 0 && cell.state.clef != ClefNone && staves[s].lines > 1)
                w += keyWidth(cell.state.key);
            if (cell.meterChange)
                w += meterWidth(cell.state.meter);
            if ((cell.clefChange && c > 0) || (cell.keyChange && c > 0) || cell.meterChange)
                w += kSignatureGap - kStaffSpace;
            cell.prefixWidth = w;
            // The column prefix is the widest among its staves, so every staff's music starts
            // together.
            column.prefixWidth = std::max(column.prefixWidth, w);
            if (cell.event >= 0) {
                const Event& e = events[cell.event];
                anyEvent = true;
                head = std::max(head, e.headWidth);
                dots = std::max(dots, e.dots * 0.5f * kStaffSpace);
                if (longest < e.duration)
                    longest = e.duration;
            }
        }
        // A column's space covers the time to the next column's date; the last column uses its
        // longest event.
        Fraction d = c + 1 < columns.size() ? columns[c + 1].date - column.date : longest;
        if (!anyEvent && c + 1 == columns.size()) {
            // The end of the music: a final bar line through every staff,
            // unless one of another end style is written there.
            BarStyle style = BarFinal;
            for (const Cell& cell : column.cells) {
                if (cell.bar && cell.barStyle == BarDouble)
                    style = BarDouble;
            }
            for (Cell& cell : column.cells) {
                cell.bar = true;
                cell.barStyle = style;
            }
            column.space = 0;
            // The end column carries only its bar line, and none at all at column 0.
            column.prefixWidth = c > 0 ? barDrawnWidth(style) : 0;
            continue;
        }
        // Ideal space grows with the logarithm of that time: a quarter gives 1 + 1.4 * log2(5),
        // about 4.25 spaces, and a sixteenth 2.4 spaces, each times spring.
        float ideal = kStaffSpace * spring * (1.0f + 1.4f * std::log2(1.0f + 16.0f * static_cast<float>(d.toDouble())));
        // The space never falls below the widest head, the dots and 0.3 space when there are any,
        // and 0.6 space of air.
        float minimum = head + (dots > 0 ? dots + 0.3f * kStaffSpace : 0) + 0.6f * kStaffSpace;
        column.space = std::max(ideal, minimum);
    }
}

} // namespace GRModel
