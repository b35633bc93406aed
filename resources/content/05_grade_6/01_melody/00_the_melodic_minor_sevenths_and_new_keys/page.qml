import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "The Melodic Minor, Sevenths and New Keys"
    paragraphs: [
        "The melodic minor raises both the sixth and the seventh degree on the way up and uses the natural minor on the way down.",
        "A seventh spans seven letter names: one step short of an octave, tense and wanting to resolve.",
        "New keys: A major (three sharps), E-flat major (three flats), their relative minors F-sharp minor and C minor, and B minor (two sharps) and G minor (two flats)."
    ]
    examples: [
        { caption: "A melodic minor up and down", gmn: "[ \\key<0> \\solfege<\"minor\"> \\meter<\"4/4\"> \\bpm<84> a0/8 b0/8 c1/8 d1/8 e1/8 f#1/8 g#1/8 a1/8 | g1/8 f1/8 e1/8 d1/8 c1/8 b0/8 a0/4 ]" },
        { caption: "A seventh", gmn: "[ \\key<0> \\meter<\"4/4\"> \\bpm<72> c1/2 b1/2 | g1/2 f2/2 ]" }
    ]
    listenFor: "On the way down, the melodic minor sounds exactly like the natural minor."
    nextUp: "Next you tell the three minor scales apart, play melodies in new keys and sing sixths and sevenths."
}
