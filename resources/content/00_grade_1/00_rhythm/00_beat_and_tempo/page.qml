import "qrc:/qml/components"

LearningPage {
    text: qsTr("Music moves over a steady beat. The tempo tells how fast the beats come: count along, one beat for every quarter note.")
    example: "[ \\meter<\"4/4\"> \\bpm<76> c1/4 c1/4 c1/4 c1/4 | g1/4 g1/4 g1/2 ]"
}
