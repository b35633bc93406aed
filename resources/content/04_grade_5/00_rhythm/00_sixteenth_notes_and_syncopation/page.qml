import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Sixteenth Notes and Syncopation"
    paragraphs: [
        "Sixteenth notes divide the beat in four: count \"1 e and a\". An eighth and two sixteenths, or two sixteenths and an eighth, fill one beat.",
        "Syncopation puts the accent between the beats: in eighth - quarter - eighth the quarter starts on \"and\" and holds over the next beat."
    ]
    examples: [
        { caption: "Sixteenths", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/16 x/16 x/16 x/16 x/4 x/8 x/16 x/16 x/4 | x/1 ]" },
        { caption: "Syncopation", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/8 x/4 x/8 x/4 x/4 | x/8 x/4 x/8 x/2 ]" }
    ]
    listenFor: "Keep the beat in your foot while the [taps|claps] fall between beats."
    nextUp: "Next you [tap|clap] back rhythms with sixteenths and syncopation, and hold the beat against a melody."
}
