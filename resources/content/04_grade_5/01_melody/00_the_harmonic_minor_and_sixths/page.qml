import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "The Harmonic Minor and Sixths"
    paragraphs: [
        "The harmonic minor raises the seventh degree of the natural minor by a half step: in A minor, G becomes G sharp. The raised seventh is a leading note that pulls up to the tonic.",
        "A sixth spans six letter names (C up to A). Major sixths sound sweet, minor sixths yearning.",
        "Reading a melody before singing it: find the tonic, hear it, and sing the melody's first note from it. Sing in whatever octave suits your voice: any octave is fine."
    ]
    examples: [
        { caption: "A harmonic minor", gmn: "[ \\key<0> \\solfege<\"minor\"> \\meter<\"4/4\"> \\bpm<80> a0/4 b0/4 c1/4 d1/4 | e1/4 f1/4 g#1/4 a1/4 ]" },
        { caption: "A sixth", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/2 a1/2 | e1/2 c2/2 ]" }
    ]
    listenFor: "Listen for the wide step between the sixth and the raised seventh."
    nextUp: "Next you sing at sight, play melodies back and name intervals up to the sixth."
}
