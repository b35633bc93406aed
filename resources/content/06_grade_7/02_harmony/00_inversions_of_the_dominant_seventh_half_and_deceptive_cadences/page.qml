import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Inversions of the Dominant Seventh; Half and Deceptive Cadences"
    paragraphs: [
        "A seventh chord has four notes, so it has three inversions: with the third, the fifth or the seventh in the bass. With the seventh in the bass it is in third inversion.",
        "A half cadence stops on V: it sounds like a question. A deceptive cadence goes from V to vi instead of I: the ear expects home and is surprised."
    ]
    examples: [
        { caption: "G7 in root position and its three inversions", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<60> { g0/4, b0/4, d1/4, f1/4 } { b0/4, d1/4, f1/4, g1/4 } { d1/4, f1/4, g1/4, b1/4 } { f0/4, g0/4, b0/4, d1/4 } ]" },
        { caption: "Deceptive cadence in C major", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { g-1/2, d1/2, g1/2, b1/2 } { a-1/2, c1/2, e1/2, a1/2 } ]" }
    ]
    listenFor: "Where does the phrase stop, and does it feel finished?"
    nextUp: "Next you name the positions of dominant sevenths and all four cadences."
}
