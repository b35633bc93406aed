import "qrc:/qml/components"

LearningPage {
    text: qsTr("A chord is inverted when a note other than its root is at the bottom.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> { c1/2, e1/2, g1/2 } { e1/2, g1/2, c2/2 } ]"
}
