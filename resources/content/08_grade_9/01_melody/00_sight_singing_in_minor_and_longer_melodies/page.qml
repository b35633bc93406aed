import QtQuick 2.12
import Lessons 1.0

LessonPage {
    title: "Sight Singing in Minor and Longer Melodies"
    paragraphs: [
        "Longer melodies are built from phrases. Find the key, the tonic and the phrases before you sing: the end of each phrase is a place to breathe.",
        "In a minor key expect the raised seventh before the tonic, and in melodic minor the raised sixth on the way up.",
        "Sing in whatever octave suits your voice: any octave is fine."
    ]
    examples: [
        { caption: "A minor phrase", gmn: "[ \\key<-1> \\solfege<\"minor\"> \\meter<\"4/4\"> \\bpm<80> d1/4 f1/4 a1/4 g1/4 | f1/4 e1/4 c#1/4 e1/4 | d1/1 ]" }
    ]
    listenFor: "Where does each phrase rest?"
    nextUp: "Next you sing and play longer melodies, some at sight."
}
