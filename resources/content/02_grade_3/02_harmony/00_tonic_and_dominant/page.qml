import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Tonic and Dominant"
    paragraphs: [
        "Chords are named by the scale degree of their root, in Roman numerals. The tonic chord I is home; the dominant chord V, on the fifth degree, leads back home.",
        "In C major, I is C E G and V is G B D. The dominant holds the leading note B, a half step below the tonic.",
        "Triads can be major or minor on any degree; arpeggios of both kinds trace the sound of the key."
    ]
    examples: [
        { caption: "I, V, I in C major", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c0/2, e1/2, g1/2, c2/2 } { g-1/2, d1/2, g1/2, b1/2 } | { c0/1, e1/1, g1/1, c2/1 } ]" }
    ]
    listenFor: "Does the chord feel like home, or does it want to move on?"
    nextUp: "Next you tell the tonic from the dominant and sing arpeggios."
}
