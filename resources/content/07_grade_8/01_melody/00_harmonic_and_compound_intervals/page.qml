import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Harmonic and Compound Intervals"
    paragraphs: [
        "A harmonic interval is two notes sounding together; a melodic interval, one after the other.",
        "An octave spans eight letter names: both notes share a name. An interval wider than an octave is compound: a tenth is an octave plus a third.",
        "Thirds and sixths sound sweet together, fifths and octaves open and hollow.",
        "Two notes far apart are harder to compare: listen first whether they are the same pitch, then whether the second is higher or lower."
    ]
    examples: [
        { caption: "A third, a fifth and an octave together", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c1/4, e1/4 } { c1/4, g1/4 } { c1/2, c2/2 } ]" },
        { caption: "A tenth: an octave and a third", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<66> { c1/1, e2/1 } ]" }
    ]
    listenFor: "Listen for blend: the more the notes melt together, the simpler the interval."
    nextUp: "Next you name harmonic intervals, compare pitches far apart and sing leaps up to an octave."
}
