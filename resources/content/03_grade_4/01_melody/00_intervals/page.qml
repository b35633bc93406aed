import "qrc:/qml/components"

LearningPage {
    text: qsTr("An interval is the distance between two notes: a second, a third, a fourth, a fifth and more.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 d1/4 c1/4 e1/4 | c1/4 f1/4 c1/4 g1/4 ]"
}
