import "qrc:/qml/components"

LearningPage {
    text: qsTr("The notes of a chord are its root, its third and its fifth.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 e1/4 g1/4 c2/4 | { c1/1, e1/1, g1/1 } ]"
}
