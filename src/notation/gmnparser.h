#ifndef GMNPARSER_H
#define GMNPARSER_H

#include "armusic.h"
#include "arnote.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Recursive-descent parser for GMN text. Any input gives either music or a
// syntax error with its line and column; nesting, number sizes, dates and the
// number of events are bounded so that no input can exhaust the stack or the
// memory.
struct GuidoParser
{
public:
    // Null on a syntax error (see errorLine, errorColumn, errorMessage).
    std::unique_ptr<ARMusic> parse(const char* text);

    int errorLine = 0;
    int errorColumn = 0;
    std::string errorMessage;
    bool failed = false;

    static const int kMaxDepth = 64;
    static const int kMaxEvents = 100000;
    static const int kMaxNumber = 1000000;

private:
    struct Range
    {
        std::string kind;  // "tie", "slur", or an articulation name
        std::vector<std::vector<ARNote*>> events;  // per event: its notes (chord members)
    };
    struct VoiceState
    {
        ARMusicalVoice* voice = nullptr;
        int number = 1;
        int octave = 1;
        Fraction duration = Fraction(1, 4);
        Fraction date;
        std::vector<VGColor> colors;  // empty: the device's colour
        int pendingArticulations = 0;
        std::vector<Range*> openRanges;
        std::map<std::string, std::unique_ptr<Range>> beginEndRanges;
        // chord being parsed
        bool inChord = false;
        Fraction chordDuration;
        std::vector<ARNote*> chordNotes;
        std::vector<ARMusicalObject*> chordEvents;
    };

    bool fail(const char* message);
    bool failAt(int line, int column, const char* message);
    void skipSpace();
    bool atEnd() const { return m_pos >= m_len; }
    char peek(int ahead = 0) const;
    void advance();
    bool parseSequence(ARMusic& music);
    bool parseItems(VoiceState& state, char closing, int depth);
    bool parseTag(VoiceState& state, int depth);
    bool parseArguments(std::vector<ARTagArgument>& arguments);
    bool parseEvent(VoiceState& state);
    bool parseDuration(VoiceState& state, Fraction& duration);
    bool readInt(int& value);
    bool parseChord(VoiceState& state, int depth);
    void addEvent(VoiceState& state, ARMusicalObject* event, ARNote* note, const Fraction& duration);
    bool finishEvent(VoiceState& state, const Fraction& duration);
    void closeRange(Range& range);

    const char* m_text = nullptr;
    int m_len = 0;
    int m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    int m_events = 0;
};

#endif // GMNPARSER_H
