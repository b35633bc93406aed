import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "The Major Triad"
    paragraphs: [
        "A chord is several notes sounding together. The most common chord is the triad: a root, the note a third above it and the note a fifth above the root.",
        "C, E and G make the C major triad. With C at the bottom the triad is in root position. Its sound is bright and settled.",
        "Played one note after another the triad becomes an arpeggio, which you can sing: each note is a third (a skip) from the last."
    ]
    examples: [
        { caption: "The C major triad, broken and together", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/4 e1/4 g1/4 _/4 | { c1/1, e1/1, g1/1 } ]" },
        { caption: "One note, then the triad", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/1 | { c1/1, e1/1, g1/1 } ]" }
    ]
    listenFor: "Listen for three notes blending into one bright sound."
    nextUp: "Next you tell a single note from a major triad, and sing the triad's notes."
}
