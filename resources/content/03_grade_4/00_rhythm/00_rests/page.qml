import "qrc:/qml/components"

LearningPage {
    text: qsTr("A rest is a beat of silence. Keep counting through it and do not tap.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 _/4 c1/4 _/4 | c1/4 c1/4 _/2 ]"
}
