import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "High and Low"
    paragraphs: [
        "Every note has a pitch: it sounds high or low. On the staff, higher notes sit higher.",
        "The notes C D E F G A B, with the next C, make the C major scale. Moving from one note to its neighbour is a step: the interval of a second.",
        "Skipping over a note, from C to E, is the interval of a third. A melody that moves by step or by third is easy to sing: start on C and climb step by step, C, D, E."
    ]
    examples: [
        { caption: "Up by step from C", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/4 d1/4 e1/4 f1/4 | g1/1 ]" },
        { caption: "A high note, then a low one", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> g1/2 c1/2 ]" }
    ]
    listenFor: "Listen to whether each new note goes up or down."
    nextUp: "Next you say whether the second note is higher or lower, then sing short stepwise tunes."
}
