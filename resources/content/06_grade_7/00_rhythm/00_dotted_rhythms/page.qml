import "qrc:/qml/components"

LearningPage {
    text: qsTr("A dot adds half the note's length: a dotted quarter lasts a beat and a half.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4. c1/8 c1/4. c1/8 | c1/2. _/4 ]"
}
