import "qrc:/qml/components"

LearningPage {
    text: qsTr("Neighbouring notes of the scale are steps. Step-wise melodies are the easiest to sing.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 d1/4 e1/4 f1/4 | g1/4 f1/4 e1/2 ]"
}
