import "qrc:/qml/components"

LearningPage {
    text: qsTr("A review of harmony: major and minor chords, inversions and cadences.")
    example: "[ \\meter<\"4/4\"> \\bpm<72> { c1/2, e1/2, g1/2 } { a0/2, c1/2, e1/2 } | { g0/2, b0/2, d1/2 } { c1/2, e1/2, g1/2 } ]"
}
