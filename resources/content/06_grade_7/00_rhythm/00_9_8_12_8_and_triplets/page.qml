import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "9/8, 12/8 and Triplets"
    paragraphs: [
        "9/8 has three dotted-quarter beats and 12/8 four, each divided in three.",
        "A triplet fits three notes in the time of two: three triplet eighths fill one quarter-note beat of 3/4 or 4/4. Count \"1 trip let\"."
    ]
    examples: [
        { caption: "12/8", gmn: "[ \\percussive \\meter<\"12/8\"> \\bpm<56> x/4 x/8 x/4 x/8 x/8 x/8 x/8 x/4. ]" },
        { caption: "Triplets in 4/4", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/12 x/12 x/12 x/4 x/12 x/12 x/12 x/4 ]" }
    ]
    listenFor: "Triplets in simple time sound like a short burst of compound time."
    nextUp: "Next you [tap|clap] back these rhythms and tell simple from compound meters."
}
