import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Compound Time: 3/8 and 6/8"
    paragraphs: [
        "In compound time each beat divides into three eighth notes. 6/8 has two beats, each a dotted quarter; 3/8 has one beat of three eighths.",
        "Count 6/8 as \"1 and a 2 and a\". A quarter and an eighth make a long-short beat; a dotted quarter rest is a whole beat of silence."
    ]
    examples: [
        { caption: "6/8: two beats of three", gmn: "[ \\percussive \\meter<\"6/8\"> \\bpm<60> x/8 x/8 x/8 x/8 x/8 x/8 | x/4 x/8 x/4. ]" },
        { caption: "3/8", gmn: "[ \\percussive \\meter<\"3/8\"> \\bpm<60> x/8 x/8 x/8 | x/4 x/8 | x/4. ]" }
    ]
    listenFor: "Feel two big beats, not six small ones."
    nextUp: "Next you [tap|clap] every note of compound rhythms, and read them at sight."
}
