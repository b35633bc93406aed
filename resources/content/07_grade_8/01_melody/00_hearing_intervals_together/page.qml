import "qrc:/qml/components"

LearningPage {
    text: qsTr("Two notes sounding together make a harmonic interval. Hear each note inside it.")
    example: "[ \\meter<\"4/4\"> \\bpm<72> { c1/2, e1/2 } { c1/2, g1/2 } | { c1/2, a1/2 } { c1/2, c2/2 } ]"
}
