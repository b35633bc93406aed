import "qrc:/qml/components"

LearningPage {
    text: qsTr("A major chord sounds bright, a minor chord darker. Only the middle note differs.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> { c1/2, e1/2, g1/2 } { c1/2, e&1/2, g1/2 } ]"
}
