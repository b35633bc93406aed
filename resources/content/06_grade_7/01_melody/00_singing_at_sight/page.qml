import "qrc:/qml/components"

LearningPage {
    text: qsTr("To sing at sight, find the key note first, then follow the steps and skips.")
    example: "[ \\meter<\"4/4\"> \\bpm<80> c1/4 e1/4 d1/4 f1/4 | e1/4 d1/4 c1/2 ]"
}
