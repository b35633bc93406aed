import "qrc:/qml/components"

LearningPage {
    text: qsTr("The major scale climbs from its key note in whole and half steps: do, re, mi, fa, sol, la, ti, do.")
    example: "[ \\meter<\"4/4\"> \\bpm<96> c1/4 d1/4 e1/4 f1/4 | g1/4 a1/4 b1/4 c2/4 ]"
}
