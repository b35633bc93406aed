import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Seventh Chords and Secondary Dominants"
    paragraphs: [
        "Seventh chords differ by their triad and their seventh: major seventh (C E G B), minor seventh (D F A C), half-diminished (B D F A), diminished seventh (B D F A flat) and the dominant seventh.",
        "A secondary dominant is the dominant of a chord other than I. V/V (\"five of five\") in C major is D F-sharp A: it leads to G as if G were the tonic."
    ]
    examples: [
        { caption: "Four seventh chords on C and B", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<60> { c1/4, e1/4, g1/4, b1/4 } { d1/4, f1/4, a1/4, c2/4 } { b0/4, d1/4, f1/4, a1/4 } { b0/4, d1/4, f1/4, a&1/4 } ]" },
        { caption: "I - V/V - V - I in C major", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c0/4, e1/4, g1/4, c2/4 } { d0/4, d1/4, f#1/4, a1/4 } { g-1/4, d1/4, g1/4, b1/4 } { c0/4, e1/4, g1/4, c2/4 } ]" }
    ]
    listenFor: "Listen for the chromatic note that leads into the next chord."
    nextUp: "Next you name seventh chords and progressions with a secondary dominant."
}
