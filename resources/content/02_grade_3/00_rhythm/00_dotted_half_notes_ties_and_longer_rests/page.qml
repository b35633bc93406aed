import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Dotted Half Notes, Ties and Longer Rests"
    paragraphs: [
        "A dot adds half of a note's length: a dotted half note lasts three beats and fills a measure of 3/4.",
        "A tie joins two notes of the same pitch into one longer sound, also across a bar line. [Tap|Clap] only at the start of the first note.",
        "The half rest is two beats of silence, the whole rest a whole measure."
    ]
    examples: [
        { caption: "A dotted half note in 3/4", gmn: "[ \\percussive \\meter<\"3/4\"> \\bpm<80> x/4 x/4 x/4 | x/2. ]" },
        { caption: "A tie over the bar line", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<80> x/4 x/4 \\tie( x/2 | x/4 ) x/4 x/2 ]" },
        { caption: "A half rest", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<80> x/2 _/2 | x/4 x/4 x/2 ]" }
    ]
    listenFor: "Count every beat through long notes, ties and rests."
    nextUp: "Next you [tap|clap] rhythms back from memory and tell 2, 3 and 4 beats in a measure apart."
}
