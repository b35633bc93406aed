import "qrc:/qml/components"

LearningPage {
    text: qsTr("The final review brings rhythm, melody and harmony together. Take the challenges, then the exam.")
    example: "[ \\meter<\"4/4\"> \\bpm<88> c1/4 e1/8 g1/8 c2/4 g1/4 | { c1/1, e1/1, g1/1 } ]"
}
