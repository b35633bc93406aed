import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Progressions and Cadences in Context"
    paragraphs: [
        "Chords move in patterns: the bass often falls by fifths (vi - ii - V - I), and the dominant seventh sharpens the pull to the tonic.",
        "In minor, the same patterns use i and iv with a major V."
    ]
    examples: [
        { caption: "I - vi - ii - V7 - I in C major", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c0/4, e1/4, g1/4, c2/4 } { a-1/4, e1/4, a1/4, c2/4 } { d0/4, d1/4, f1/4, a1/4 } { g-1/4, d1/4, f1/4, b1/4 } | { c0/1, c1/1, e1/1, g1/1 } ]" }
    ]
    listenFor: "Follow the bass line."
    nextUp: "Next you name progressions, positions of seventh chords and sing them."
}
