import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Diminished and Augmented Triads and the Dominant Seventh"
    paragraphs: [
        "A diminished triad has two minor thirds (B D F); an augmented triad two major thirds (C E G sharp).",
        "Add a minor seventh above the root of a major triad and you have a dominant seventh: on G it is G B D F. It is the V chord with its seventh, and it pulls strongly to I."
    ]
    examples: [
        { caption: "Major, minor, diminished, augmented on C", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c1/4, e1/4, g1/4 } { c1/4, e&1/4, g1/4 } { c1/4, e&1/4, g&1/4 } { c1/4, e1/4, g#1/4 } ]" },
        { caption: "The dominant seventh on G", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> g0/4 b0/4 d1/4 f1/4 | { g0/1, b0/1, d1/1, f1/1 } ]" }
    ]
    listenFor: "Diminished sounds tight, augmented sounds stretched."
    nextUp: "Next you name triad qualities and sing these chords."
}
