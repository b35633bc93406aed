/*
 * Scans the first voice of a notation text to find each note, rest and empty event by its
 * character span, then writes the text back with chosen events wrapped in colour tags. setText
 * runs the Scanner once and gives each event one mark. colourCorrect, colourWrong and clearColours
 * change only the marks. render walks the events in order, copying the text between them unchanged
 * and rewriting a wrong note's pitch where a mark holds one. When the scan fails there are no
 * events, so render returns the text as given.
 */
#include "gmnnotetext.h"

#include "pitch.h"

#include <algorithm>

namespace {

// The tag goes before a coloured event, and kEndTag after it sets the colour back to black.
const char* const kCorrectTag = "\\noteFormat<color=\"green\">";
const char* const kWrongTag = "\\noteFormat<color=\"red\">";
const char* const kEndTag = "\\noteFormat<color=\"black\">";

// The octaves the notation engine accepts in a note.
const int kLowestOctave = -4;
// colourWrong clamps a sung octave into the same range the scanner accepts.
const int kHighestOctave = 6;

struct NoteName
{
    const char* text;
    // May fall outside 0 to 11 ("ces" is -1, "his" is 12); mod12 folds the value after accidentals
    // are added.
    int semitones;  // of the name itself above C
};

// The note names the notation engine reads, with what each one means.
const NoteName kNoteNames[] = {
    {"c", 0}, {"d", 2}, {"e", 4}, {"f", 5}, {"g", 7}, {"a", 9}, {"b", 11}, {"h", 11},
    {"do", 0}, {"re", 2}, {"mi", 4}, {"fa", 5}, {"sol", 7}, {"la", 9}, {"si", 11}, {"ti", 11},
    {"cis", 1}, {"dis", 3}, {"eis", 5}, {"fis", 6}, {"gis", 8}, {"ais", 10}, {"his", 12},
    {"ces", -1}, {"des", 1}, {"es", 3}, {"ees", 3}, {"fes", 4}, {"ges", 6}, {"as", 8},
    {"aes", 8}, {"bes", 10},
};

// ASCII letters only, so a non-ASCII letter ends a name or fails the scan.
bool isAlpha(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isDigit(QChar c)
{
    const ushort u = c.unicode();
    return u >= '0' && u <= '9';
}

bool isNameChar(QChar c)
{
    return isAlpha(c) || isDigit(c) || c == QLatin1Char('_');
}

int mod12(int v)
{
    // In C++ the remainder keeps the dividend's sign, so -1 % 12 is -1, and adding 12 gives 11;
    // "ces" therefore becomes pitch class 11.
    const int r = v % 12;
    return r < 0 ? r + 12 : r;
}

// Follows the notation engine's grammar through the first voice and records
// its events. Anything the engine would refuse ends the scan with failure.
class Scanner
{
public:
    // Holds references, so the text and the event vector must outlive the scanner, as they do in
    // setText.
    Scanner(const QString& text, QVector<GmnNoteText::Event>& events) : m_text(text), m_events(events) {}

    bool scan()
    {
        // After leading space and comments, the text must open a sequence directly or through a
        // '{' that holds one. Only that first sequence is read, and nothing after its closing ']'
        // is examined.
        if (!skipSpace())
            return false;
        if (peek() == '[')
            return sequence();
        if (peek() == '{') {
            advance();
            if (!skipSpace() || peek() != '[')
                return false;
            return sequence();
        }
        return false;
    }

private:
    // Limits the nesting of chords and tag ranges, so a deeply nested text fails the scan instead
    // of exhausting the stack.
    static const int kMaxDepth = 64;

    QChar peek(int ahead = 0) const
    {
        const int p = m_pos + ahead;
        // Past the end this gives a null QChar, which matches none of the characters tested, so
        // look-ahead needs no bounds check.
        return p < m_text.size() ? m_text.at(p) : QChar();
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    void advance()
    {
        if (m_pos < m_text.size())
            ++m_pos;
    }

    bool skipSpace()
    {
        for (;;) {
            const QChar c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '%') {
                // A '%' comment runs to the end of the line; the next pass of the loop consumes
                // the newline as space.
                while (!atEnd() && peek() != '\n')
                    advance();
            } else if (c == '(' && peek(1) == '*') {
                // Block comments nest, so "(* a (* b *) c *)" is one comment. One left unclosed at
                // the end of the text fails the scan.
                int depth = 0;
                while (!atEnd()) {
                    if (peek() == '(' && peek(1) == '*') {
                        ++depth;
                        m_pos += 2;
                    } else if (peek() == '*' && peek(1) == ')') {
                        --depth;
                        m_pos += 2;
                        if (depth == 0)
                            break;
                    } else {
                        advance();
                    }
                }
                if (depth != 0)
                    return false;
            } else {
                return true;
            }
        }
    }

    bool sequence()
    {
        advance();  // '['
        // The top sequence has depth 1, and each chord or tag range adds one.
        return items(']', 1);
    }

    bool items(char closing, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            // Reaching the end before the closing character means an unterminated group.
            if (!skipSpace() || atEnd())
                return false;
            const QChar c = peek();
            if (c == closing) {
                advance();
                return true;
            }
            bool ok = true;
            if (c == '\\') {
                ok = tag(depth);
            } else if (c == '|') {
                advance();
            } else if (c == '{') {
                // A chord inside a chord fails the scan.
                if (m_inChord)
                    return false;
                advance();
                m_inChord = true;
                ok = items('}', depth + 1);
                m_inChord = false;
            } else if (c == ',') {
                // A comma separates chord members only directly inside the chord's braces, not
                // inside a tag range within the chord.
                if (!m_inChord || closing != '}')
                    return false;
                advance();
            } else if (c == '_' || isAlpha(c)) {
                ok = event();
            } else {
                return false;
            }
            if (!ok)
                return false;
        }
    }

    bool tag(int depth)
    {
        // A name starts with a letter and may have up to 64 name characters; a longer name fails.
        // An optional ":digits" suffix, "<arguments>" and a "(" range may follow.
        advance();  // '\'
        int length = 0;
        if (!isAlpha(peek()))
            return false;
        while (isNameChar(peek()) && length < 64) {
            advance();
            ++length;
        }
        if (isNameChar(peek()))
            return false;
        if (peek() == ':') {
            advance();
            if (!isDigit(peek()))
                return false;
            for (int n = 0; isDigit(peek()) && n < 9; ++n)
                advance();
        }
        if (!skipSpace())
            return false;
        if (peek() == '<') {
            if (!arguments() || !skipSpace())
                return false;
        }
        if (peek() == '(' && peek(1) != '*') {
            advance();
            return items(')', depth + 1);
        }
        return true;
    }

    // Comma-separated values, each optionally written as name=value. A value is a quoted string, a
    // number with optional unit letters, or a bare word. An empty "<>" is accepted only as the
    // whole list.
    bool arguments()
    {
        advance();  // '<'
        for (bool first = true;; first = false) {
            if (!skipSpace())
                return false;
            if (first && peek() == '>') {
                advance();
                return true;
            }
            if (isAlpha(peek())) {
                // A leading word is first taken as a parameter name. Without a following '=', the
                // position is restored and the word is read again as a bare value.
                const int save = m_pos;
                while (isNameChar(peek()))
                    advance();
                if (!skipSpace())
                    return false;
                if (peek() == '=') {
                    advance();
                    if (!skipSpace())
                        return false;
                } else {
                    m_pos = save;
                }
            }
            const QChar c = peek();
            if (c == '"') {
                advance();
                while (!atEnd() && peek() != '"') {
                    // A backslash escapes only a quote or another backslash; other backslashes
                    // stay as ordinary characters.
                    if (peek() == '\\' && (peek(1) == '"' || peek(1) == '\\'))
                        advance();
                    advance();
                }
                if (atEnd())
                    return false;
                advance();
            } else if (c == '-' || c == '+' || c == '.' || isDigit(c)) {
                if (c == '-' || c == '+')
                    advance();
                bool any = false;
                // For "-1.5cm" this reads a sign, then digits and dots, then unit letters. A lone
                // "." or "-" with no digit fails.
                while (isDigit(peek()) || peek() == '.') {
                    any = any || isDigit(peek());
                    advance();
                }
                if (!any)
                    return false;
                while (isAlpha(peek()))
                    advance();
            } else if (isAlpha(c)) {
                while (isNameChar(peek()) || peek() == '#' || peek() == '&' || peek() == '-')
                    advance();
            } else {
                return false;
            }
            if (!skipSpace())
                return false;
            if (peek() == ',') {
                advance();
            } else if (peek() == '>') {
                advance();
                return true;
            } else {
                return false;
            }
        }
    }

    bool number()
    {
        if (!isDigit(peek()))
            return false;
        while (isDigit(peek()))
            advance();
        return true;
    }

    bool duration()
    {
        // Accepts "/4", "*3", "*3/8", or nothing, then up to four dots: "c/4.." passes and a fifth
        // dot fails.
        if (peek() == '/') {
            advance();
            if (!number())
                return false;
        } else if (peek() == '*') {
            advance();
            if (!number())
                return false;
            if (peek() == '/') {
                advance();
                if (!number())
                    return false;
            }
        }
        for (int dots = 0; peek() == '.'; ++dots) {
            if (dots == 4)
                return false;
            advance();
        }
        return true;
    }

    bool event()
    {
        GmnNoteText::Event e;
        // start marks the first character, pitchEnd the end of name, accidentals and octave, and
        // end the end of the duration. render replaces the range from start to pitchEnd and copies
        // the rest.
        e.start = m_pos;
        if (peek() == '_') {
            advance();
            e.kind = GmnNoteText::Rest;
            e.pitchEnd = m_pos;
            if (!duration())
                return false;
            e.end = m_pos;
            m_events.append(e);
            return true;
        }
        QString word;
        // At most 16 letters are read, lower-cased so that "C" and "c" match; a longer run of
        // letters fails.
        while (isAlpha(peek()) && word.size() < 16) {
            word += peek().toLower();
            advance();
        }
        if (isAlpha(peek()))
            return false;
        if (word == QLatin1String("empty")) {
            e.kind = GmnNoteText::Empty;
        } else {
            const NoteName* found = nullptr;
            for (const NoteName& name : kNoteNames) {
                if (word == QLatin1String(name.text)) {
                    found = &name;
                    break;
                }
            }
            if (!found)
                return false;
            int accidentals = 0;
            // At most two '#' or '&' signs, each adding +1 or -1: "f##" gives 5 + 2 = 7, and "c&"
            // gives mod12(-1) = 11.
            for (int signs = 0; peek() == '#' || peek() == '&'; ++signs) {
                if (signs == 2)
                    return false;
                accidentals += peek() == '#' ? 1 : -1;
                advance();
            }
            // An explicit octave replaces m_octave and carries to later notes that have none,
            // across rests and chords too: in "c2 d", d scans at octave 2. Before any explicit
            // octave the carried value is 1.
            if (peek() == '-' || isDigit(peek())) {
                const bool negative = peek() == '-';
                if (negative)
                    advance();
                const int digitsStart = m_pos;
                if (!number())
                    return false;
                bool ok = false;
                // toInt fails on a digit run too long for an int, and the scan fails with it.
                const int value = m_text.midRef(digitsStart, m_pos - digitsStart).toInt(&ok);
                if (!ok)
                    return false;
                m_octave = negative ? -value : value;
                if (m_octave < kLowestOctave || m_octave > kHighestOctave)
                    return false;
                e.explicitOctave = true;
            }
            e.kind = GmnNoteText::Note;
            // The octave is recorded even when it was inherited, so render can write it out when
            // the output's carried octave differs.
            e.octave = m_octave;
            e.pitchClass = mod12(found->semitones + accidentals);
        }
        e.pitchEnd = m_pos;
        if (!duration())
            return false;
        e.end = m_pos;
        m_events.append(e);
        return true;
    }

    const QString& m_text;
    QVector<GmnNoteText::Event>& m_events;
    int m_pos = 0;
    int m_octave = 1;
    bool m_inChord = false;
};

} // namespace

bool GmnNoteText::setText(const QString& text)
{
    m_text = text;
    // Cleared first, because the scanner only appends.
    m_events.clear();
    Scanner scanner(m_text, m_events);
    const bool ok = scanner.scan();
    // On failure, events recorded before the error are discarded too, so nothing can be coloured
    // and render copies the text unchanged.
    if (!ok)
        m_events.clear();
    // One mark per event, all uncoloured.
    m_marks = QVector<Mark>(m_events.size());
    return ok;
}

void GmnNoteText::colourCorrect(int i)
{
    // Out-of-range indices, including -1, are ignored.
    if (i < 0 || i >= m_marks.size())
        return;
    m_marks[i] = Mark();
    m_marks[i].colour = Correct;
}

void GmnNoteText::colourWrong(int i, int pitchClass, int octave)
{
    if (i < 0 || i >= m_marks.size())
        return;
    Mark& mark = m_marks[i];
    mark = Mark();
    mark.colour = Wrong;
    // Rests, empties and pitch classes outside 0 to 11 are coloured red without rewriting the
    // pitch.
    if (m_events.at(i).kind != Note || pitchClass < 0 || pitchClass > 11)
        return;
    // An octave the engine would refuse would make the whole text unreadable.
    mark.octave = std::max(kLowestOctave, std::min(kHighestOctave, octave));
    // The name comes from Pitch::noteToStr, lower-cased, with the clamped octave appended so that
    // the rewritten note always states its octave.
    mark.pitch = QString::fromLatin1(Pitch::noteToStr(static_cast<Pitch::Note>(pitchClass))).toLower() +
                 QString::number(mark.octave);
}

void GmnNoteText::clearColours()
{
    // The events stay, so the same text can be coloured again for a new attempt.
    m_marks.fill(Mark());
}

QString GmnNoteText::render() const
{
    QString out;
    out.reserve(m_text.size() + 64);
    int cursor = 0;
    // The octave a following note without one inherits, as written now.
    int carried = 1;
    for (int i = 0; i < m_events.size(); ++i) {
        const Event& e = m_events.at(i);
        const Mark& mark = m_marks.at(i);
        // Copies everything between the previous event's end and this one's start, including tags,
        // bars and comments, unchanged.
        out += m_text.midRef(cursor, e.start - cursor);
        cursor = e.end;

        QString pitch;
        if (e.kind == Note && !mark.pitch.isEmpty()) {
            pitch = mark.pitch;
            // A rewritten pitch carries an explicit octave, which becomes the octave that
            // following notes in the output inherit.
            carried = mark.octave;
        } else {
            // Unmarked notes, rests and empties keep their original name text.
            pitch = m_text.mid(e.start, e.pitchEnd - e.start);
            if (e.kind == Note) {
                // Take "c2 d e" with d rewritten at octave 1: e inherited octave 2 in the input,
                // but the output now carries 1, so render appends 2 to keep e's pitch.
                if (!e.explicitOctave && carried != e.octave)
                    pitch += QString::number(e.octave);
                carried = e.octave;
            }
        }
        const QStringRef rest = m_text.midRef(e.pitchEnd, e.end - e.pitchEnd);
        if (mark.colour == Uncoloured) {
            out += pitch;
            out += rest;
        } else {
            // A coloured event becomes the tag, a space, the pitch with its duration, a space and
            // the end tag.
            out += QLatin1String(mark.colour == Correct ? kCorrectTag : kWrongTag);
            out += QLatin1Char(' ');
            out += pitch;
            out += rest;
            out += QLatin1Char(' ');
            out += QLatin1String(kEndTag);
        }
    }
    // Copies everything after the last event, including the closing brackets and anything the scan
    // did not read.
    out += m_text.midRef(cursor);
    return out;
}
