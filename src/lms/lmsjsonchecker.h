#ifndef LMSJSONCHECKER_H
#define LMSJSONCHECKER_H

#include <QString>

// Decides whether a text is plain data before the script engine evaluates
// it: one object, array, string (either quote style), signed number, true,
// false or null, with comments, identifier keys and trailing commas allowed.
// Anything else (calls, operators, assignments, functions) is refused.
class LmsJsonChecker
{
public:
    explicit LmsJsonChecker(const QString& text);

    // True when the whole text is one data literal; otherwise error() says why.
    bool check();
    QString error() const { return m_error; }

    // Nesting deeper than this is refused rather than risking the stack.
    static constexpr int MaxDepth = 256;

private:
    bool value(int depth);
    bool object(int depth);
    bool array(int depth);
    bool string();
    bool number();
    bool identifier(QString* name);
    bool skipBlank();
    bool fail(const QString& reason);
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(int ahead = 0) const;

    const QString m_text;
    int m_pos = 0;
    QString m_error;
};

#endif // LMSJSONCHECKER_H
