import "qrc:/qml/components"

LearningPage {
    text: qsTr("Every note of a scale carries a chord. The first, fourth and fifth chords are the main ones.")
    example: "[ \\meter<\"4/4\"> \\bpm<72> { c1/2, e1/2, g1/2 } { f1/2, a1/2, c2/2 } | { g1/2, b1/2, d2/2 } { c1/2, e1/2, g1/2 } ]"
}
