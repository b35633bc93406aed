import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "The Dotted Quarter and the Eighth Rest"
    paragraphs: [
        "A dotted quarter note lasts a beat and a half. It is usually followed by an eighth note to complete the second beat: count \"1 - and 2 and\".",
        "The eighth rest is half a beat of silence, often on the beat with a note after it on \"and\"."
    ]
    examples: [
        { caption: "Dotted quarter and eighth", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<76> x/4. x/8 x/4 x/4 | x/4. x/8 x/2 ]" },
        { caption: "An eighth rest on the beat", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<76> _/8 x/8 x/4 x/4 x/4 | x/1 ]" }
    ]
    listenFor: "Feel the long-short pattern of the dotted quarter."
    nextUp: "Next you read and [tap|clap] these rhythms, and name the meter you hear."
}
