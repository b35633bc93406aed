import "qrc:/qml/components"

LearningPage {
    text: qsTr("A review of every rhythm so far: quarters, halves, eighths, rests and dots.")
    example: "[ \\meter<\"4/4\"> \\bpm<84> c1/4 c1/8 c1/8 _/4 c1/4 | c1/4. c1/8 c1/2 ]"
}
