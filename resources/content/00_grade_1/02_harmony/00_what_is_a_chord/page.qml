import "qrc:/qml/components"

LearningPage {
    text: qsTr("A chord is three or more notes sounding together. Played one after another, the same notes make an arpeggio.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 e1/4 g1/4 e1/4 | { c1/1, e1/1, g1/1 } ]"
}
