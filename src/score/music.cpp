/*
 * Maps a pitch class or a spelled note to its movable-Do syllable. The key picks a major tonic
 * from the circle of fifths, minor moves it to the relative minor, and the syllable is indexed by
 * the note's semitone distance above the tonic. Spellings are matched by table row, ignoring case,
 * so "C#" and "d&" land on the same row.
 */
#include "music.h"

#include "debugging.h"

#include <strings.h>

const char* const Music::solfege[12] = {
    "Do", "Ra", "Re", "Me", "Mi", "Fa", "Se", "Sol", "Le", "La", "Te", "Ti"
};
const char* const Music::notes_flats[12] = {
    "c", "d&", "d", "e&", "e", "f", "g&", "g", "a&", "a", "b&", "b"
};
const char* const Music::notes_sharps[12] = {
    "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"
};
const char* const Music::circle_of_5ths_sharps[7] = { "c", "g", "d", "a", "e", "b", "f#" };
const char* const Music::circle_of_5ths_flats[7] = { "c", "f", "b&", "e&", "a&", "d&", "g&" };

namespace {

// The row whose flat or sharp spelling is the name, ignoring case; -1 when none.
int spellingRow(const char* name)
{
    if (!name)
        return -1;
    for (int row = 0; row < 12; ++row) {
        if (strcasecmp(Music::notes_flats[row], name) == 0
            || strcasecmp(Music::notes_sharps[row], name) == 0)
            return row;
    }
    return -1;
}

} // namespace

const char* Music::noteToSolfege(int key, ScaleType scale, int pitchClass)
{
    const char* noteName = nullptr;
    if (pitchClass >= 0 && pitchClass < 12)
        noteName = key < 0 ? notes_flats[pitchClass] : notes_sharps[pitchClass];
    DASSERT(noteName, nullptr);
    if (!noteName)
        return nullptr;
    return noteToSolfege(key, scale, noteName);
}

const char* Music::noteToSolfege(int key, ScaleType scale, const char* noteName)
{
    const char* root = nullptr;
    // Compared on both sides: std::abs of the lowest int is undefined.
    if (key >= -6 && key <= 6)
        root = key >= 0 ? circle_of_5ths_sharps[key] : circle_of_5ths_flats[-key];
    DASSERT(root, nullptr);
    if (!root)
        return nullptr;

    if (scale == Minor) {
        // The relative minor's tonic lies nine semitones above the major one.
        const int majorRow = spellingRow(root);
        // For example, key 2 has tonic d (row 2), which gives row 11, b, in sharps.
        root = majorRow < 0 ? nullptr
                            : (key < 0 ? notes_flats : notes_sharps)[(majorRow + 9) % 12];
        DASSERT(root, nullptr);
        if (!root)
            return nullptr;
    }

    const int root_idx = spellingRow(root);
    DASSERT(root_idx != -1, nullptr);
    const int note_idx = spellingRow(noteName);
    DASSERT(note_idx != -1, nullptr);
    if (root_idx == -1 || note_idx == -1)
        return nullptr;
    // Adding 12 keeps the difference non-negative. For example, note e (row 4) in key -3 minor has
    // tonic c (row 0), which gives Mi.
    return solfege[(note_idx - root_idx + 12) % 12];
}
