import "qrc:/qml/components"

LearningPage {
    text: qsTr("While you tap one measure, read the next one ahead.")
    example: "[ \\meter<\"4/4\"> \\bpm<84> c1/8 c1/8 c1/4 c1/4. c1/8 | c1/4 c1/8 c1/8 c1/2 ]"
}
