import "qrc:/qml/components"

LearningPage {
    text: qsTr("Longer rhythms are easier to remember in groups: hear the two measures as one phrase.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 c1/8 c1/8 c1/4 c1/4 | c1/8 c1/8 c1/4 c1/2 ]"
}
