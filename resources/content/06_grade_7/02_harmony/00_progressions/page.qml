import "qrc:/qml/components"

LearningPage {
    text: qsTr("A progression is a series of chords. Listen for the bass moving underneath.")
    example: "[ \\meter<\"4/4\"> \\bpm<72> { c1/2, e1/2, g1/2 } { a0/2, c1/2, e1/2 } | { f0/2, a0/2, c1/2 } { g0/2, b0/2, d1/2 } ]"
}
