import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Course Review"
    paragraphs: [
        "You have met every note value from the whole note to the sixteenth, dots, ties and triplets, simple, compound and uneven meters, and syncopation.",
        "In melody you have sung and named every interval up to the octave and beyond, major keys and the three forms of minor, and melodies that change key.",
        "In harmony you have heard triads of four qualities and five kinds of seventh chord in every position, four cadences and common progressions.",
        "The two challenges mix all of it; the final exam draws on them."
    ]
    examples: [
        { caption: "Syncopation in 7/8 and 3/4", gmn: "[ \\percussive \\meter<\"7/8\"> \\bpm<112> x/8 x/4 x/8 x/4. | \\meter<\"3/4\"> x/8 x/4 x/8 x/4 ]" },
        { caption: "A melody in D minor", gmn: "[ \\key<-1> \\solfege<\"minor\"> \\meter<\"6/8\"> \\bpm<60> d1/4 f1/8 a1/4 g1/8 | f1/8 e1/8 c#1/8 d1/4. ]" }
    ]
    listenFor: "Take your time: each challenge can be tried again."
    nextUp: "Next come the rhythm and melody challenges."
}
