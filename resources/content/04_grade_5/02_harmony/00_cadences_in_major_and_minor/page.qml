import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Cadences in Major and Minor"
    paragraphs: [
        "A cadence ends a phrase. The authentic cadence goes from V to I: it sounds final. The plagal cadence goes from IV to I: the \"amen\" ending.",
        "In a minor key the primary chords are i and iv (minor) and V, which is major because it uses the raised seventh of the harmonic minor.",
        "A progression is a series of chords: I - IV - V - I is the most common of all."
    ]
    examples: [
        { caption: "Authentic cadence in C major", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c0/2, e1/2, g1/2, c2/2 } { g-1/2, d1/2, g1/2, b1/2 } | { c0/1, e1/1, g1/1, c2/1 } ]" },
        { caption: "Plagal cadence in C major", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c0/2, e1/2, g1/2, c2/2 } { f-1/2, f1/2, a1/2, c2/2 } | { c0/1, e1/1, g1/1, c2/1 } ]" }
    ]
    listenFor: "Listen to the chord before the last one."
    nextUp: "Next you tell authentic from plagal cadences and name short progressions."
}
