import "qrc:/qml/components"

LearningPage {
    text: qsTr("Two eighth notes fit in one beat. Count them \"one and two and\".")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/8 c1/8 c1/4 c1/8 c1/8 c1/4 ]"
}
