import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Chromatic Neighbours and the Dominant Key"
    paragraphs: [
        "A chromatic note is one from outside the key, often a neighbour a half step away that decorates a note of the scale.",
        "Melodies often move to the dominant key. In C major that is G major: the F becomes F sharp, the raised fourth degree, which leads to G as a new tonic."
    ]
    examples: [
        { caption: "A chromatic neighbour", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<80> g1/4 f#1/4 g1/2 | e1/4 d#1/4 e1/2 ]" },
        { caption: "Moving to the dominant key", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<84> c1/4 e1/4 g1/4 a1/4 | f#1/4 g1/4 a1/4 f#1/4 | g1/1 ]" }
    ]
    listenFor: "Listen for the raised fourth degree: it tells you the melody is heading for the dominant."
    nextUp: "Next you tell whether a melody changes key, sing at sight and sing minor scales."
}
