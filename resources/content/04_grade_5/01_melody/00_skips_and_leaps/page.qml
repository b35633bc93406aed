import "qrc:/qml/components"

LearningPage {
    text: qsTr("A skip jumps over one note of the scale; a leap goes further.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 e1/4 g1/4 c2/4 | a1/4 f1/4 d1/2 ]"
}
