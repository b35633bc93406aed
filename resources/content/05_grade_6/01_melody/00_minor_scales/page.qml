import "qrc:/qml/components"

LearningPage {
    text: qsTr("The minor scale has a lowered third; its mood is darker than the major scale's.")
    example: "[ \\meter<\"4/4\"> \\bpm<96> a0/4 b0/4 c1/4 d1/4 | e1/4 f1/4 g1/4 a1/4 ]"
}
