import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "The Major Scale"
    paragraphs: [
        "The major scale climbs from the tonic to the next tonic in steps: whole, whole, half, whole, whole, whole, half.",
        "Starting on F, the pattern needs B flat: F major has one flat.",
        "Between the fifth note and the next tonic the scale moves up a fourth in total; sing it step by step and listen for the last half step, which pulls up into the tonic."
    ]
    examples: [
        { caption: "The F major scale", gmn: "[ \\key<-1> \\meter<\"4/4\"> \\bpm<80> f1/4 g1/4 a1/4 b&1/4 | c2/4 d2/4 e2/4 f2/4 ]" },
        { caption: "A second, then a third", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/2 d1/2 | c1/2 e1/2 ]" }
    ]
    listenFor: "Listen for the two half steps and for the pull of the seventh note to the tonic."
    nextUp: "Next you sing major scales and tell seconds from thirds."
}
