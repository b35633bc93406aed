import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Primary Chords and Inversions"
    paragraphs: [
        "The three primary chords of a major key are I, IV and V: in C major C E G, F A C and G B D.",
        "A triad is in root position when its root is the lowest note. With the third in the bass it is in first inversion; with the fifth in the bass, second inversion.",
        "The bass note changes the colour: first inversion sounds lighter, second inversion unsettled."
    ]
    examples: [
        { caption: "C major in root position, first and second inversion", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c1/2, e1/2, g1/2 } { e1/2, g1/2, c2/2 } | { g0/2, c1/2, e1/2 } _/2 ]" },
        { caption: "I, IV, V, I", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c0/4, e1/4, g1/4, c2/4 } { f-1/4, f1/4, a1/4, c2/4 } { g-1/4, d1/4, g1/4, b1/4 } { c0/4, e1/4, g1/4, c2/4 } ]" }
    ]
    listenFor: "Listen to the lowest note: root, third or fifth?"
    nextUp: "Next you name the position of triads and tell I, IV and V apart."
}
