import "qrc:/qml/components"

LearningPage {
    text: qsTr("A cadence closes a phrase. The strongest one goes from the fifth chord to the first.")
    example: "[ \\meter<\"4/4\"> \\bpm<72> { g0/2, b0/2, d1/2 } { c1/2, e1/2, g1/2 } ]"
}
