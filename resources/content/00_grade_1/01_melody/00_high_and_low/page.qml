import "qrc:/qml/components"

LearningPage {
    text: qsTr("A melody goes up and down. Listen for notes that are higher or lower than the one before.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 g1/4 c1/4 g1/4 | c2/2 c1/2 ]"
}
