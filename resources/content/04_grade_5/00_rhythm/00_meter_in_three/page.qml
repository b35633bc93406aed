import "qrc:/qml/components"

LearningPage {
    text: qsTr("In three-four time every measure has three beats, with the strongest on one.")
    example: "[ \\meter<\"3/4\"> \\bpm<90> c1/4 c1/4 c1/4 | c1/2 c1/4 ]"
}
