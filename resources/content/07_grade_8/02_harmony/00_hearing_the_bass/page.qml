import "qrc:/qml/components"

LearningPage {
    text: qsTr("The lowest note of each chord makes a line of its own: the bass.")
    example: "[ \\meter<\"4/4\"> \\bpm<72> { c0/2, e1/2, g1/2 } { f0/2, a1/2, c2/2 } | { g0/2, b1/2, d2/2 } { c0/2, e1/2, g1/2 } ]"
}
