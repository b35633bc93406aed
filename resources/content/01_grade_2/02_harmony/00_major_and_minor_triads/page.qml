import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Major and Minor Triads"
    paragraphs: [
        "Lower the middle note of a major triad by a half step and it becomes a minor triad: C E G is major, C E-flat G is minor.",
        "In C major, the triads on D, E and A are minor: D F A, E G B and A C E. Minor triads sound darker than major ones."
    ]
    examples: [
        { caption: "C major, then A minor", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> { c1/2, e1/2, g1/2 } { a0/2, c1/2, e1/2 } ]" },
        { caption: "The A minor triad broken", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> a0/4 c1/4 e1/4 c1/4 | a0/1 ]" }
    ]
    listenFor: "Bright or dark? Listen to the middle note."
    nextUp: "Next you tell major from minor triads and sing both."
}
