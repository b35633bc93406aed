import "qrc:/qml/components"

LearningPage {
    text: qsTr("A review of melody: steps, skips, leaps and the major and minor scales.")
    example: "[ \\meter<\"4/4\"> \\bpm<88> c1/4 d1/4 e1/4 g1/4 | a1/4 c2/4 g1/2 ]"
}
