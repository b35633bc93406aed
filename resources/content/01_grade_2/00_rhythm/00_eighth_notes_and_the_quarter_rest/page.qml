import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Eighth Notes and the Quarter Rest"
    paragraphs: [
        "An eighth note lasts half a beat: two eighth notes fit in one beat and are often joined by a beam. Count them \"1 and 2 and\".",
        "A rest is a silence with a length. The quarter rest is a silence of one beat: keep counting through it, but do not [tap|clap]."
    ]
    examples: [
        { caption: "Eighth notes share the beat", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/4 x/8 x/8 x/4 x/8 x/8 | x/2 x/2 ]" },
        { caption: "A quarter rest on beat 3", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/4 x/4 _/4 x/4 | x/1 ]" }
    ]
    listenFor: "Say \"and\" between the beats for eighth notes, and keep counting in the silences."
    nextUp: "Next you [tap|clap] rhythms with eighths, then read a rhythm and [tap|clap] it without hearing it first."
}
