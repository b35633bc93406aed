#ifndef ARMUSICALOBJECT_H
#define ARMUSICALOBJECT_H

#include "fraction.h"
#include "guidodate.h"

#include <string>
#include <vector>

// One object of a parsed voice: an event (note, rest, empty) or a tag that
// stands at a position (clef, key, meter, bar, formats).
class ARMusicalObject
{
public:
    virtual ~ARMusicalObject() {}

    // Start and length in whole notes.
    GuidoDate getDate() const { return m_date.toGuidoDate(); }
    GuidoDate getDuration() const { return m_duration.toGuidoDate(); }
    const Fraction& date() const { return m_date; }
    const Fraction& duration() const { return m_duration; }
    void setDate(const Fraction& date) { m_date = date; }
    void setDuration(const Fraction& duration) { m_duration = duration; }

    // Voice number, from 1.
    int getVoice() const { return m_voice; }
    void setVoice(int voice) { m_voice = voice; }

private:
    Fraction m_date;
    Fraction m_duration;
    int m_voice = 1;
};

// One argument of a tag: name=value, a string, a number with its unit, or a
// bare word.
struct ARTagArgument
{
    std::string name;   // empty for a positional argument
    std::string value;  // the text of a string or word; the digits of a number
    bool isString = false;
    bool isNumber = false;
    double number = 0.0;
    std::string unit;
};

// A tag that acts at a position in the voice.
class ARMusicalTag : public ARMusicalObject
{
public:
    enum Kind
    {
        Clef,
        Key,
        Meter,
        Bar,
        StaffFormat,
        NoteFormat,
        Other
    };

    ARMusicalTag(Kind kind, const std::string& name) : m_kind(kind), m_name(name) {}

    Kind kind() const { return m_kind; }
    const std::string& getName() const { return m_name; }
    std::vector<ARTagArgument>& arguments() { return m_arguments; }
    const std::vector<ARTagArgument>& arguments() const { return m_arguments; }

    // The argument with that name, else the positional argument at index;
    // null when there is neither.
    const ARTagArgument* argument(const char* name, int index) const;

private:
    Kind m_kind;
    std::string m_name;
    std::vector<ARTagArgument> m_arguments;
};

#endif // ARMUSICALOBJECT_H
