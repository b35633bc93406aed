/*
 * Checks that text is one value in a relaxed JSON dialect, without building the value. All methods
 * share one cursor, m_pos, over m_text and descend recursively. check resets the cursor and the
 * error, then needs exactly one value with only blanks and comments around it. value picks object,
 * array, string, number or identifier by the first character, and each moves m_pos past what it
 * accepts. fail keeps the first reason with its offset and returns false, which every caller
 * passes straight up.
 */
#include "lmsjsonchecker.h"

namespace {

bool isLineBreak(QChar c)
{
    // U+2028 and U+2029 count as line breaks too, so they end a // comment and are refused inside
    // a string.
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

bool isBlank(QChar c)
{
    switch (c.unicode()) {
    case 0x09: case 0x0b: case 0x0c: case 0x20: case 0xa0: case 0xfeff:
        return true;
    default:
        return isLineBreak(c);
    }
}

bool isIdentifierStart(QChar c)
{
    // ASCII only, so a letter beyond ASCII cannot start a key or a word.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

LmsJsonChecker::LmsJsonChecker(const QString& text)
    : m_text(text)
{
}

QChar LmsJsonChecker::peek(int ahead) const
{
    const int at = m_pos + ahead;
    // Past the end this yields a null QChar, which matches no test, so the scanning loops stop
    // without a separate bounds check.
    return at < m_text.size() ? m_text.at(at) : QChar();
}

bool LmsJsonChecker::fail(const QString& reason)
{
    // Only the first failure is kept, so the checks that return false after it leave its message
    // and offset alone.
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 at offset %2").arg(reason).arg(m_pos);
    return false;
}

bool LmsJsonChecker::check()
{
    m_pos = 0;
    m_error.clear();
    if (!skipBlank())
        return false;
    if (atEnd())
        return fail(QStringLiteral("no value"));
    if (!value(0) || !skipBlank())
        return false;
    if (!atEnd())
        return fail(QStringLiteral("text after the value"));
    return true;
}

bool LmsJsonChecker::skipBlank()
{
    while (!atEnd()) {
        const QChar c = peek();
        if (isBlank(c)) {
            ++m_pos;
        } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
            while (!atEnd() && !isLineBreak(peek()))
                ++m_pos;
        } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
            const int end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
            if (end < 0)
                return fail(QStringLiteral("unterminated comment"));
            m_pos = end + 2;
        } else {
            break;
        }
    }
    return true;
}

bool LmsJsonChecker::value(int depth)
{
    // Nesting is bounded, so deep input fails instead of recursing without limit; "[[1]]" runs
    // value(0), array(1), value(1), array(2), value(2).
    if (depth > MaxDepth)
        return fail(QStringLiteral("nesting too deep"));
    const QChar c = peek();
    if (c == QLatin1Char('{'))
        return object(depth + 1);
    if (c == QLatin1Char('['))
        return array(depth + 1);
    if (c == QLatin1Char('"') || c == QLatin1Char('\''))
        return string();
    if (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.') || isDigit(c))
        return number();
    QString word;
    // Bare words other than true, false and null fail, "Infinity" among them.
    if (identifier(&word)) {
        if (word == QLatin1String("true") || word == QLatin1String("false") || word == QLatin1String("null"))
            return true;
        return fail(QStringLiteral("\"%1\" is no data").arg(word));
    }
    return fail(QStringLiteral("unexpected character"));
}

bool LmsJsonChecker::object(int depth)
{
    ++m_pos; // {
    for (;;) {
        if (!skipBlank())
            return false;
        if (peek() == QLatin1Char('}')) {
            ++m_pos;
            return true;
        }
        const QChar c = peek();
        // Keys may use either quote or be bare identifiers; a number is refused as a key.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            if (!string())
                return false;
        } else if (!identifier(nullptr)) {
            return fail(QStringLiteral("expected a key"));
        }
        if (!skipBlank())
            return false;
        if (peek() != QLatin1Char(':'))
            return fail(QStringLiteral("expected ':'"));
        ++m_pos;
        if (!skipBlank() || !value(depth) || !skipBlank())
            return false;
        // A comma straight before '}' passes, because the loop then sees '}': "{a:1,}" is
        // accepted.
        if (peek() == QLatin1Char(',')) {
            ++m_pos;
        } else if (peek() != QLatin1Char('}')) {
            return fail(QStringLiteral("expected ',' or '}'"));
        }
    }
}

bool LmsJsonChecker::array(int depth)
{
    ++m_pos; // [
    for (;;) {
        if (!skipBlank())
            return false;
        if (peek() == QLatin1Char(']')) {
            ++m_pos;
            return true;
        }
        // An elision ("[1,,2]") would be a hole, not data.
        if (peek() == QLatin1Char(','))
            return fail(QStringLiteral("missing element"));
        if (!value(depth) || !skipBlank())
            return false;
        // "[1,]" passes the same way.
        if (peek() == QLatin1Char(',')) {
            ++m_pos;
        } else if (peek() != QLatin1Char(']')) {
            return fail(QStringLiteral("expected ',' or ']'"));
        }
    }
}

bool LmsJsonChecker::string()
{
    const QChar quote = peek();
    ++m_pos;
    while (!atEnd()) {
        const QChar c = peek();
        // Only the opening quote closes the string, so a single quote inside double quotes is
        // plain text.
        if (c == quote) {
            ++m_pos;
            return true;
        }
        if (isLineBreak(c))
            return fail(QStringLiteral("line break in a string"));
        if (c == QLatin1Char('\\')) {
            ++m_pos;
            if (atEnd() || isLineBreak(peek()))
                return fail(QStringLiteral("bad escape"));
            if (peek() == QLatin1Char('u')) {
                for (int i = 1; i <= 4; ++i) {
                    if (!isxdigit(peek(i).toLatin1()))
                        return fail(QStringLiteral("bad \\u escape"));
                }
                m_pos += 4;
            }
        }
        ++m_pos;
    }
    return fail(QStringLiteral("unterminated string"));
}

bool LmsJsonChecker::number()
{
    if (peek() == QLatin1Char('-') || peek() == QLatin1Char('+'))
        ++m_pos;
    // Integer and fraction digits count together, so ".5" and "5." pass but "." or "-" alone fail.
    int digits = 0;
    // A leading zero followed by digits would be read as octal.
    if (peek() == QLatin1Char('0') && isDigit(peek(1)))
        return fail(QStringLiteral("leading zero"));
    while (isDigit(peek())) {
        ++m_pos;
        ++digits;
    }
    if (peek() == QLatin1Char('.')) {
        ++m_pos;
        while (isDigit(peek())) {
            ++m_pos;
            ++digits;
        }
    }
    if (digits == 0)
        return fail(QStringLiteral("bad number"));
    if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
        ++m_pos;
        if (peek() == QLatin1Char('-') || peek() == QLatin1Char('+'))
            ++m_pos;
        if (!isDigit(peek()))
            return fail(QStringLiteral("bad exponent"));
        while (isDigit(peek()))
            ++m_pos;
    }
    // The number must end at a non-word character: in "0x1F" the '0' is consumed and 'x' fails
    // here.
    if (isIdentifierStart(peek()) || isDigit(peek()))
        return fail(QStringLiteral("bad number"));
    return true;
}

bool LmsJsonChecker::identifier(QString* name)
{
    // No fail here, so each caller picks its own message.
    if (!isIdentifierStart(peek()))
        return false;
    const int start = m_pos;
    while (isIdentifierStart(peek()) || isDigit(peek()))
        ++m_pos;
    if (name)
        *name = m_text.mid(start, m_pos - start);
    return true;
}
