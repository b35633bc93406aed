#ifndef MUSIC_H
#define MUSIC_H

// Spelling and movable-Do solfege of pitch classes in a key.
class Music
{
public:
    enum ScaleType {
        Major = 0,
        Minor = 1
    };

    // key: sharps (positive) or flats (negative), -6 to 6; pitchClass: 0 (C) to 11 (B).
    // The syllable, Do being the tonic in major and in minor; null when the key or
    // the note cannot be placed (after a failed assertion).
    static const char* noteToSolfege(int key, ScaleType scale, int pitchClass);
    // The same for a note name spelled as in the tables ("f#", "e&").
    static const char* noteToSolfege(int key, ScaleType scale, const char* noteName);

    static const char* const solfege[12];
    static const char* const notes_flats[12];
    static const char* const notes_sharps[12];
    static const char* const circle_of_5ths_sharps[7];
    static const char* const circle_of_5ths_flats[7];

private:
    Music() = delete;
};

#endif // MUSIC_H
