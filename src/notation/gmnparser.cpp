/*
 * Parses GMN text into an ARMusic. parse resets the cursor and error state, parseSequence builds
 * one voice per "[...]", and parseItems dispatches each character to tags, bar lines, chords or
 * events. A per-voice VoiceState carries the sticky octave and duration, a colour stack, pending
 * articulations and open ranges. finishEvent and parseChord feed each event's notes into those
 * ranges, and closeRange later turns them into ties or articulation flags. Every parse function
 * returns false on error so its callers unwind, only the first error is recorded, and parse then
 * returns null.
 */
#include "gmnparser.h"

#include "gmncolor.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Maps one spelling to a diatonic step and to the alteration built into the name. parseEvent
// passes both to setPitch together with the '#'/'&' signs written after the name.
struct NoteName
{
    const char* text;
    int step;   // 0 = C .. 6 = B
    int alter;  // what the name itself alters
};

// Letter names, solfege names and the common "is"/"es" spellings.
const NoteName kNoteNames[] = {
    {"c", 0, 0}, {"d", 1, 0}, {"e", 2, 0}, {"f", 3, 0}, {"g", 4, 0}, {"a", 5, 0},
    {"b", 6, 0}, {"h", 6, 0},
    {"do", 0, 0}, {"re", 1, 0}, {"mi", 2, 0}, {"fa", 3, 0}, {"sol", 4, 0}, {"la", 5, 0},
    {"si", 6, 0}, {"ti", 6, 0},
    {"cis", 0, 1}, {"dis", 1, 1}, {"eis", 2, 1}, {"fis", 3, 1}, {"gis", 4, 1},
    {"ais", 5, 1}, {"his", 6, 1},
    {"ces", 0, -1}, {"des", 1, -1}, {"es", 2, -1}, {"ees", 2, -1}, {"fes", 3, -1},
    {"ges", 4, -1}, {"as", 5, -1}, {"aes", 5, -1}, {"bes", 6, -1},
};

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Only six names get their own kind; every other tag is Other. parseTag drops Other tags from the
// object list when they have a range.
ARMusicalTag::Kind tagKind(const std::string& name)
{
    if (name == "clef")
        return ARMusicalTag::Clef;
    if (name == "key")
        return ARMusicalTag::Key;
    if (name == "meter")
        return ARMusicalTag::Meter;
    if (name == "bar")
        return ARMusicalTag::Bar;
    if (name == "staffFormat")
        return ARMusicalTag::StaffFormat;
    if (name == "noteFormat")
        return ARMusicalTag::NoteFormat;
    return ARMusicalTag::Other;
}

// The articulation a range tag puts on its notes, 0 for none.
int articulationOf(const std::string& name)
{
    // The values are ARNote flags that parseTag ORs into pendingArticulations and closeRange adds
    // to notes, so 0 must mean "none".
    if (name == "accent")
        return ARNote::Accent;
    if (name == "marcato")
        return ARNote::Marcato;
    if (name == "stacc" || name == "staccato")
        return ARNote::Staccato;
    if (name == "ten" || name == "tenuto")
        return ARNote::Tenuto;
    if (name == "fermata")
        return ARNote::Fermata;
    if (name == "slur")
        return ARNote::Slurred;
    return 0;
}

bool endsWith(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    // The check is strictly longer, so "Begin" alone never matches and the base name is never
    // empty. For example, "tieBegin" (8 > 5) gives the base "tie".
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

bool fitsGuidoDate(const Fraction& f)
{
    // The running date must stay a valid fraction whose numerator and denominator fit in an int.
    // finishEvent and parseChord fail the parse as soon as it leaves that range.
    return f.isValid() && f.num() <= INT_MAX && f.den() <= INT_MAX;
}

} // namespace

std::unique_ptr<ARMusic> GuidoParser::parse(const char* text)
{
    // Null text is treated as empty, which then fails with "expected '[' or '{'".
    m_text = text ? text : "";
    size_t len = std::strlen(m_text);
    // Positions are ints, so the length is clamped and text past INT_MAX is never read.
    m_len = len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
    m_pos = 0;
    m_line = 1;
    m_column = 1;
    m_events = 0;
    // failAt records only the first error, so the error state must be cleared here or a reused
    // parser would keep reporting an old error.
    failed = false;
    errorLine = 0;
    errorColumn = 0;
    errorMessage.clear();

    auto music = std::make_unique<ARMusic>();
    skipSpace();
    if (failed)
        return nullptr;
    if (peek() == '[') {
        if (!parseSequence(*music))
            return nullptr;
    } else if (peek() == '{') {
        advance();
        // expectVoice alternates: it is true after '{' or ',', and false after a voice.
        bool expectVoice = true;
        for (;;) {
            skipSpace();
            if (failed)
                return nullptr;
            char c = peek();
            // '}' closes after a voice or when nothing has been read yet. So "{}" gives empty
            // music, but "{[c],}" fails with "expected '['", because the comma demands another
            // voice.
            if (c == '}' && (!expectVoice || music->voices().empty())) {
                advance();
                break;
            }
            if (expectVoice && c == '[') {
                if (!parseSequence(*music))
                    return nullptr;
                expectVoice = false;
            } else if (!expectVoice && c == ',') {
                advance();
                expectVoice = true;
            } else if (atEnd()) {
                fail("missing '}' at the end of the score");
                return nullptr;
            } else {
                fail(expectVoice ? "expected '['" : "expected ',' or '}'");
                return nullptr;
            }
        }
    } else {
        fail("expected '[' or '{' at the start of the score");
        return nullptr;
    }
    skipSpace();
    if (failed)
        return nullptr;
    // Only whitespace and comments may follow the closing bracket.
    if (!atEnd()) {
        fail("unexpected text after the end of the score");
        return nullptr;
    }
    return music;
}

bool GuidoParser::fail(const char* message)
{
    // The error is reported at the current cursor position.
    return failAt(m_line, m_column, message);
}

bool GuidoParser::failAt(int line, int column, const char* message)
{
    // Later calls made while the callers unwind keep the first error. The function always returns
    // false, so callers can write return fail(...).
    if (!failed) {
        failed = true;
        errorLine = line;
        errorColumn = column;
        errorMessage = message;
    }
    return false;
}

char GuidoParser::peek(int ahead) const
{
    int p = m_pos + ahead;
    // Past the end this yields '\0', which matches none of the characters the callers test for, so
    // loops stop at the end.
    return p < m_len ? m_text[p] : '\0';
}

void GuidoParser::advance()
{
    // At the end this is a no-op, so repeated advance calls can never move m_pos past m_len.
    if (m_pos >= m_len)
        return;
    char c = m_text[m_pos++];
    if (c == '\n') {
        ++m_line;
        m_column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        // columns count characters: UTF-8 continuation bytes add nothing
        ++m_column;
    }
}

// Skips any mix of whitespace, '%' line comments and "(* ... *)" comments. It reports failure only
// through the failed flag, so every caller checks failed afterwards.
void GuidoParser::skipSpace()
{
    for (;;) {
        char c = peek();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            advance();
        } else if (c == '%') {
            while (!atEnd() && peek() != '\n')
                advance();
        } else if (c == '(' && peek(1) == '*') {
            // The opening position is saved so an unterminated comment is reported where it began,
            // not at the end of the text.
            int line = m_line;
            int column = m_column;
            int depth = 0;
            // Block comments nest; a counter, not recursion.
            while (!atEnd()) {
                if (peek() == '(' && peek(1) == '*') {
                    ++depth;
                    advance();
                    advance();
                } else if (peek() == '*' && peek(1) == ')') {
                    --depth;
                    advance();
                    advance();
                    if (depth == 0)
                        break;
                } else {
                    advance();
                }
            }
            // For example, "(* (* *)" reaches the end with depth 1.
            if (depth != 0) {
                failAt(line, column, "unterminated comment");
                return;
            }
        } else {
            return;
        }
    }
}

bool GuidoParser::parseSequence(ARMusic& music)
{
    advance();  // '['
    // The voice is appended before its contents are parsed, so its number is its 1-based position
    // in voices().
    music.voices().push_back(std::make_unique<ARMusicalVoice>());
    VoiceState state;
    state.voice = music.voices().back().get();
    state.number = static_cast<int>(music.voices().size());
    if (!parseItems(state, ']', 1))
        return false;
    // Begin/end ranges still open at the end of the voice are closed here, so a \tieBegin without
    // a \tieEnd still ties what follows it.
    for (auto& open : state.beginEndRanges)
        closeRange(*open.second);
    // The voice's duration is the date reached after its last event.
    state.voice->setDuration(state.date);
    return true;
}

// Parses the body of a voice, a chord or a tag range. closing selects the bracket that ends the
// body. parseTag and parseChord call back in with depth + 1, so nesting beyond kMaxDepth fails
// instead of deepening the stack.
bool GuidoParser::parseItems(VoiceState& state, char closing, int depth)
{
    if (depth > kMaxDepth)
        return fail("nesting too deep");
    for (;;) {
        skipSpace();
        if (failed)
            return false;
        char c = peek();
        // The end is tested after peek, which yields '\0' there; the message names the body that
        // is still open.
        if (atEnd()) {
            const char* message = closing == ']' ? "missing ']' at the end of a voice"
                                : closing == '}' ? "missing '}' at the end of a chord"
                                                 : "missing ')' at the end of a tag range";
            return fail(message);
        }
        if (c == closing) {
            advance();
            return true;
        }
        if (c == '\\') {
            if (!parseTag(state, depth))
                return false;
        } else if (c == '|') {
            // A '|' becomes a Bar tag at the current date and takes no time.
            auto* bar = new ARMusicalTag(ARMusicalTag::Bar, "bar");
            bar->setDate(state.date);
            bar->setVoice(state.number);
            state.voice->objects().emplace_back(bar);
            advance();
        } else if (c == '{') {
            if (state.inChord)
                return fail("a chord cannot contain a chord");
            if (!parseChord(state, depth))
                return false;
        } else if (c == ',') {
            // Commas may appear only directly in a chord body. Inside a range within a chord,
            // closing is ')', so a comma there fails.
            if (!state.inChord || closing != '}')
                return fail("unexpected ','");
            advance();
        } else if (c == '_' || std::isalpha(static_cast<unsigned char>(c))) {
            if (!parseEvent(state))
                return false;
        } else if (c == '[') {
            return fail("a voice cannot contain a voice");
        } else {
            return fail("unexpected character");
        }
    }
}

bool GuidoParser::parseTag(VoiceState& state, int depth)
{
    int line = m_line;
    int column = m_column;
    advance();  // '\'
    std::string name;
    // A name is read up to 64 characters. If more name characters follow, the tag fails rather
    // than being cut short.
    while (isNameChar(peek()) && name.size() < 64) {
        name += peek();
        advance();
    }
    // A name must start with a letter; "\1x" fails, and the error is placed at the backslash.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return failAt(line, column, "tag name expected after '\\'");
    if (isNameChar(peek()))
        return fail("tag name too long");
    std::string id;
    if (peek() == ':') {
        advance();
        // The tag number after ':' takes up to nine digits. With the name, it keys begin/end
        // pairs.
        while (std::isdigit(static_cast<unsigned char>(peek())) && id.size() < 9) {
            id += peek();
            advance();
        }
        if (id.empty())
            return fail("tag number expected after ':'");
    }
    std::vector<ARTagArgument> arguments;
    skipSpace();
    if (failed)
        return false;
    if (peek() == '<') {
        if (!parseArguments(arguments))
            return false;
        skipSpace();
        if (failed)
            return false;
    }
    // A range starts at a '(' that does not open a block comment.
    bool hasRange = peek() == '(' && peek(1) != '*';

    ARMusicalTag::Kind kind = tagKind(name);
    bool pushedColor = false;
    // A colour with a range is pushed for the range only and popped once the range ends. A colour
    // without a range replaces the top of the stack, or starts it, and lasts for the rest of the
    // voice. For example, in \noteFormat<color="red"> c \noteFormat<color="blue">(d) e, c is red,
    // d blue and e red again.
    if (kind == ARMusicalTag::NoteFormat) {
        VGColor color;
        for (const ARTagArgument& a : arguments) {
            if ((a.name == "color" || a.name == "colour") && gmnColor(a.value, color)) {
                if (hasRange) {
                    state.colors.push_back(color);
                    pushedColor = true;
                } else if (state.colors.empty()) {
                    state.colors.push_back(color);
                } else {
                    state.colors.back() = color;
                }
            }
        }
    }
    // Range tags of kind Other, such as \slur(...) or \accent(...), leave no object; their effect
    // reaches the notes through closeRange.
    if (kind != ARMusicalTag::Other || !hasRange) {
        auto* tag = new ARMusicalTag(kind, name);
        tag->arguments() = arguments;
        tag->setDate(state.date);
        tag->setVoice(state.number);
        state.voice->objects().emplace_back(tag);
    }

    // Begin/end pairs: \tieBegin:1 ... \tieEnd:1
    if (endsWith(name, "Begin") || endsWith(name, "End")) {
        bool begin = endsWith(name, "Begin");
        // Strips the suffix, 5 characters for "Begin" and 3 for "End". The key adds the tag
        // number, so \tieBegin:1 and \tieBegin:2 are separate ranges, and a tag without a number
        // uses "tie:".
        std::string base = name.substr(0, name.size() - (begin ? 5 : 3));
        if (base == "tie" || articulationOf(base) != 0) {
            std::string key = base + ":" + id;
            auto it = state.beginEndRanges.find(key);
            if (begin) {
                // A second Begin with the same key first closes the earlier range, so its notes
                // are still tied or marked.
                if (it != state.beginEndRanges.end())
                    closeRange(*it->second);
                auto range = std::make_unique<Range>();
                range->kind = base;
                state.beginEndRanges[key] = std::move(range);
            } else if (it != state.beginEndRanges.end()) {
                closeRange(*it->second);
                state.beginEndRanges.erase(it);
            }
        }
    }

    if (hasRange) {
        advance();  // '('
        // The range lives in this stack frame. Its pointer is popped from openRanges before
        // returning, even on failure, so finishEvent never reaches it afterwards.
        Range range;
        range.kind = name;
        state.openRanges.push_back(&range);
        bool ok = parseItems(state, ')', depth + 1);
        state.openRanges.pop_back();
        // The range's colour is removed before the error check, so the colour stack is restored on
        // both paths.
        if (pushedColor && !state.colors.empty())
            state.colors.pop_back();
        if (!ok)
            return false;
        closeRange(range);
    } else {
        // Without a range, an articulation tag other than slur waits in pendingArticulations. The
        // next note or chord takes it, and the value is then cleared.
        int articulation = articulationOf(name);
        if (articulation != 0 && articulation != ARNote::Slurred)
            state.pendingArticulations |= articulation;
    }
    return true;
}

bool GuidoParser::parseArguments(std::vector<ARTagArgument>& arguments)
{
    advance();  // '<'
    for (;;) {
        skipSpace();
        if (failed)
            return false;
        // "<>" is accepted only before the first argument; "<a,>" fails with "tag argument
        // expected".
        if (peek() == '>' && arguments.empty()) {
            advance();
            return true;
        }
        if (arguments.size() >= 32)
            return fail("too many tag arguments");
        ARTagArgument arg;
        // name=value
        if (std::isalpha(static_cast<unsigned char>(peek()))) {
            // A leading word is a name only if '=' follows it. Otherwise the cursor, line and
            // column are rewound, including any space skipped, so the word is read again as the
            // value. For example, in <color="red"> the name is "color", while in <treble> the
            // value is "treble".
            int save = m_pos, saveLine = m_line, saveColumn = m_column;
            std::string word;
            while (isNameChar(peek()) && word.size() < 64) {
                word += peek();
                advance();
            }
            skipSpace();
            if (failed)
                return false;
            if (peek() == '=') {
                advance();
                skipSpace();
                if (failed)
                    return false;
                arg.name = word;
            } else {
                m_pos = save;
                m_line = saveLine;
                m_column = saveColumn;
            }
        }
        char c = peek();
        if (c == '"') {
            advance();
            arg.isString = true;
            while (!atEnd() && peek() != '"') {
                if (peek() == '\\' && (peek(1) == '"' || peek(1) == '\\'))
                    advance();
                if (arg.value.size() < 4096)
                    arg.value += peek();
                advance();
            }
            if (atEnd())
                return fail("unterminated string");
            advance();
        } else if (c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
            std::string digits;
            if (c == '-' || c == '+') {
                digits += c;
                advance();
            }
            bool any = false;
            while ((std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.') &&
                   digits.size() < 32) {
                any = any || std::isdigit(static_cast<unsigned char>(peek()));
                digits += peek();
                advance();
            }
            if (!any)
                return fail("number expected");
            arg.isNumber = true;
            arg.value = digits;
            arg.number = std::strtod(digits.c_str(), nullptr);
            while (std::isalpha(static_cast<unsigned char>(peek())) && arg.unit.size() < 8) {
                arg.unit += peek();
                advance();
            }
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            // A bare word may also contain '#', '&' and '-', so values such as "f#" stay whole.
            while ((isNameChar(peek()) || peek() == '#' || peek() == '&' || peek() == '-') &&
                   arg.value.size() < 64) {
                arg.value += peek();
                advance();
            }
        } else {
            return fail("tag argument expected");
        }
        arguments.push_back(arg);
        skipSpace();
        if (failed)
            return false;
        if (peek() == ',') {
            advance();
        } else if (peek() == '>') {
            advance();
            return true;
        } else {
            return fail("expected ',' or '>' in the tag arguments");
        }
    }
}

// Reads an unsigned decimal number. The limit is checked after each digit, so the value fails past
// kMaxNumber before a long long could overflow and always fits an int.
bool GuidoParser::readInt(int& value)
{
    if (!std::isdigit(static_cast<unsigned char>(peek())))
        return fail("number expected");
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
        v = v * 10 + (peek() - '0');
        if (v > kMaxNumber)
            return fail("number too large");
        advance();
    }
    value = static_cast<int>(v);
    return true;
}

// "/8" sets 1/8, "*3/8" sets 3/8 and "*3" sets 3/1. No prefix reuses the voice's last duration,
// which stays in force for later events. Dots apply only to this event: each of n dots scales by
// (2^(n+1)-1)/2^n, so a quarter with two dots gives 1/4 * 7/4 = 7/16. Division errors are reported
// at the duration's start.
bool GuidoParser::parseDuration(VoiceState& state, Fraction& duration)
{
    const int line = m_line;
    const int column = m_column;
    if (peek() == '/') {
        advance();
        int den = 0;
        if (!readInt(den))
            return false;
        if (den == 0)
            return failAt(line, column, "a duration cannot divide by zero");
        state.duration = Fraction(1, den);
    } else if (peek() == '*') {
        advance();
        int num = 0;
        if (!readInt(num))
            return false;
        int den = 1;
        if (peek() == '/') {
            advance();
            if (!readInt(den))
                return false;
            if (den == 0)
                return failAt(line, column, "a duration cannot divide by zero");
        }
        state.duration = Fraction(num, den);
    }
    duration = state.duration;
    int dots = 0;
    while (peek() == '.') {
        // At most four dots keeps the shifts and the resulting denominators small.
        if (++dots > 4)
            return fail("too many dots");
        advance();
    }
    if (dots > 0)
        duration = duration * Fraction((1 << (dots + 1)) - 1, 1 << dots);
    return true;
}

bool GuidoParser::parseEvent(VoiceState& state)
{
    int line = m_line;
    int column = m_column;
    // The count covers all voices and is reset only by parse.
    if (++m_events > kMaxEvents)
        return fail("too many events in the score");
    if (peek() == '_') {
        advance();
        Fraction duration;
        if (!parseDuration(state, duration))
            return false;
        // "*0" yields zero, which a rest cannot have.
        if (duration.isZero())
            return failAt(line, column, "a rest needs a duration");
        auto* rest = new ARRest;
        if (!state.colors.empty())
            rest->setColor(state.colors.back());
        addEvent(state, rest, nullptr, duration);
        return finishEvent(state, duration);
    }
    std::string word;
    // Letters are lowercased and capped at 16, so a longer run of letters is reported as an
    // unknown note name.
    while (std::isalpha(static_cast<unsigned char>(peek())) && word.size() < 16) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(peek())));
        advance();
    }
    if (std::isalpha(static_cast<unsigned char>(peek())))
        return failAt(line, column, "unknown note name");
    auto* note = new ARNote;
    // The guard deletes the note on every failure return until the note is handed to addEvent.
    std::unique_ptr<ARNote> guard(note);
    // "empty" has no pitch and, unlike a note, may have a zero duration.
    if (word == "empty") {
        note->setEmpty();
    } else {
        const NoteName* found = nullptr;
        for (const NoteName& n : kNoteNames) {
            if (word == n.text) {
                found = &n;
                break;
            }
        }
        if (!found)
            return failAt(line, column, "unknown note name");
        int accidentals = 0;
        int signs = 0;
        // Up to two signs are allowed, '#' counting +1 and '&' counting -1. So "c##" gives +2 and
        // "c#&" gives 0.
        while (peek() == '#' || peek() == '&') {
            if (++signs > 2)
                return fail("too many accidentals");
            accidentals += peek() == '#' ? 1 : -1;
            advance();
        }
        // The octave is optional and sticky: in "c2 d" both notes are in octave 2. It starts at 1
        // from VoiceState, and an explicit value must lie in -4..6.
        if (peek() == '-' || std::isdigit(static_cast<unsigned char>(peek()))) {
            bool negative = peek() == '-';
            if (negative)
                advance();
            int octave = 0;
            if (!readInt(octave))
                return false;
            if (negative)
                octave = -octave;
            if (octave < -4 || octave > 6)
                return failAt(line, column, "octave out of range");
            state.octave = octave;
        }
        note->setPitch(found->step, found->alter, accidentals, state.octave);
    }
    Fraction duration;
    if (!parseDuration(state, duration))
        return false;
    if (duration.isZero() && !note->isEmptyEvent())
        return failAt(line, column, "a note needs a duration");
    if (!state.colors.empty())
        note->setColor(state.colors.back());
    guard.release();
    addEvent(state, note, note, duration);
    return finishEvent(state, duration);
}

// Appends any event to the voice at the current date without advancing it. In a chord, rests and
// empty events are counted as chord events, but only pitched notes are recorded as chord notes.
void GuidoParser::addEvent(VoiceState& state, ARMusicalObject* event, ARNote* note,
                           const Fraction& duration)
{
    event->setDate(state.date);
    event->setDuration(duration);
    event->setVoice(state.number);
    state.voice->objects().emplace_back(event);
    if (state.inChord) {
        state.chordEvents.push_back(event);
        if (note && !note->isEmptyEvent())
            state.chordNotes.push_back(note);
    }
}

bool GuidoParser::finishEvent(VoiceState& state, const Fraction& duration)
{
    // Inside a chord, only the longest member duration is kept, and parseChord advances the date
    // once for the whole chord.
    if (state.inChord) {
        if (state.chordDuration < duration)
            state.chordDuration = duration;
        return true;
    }
    // This is the event that addEvent has just appended.
    ARMusicalObject* event = state.voice->objects().back().get();
    std::vector<ARNote*> notes;
    if (ARNote* note = dynamic_cast<ARNote*>(event)) {
        if (!note->isEmptyEvent()) {
            note->addArticulation(state.pendingArticulations);
            state.pendingArticulations = 0;
            notes.push_back(note);
        }
    }
    // Every open range gets one entry per event, with an empty list for rests and empty events.
    // This is what lets a rest break a tie chain in closeRange.
    for (Range* range : state.openRanges)
        range->events.push_back(notes);
    for (auto& open : state.beginEndRanges)
        open.second->events.push_back(notes);
    state.date = state.date + duration;
    if (!fitsGuidoDate(state.date))
        return fail("the score is too long or its durations too fine");
    return true;
}

bool GuidoParser::parseChord(VoiceState& state, int depth)
{
    advance();  // '{'
    state.inChord = true;
    // Nested chords are rejected, so a single set of chord fields in VoiceState is enough.
    state.chordDuration = Fraction();
    state.chordNotes.clear();
    state.chordEvents.clear();
    bool ok = parseItems(state, '}', depth + 1);
    // The flag is cleared even when parsing fails.
    state.inChord = false;
    if (!ok)
        return false;
    int size = static_cast<int>(state.chordNotes.size());
    // Each pitched note gets its index and the chord's size, plus any pending articulations.
    for (int i = 0; i < size; ++i) {
        state.chordNotes[i]->setChord(i, size);
        state.chordNotes[i]->addArticulation(state.pendingArticulations);
    }
    if (size > 0)
        state.pendingArticulations = 0;
    // A chord with events adds one entry to each range. "{}" adds none and takes no time.
    if (!state.chordEvents.empty()) {
        for (Range* range : state.openRanges)
            range->events.push_back(state.chordNotes);
        for (auto& open : state.beginEndRanges)
            open.second->events.push_back(state.chordNotes);
    }
    // For example, {c/4, e/2} advances the date by 1/2.
    state.date = state.date + state.chordDuration;
    if (!fitsGuidoDate(state.date))
        return fail("the score is too long or its durations too fine");
    return true;
}

void GuidoParser::closeRange(Range& range)
{
    if (range.kind == "tie") {
        // Each note in an entry ties to the first note in the next entry that has the same MIDI
        // pitch and is not yet tied from a previous note.
        for (size_t i = 0; i + 1 < range.events.size(); ++i) {
            for (ARNote* from : range.events[i]) {
                for (ARNote* to : range.events[i + 1]) {
                    if (!to->tiedFromPrevious() && to->midiPitch() == from->midiPitch()) {
                        from->setTiedToNext(true);
                        to->setTiedFromPrevious(true);
                        break;
                    }
                }
            }
        }
        return;
    }
    int articulation = articulationOf(range.kind);
    if (articulation == 0)
        return;
    ARNote* first = nullptr;
    ARNote* last = nullptr;
    for (auto& event : range.events) {
        for (ARNote* note : event) {
            note->addArticulation(articulation);
            if (!first)
                first = note;
            last = note;
        }
    }
    // A slur marks its first and last notes only when their dates differ, so a slur over a single
    // note or a single chord gets no marks.
    if (articulation == ARNote::Slurred && first && last && first->date() < last->date()) {
        first->setSlurStart(true);
        last->setSlurEnd(true);
    }
}
