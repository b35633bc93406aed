import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Skips and the First Five Degrees"
    paragraphs: [
        "The notes of a scale are numbered from the tonic: degree 1 is the tonic, then 2, 3, 4 and 5.",
        "A skip jumps over one note: from degree 1 to 3, or 3 to 5. A skip is the interval of a third. A melody can also repeat a note.",
        "G major uses the same pattern of steps starting on G, so it needs F sharp: its key signature has one sharp."
    ]
    examples: [
        { caption: "Degrees 1 to 5 in G major", gmn: "[ \\key<1> \\meter<\"4/4\"> \\bpm<72> g1/4 a1/4 b1/4 c2/4 | d2/1 ]" },
        { caption: "Skips on the triad's notes", gmn: "[ \\key<1> \\meter<\"4/4\"> \\bpm<72> g1/4 b1/4 d2/4 b1/4 | g1/1 ]" }
    ]
    listenFor: "Notice whether each move is a step, a skip or no move at all."
    nextUp: "Next you name how a melody moves, then sing tunes on the first five degrees."
}
