import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Fourths, Fifths and the Natural Minor"
    paragraphs: [
        "A fourth spans four letter names (C to F), a fifth five (C to G). The fifth sounds open and stable; the fourth is its upside-down partner.",
        "D major has two sharps (F sharp, C sharp); B-flat major two flats (B flat, E flat).",
        "The natural minor scale uses the notes of a major scale starting from its sixth degree: A minor shares C major's notes. Its steps are whole, half, whole, whole, half, whole, whole. D minor has one flat, E minor one sharp."
    ]
    examples: [
        { caption: "A fourth and a fifth", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/2 f1/2 | c1/2 g1/2 ]" },
        { caption: "The A natural minor scale", gmn: "[ \\key<0> \\solfege<\"minor\"> \\meter<\"4/4\"> \\bpm<80> a0/4 b0/4 c1/4 d1/4 | e1/4 f1/4 g1/4 a1/4 ]" }
    ]
    listenFor: "Compare the third degree: major scales have a major third above the tonic, minor scales a minor third."
    nextUp: "Next you name intervals, sing fourths and fifths, and tell major from natural minor."
}
