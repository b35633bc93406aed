import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Pulse and Note Values"
    paragraphs: [
        "Music has a pulse: a steady beat you can tap your foot to, like a clock ticking. The tempo says how fast the beat goes.",
        "Notes last for a number of beats. A quarter note lasts one beat, a half note two beats and a whole note four beats.",
        "Beats are grouped into measures, separated by bar lines. The time signature tells how many beats each measure holds: 2/4 has two, 3/4 three and 4/4 four quarter-note beats. The first beat of each measure is the strongest."
    ]
    examples: [
        { caption: "Quarter notes: one [tap|clap] per note", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/4 x/4 x/4 x/4 | x/4 x/4 x/4 x/4 ]" },
        { caption: "Half and whole notes: hold them through two and four beats", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/2 x/2 | x/1 ]" },
        { caption: "Three beats in a measure", gmn: "[ \\percussive \\meter<\"3/4\"> \\bpm<80> x/2 x/4 | x/4 x/4 x/4 ]" }
    ]
    listenFor: "Count the beats aloud with the clicks, and feel where each measure begins."
    nextUp: "In the next exercises you [tap the steady beat, then every note, with the Space key|clap the steady beat, then every note, and the microphone hears your claps]."
}
