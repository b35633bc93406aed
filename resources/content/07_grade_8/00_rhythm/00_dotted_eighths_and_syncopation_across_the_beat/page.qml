import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Dotted Eighths and Syncopation Across the Beat"
    paragraphs: [
        "A dotted eighth lasts three sixteenths; with a sixteenth after it, it fills a beat with a snappy long-short figure.",
        "Syncopation across the beat ties or holds a note from an off-beat over the next beat, so the beat itself is silent: keep it in your body."
    ]
    examples: [
        { caption: "Dotted eighth and sixteenth", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/8. x/16 x/8. x/16 x/4 x/4 | x/1 ]" },
        { caption: "Across the beat", gmn: "[ \\percussive \\meter<\"4/4\"> \\bpm<72> x/4 x/8 x/4 x/8 x/4 | x/8 x/4 x/8 x/2 ]" }
    ]
    listenFor: "The dotted eighth is longer than an eighth: do not let it turn into a triplet."
    nextUp: "Next you read these rhythms at sight, then keep the beat against them."
}
