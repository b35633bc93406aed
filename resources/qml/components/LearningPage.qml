import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Arvolin 1.0
import CourseItem 1.0

// A lesson: a short text and an example to listen to. "Done" completes the
// activity and moves on to the next one.
FocusScope {
    id: page
    objectName: "learningPage"

    property var courseItem: null
    property string text: ""
    // GMN text of the example; none when empty.
    property string example: ""

    Accessible.name: courseItem ? courseItem.name : qsTr("Lesson")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            objectName: "lessonTitle"
            Layout.fillWidth: true
            text: page.courseItem ? page.courseItem.name : ""
            font.pixelSize: 24
            font.bold: true
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            objectName: "lessonText"
            Layout.fillWidth: true
            text: page.text
            wrapMode: Text.WordWrap
            Accessible.name: text
        }
        ScoreProxy {
            id: exampleScore
            objectName: "exampleScore"
            visible: page.example.length > 0
            Layout.alignment: Qt.AlignHCenter
            gmnCode: page.example
            Accessible.name: qsTr("Example")
        }
        RowLayout {
            spacing: 12
            LockedButton {
                objectName: "playExampleButton"
                text: qsTr("Play the example")
                visible: page.example.length > 0
                onClicked: exampleScore.play()
            }
            LockedButton {
                id: doneButton
                objectName: "doneButton"
                text: qsTr("Done")
                focus: true
                available: page.courseItem !== null
                onClicked: page.done()
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }

    function done() {
        page.courseItem.state = CourseItem.Completed
        runtime.course.nextActivity()
    }
}
