import "qrc:/qml/components"

LearningPage {
    text: qsTr("A quarter note lasts one beat, a half note two. Tap once at the start of each note.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 c1/4 c1/2 | c1/2 c1/4 c1/4 ]"
}
