import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import CourseItem 1.0

// The last page of the course.
FocusScope {
    id: page
    objectName: "endOfCoursePage"

    property var courseItem: null

    Accessible.name: qsTr("End of the course")

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16

        Label {
            objectName: "endTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("You have reached the end of the course")
            font.pixelSize: 24
            font.bold: true
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            objectName: "endText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Well done. Keep your ear in shape with the practice sessions, or go back to any activity from the course tree.")
            Accessible.name: text
        }
        LockedButton {
            objectName: "finishCourseButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Mark the course as finished")
            focus: true
            available: page.courseItem !== null && page.courseItem.state !== CourseItem.Completed
            onClicked: page.courseItem.state = CourseItem.Completed
        }
    }
}
