import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

Page {
    id: screen
    objectName: "homeScreen"
    Accessible.name: qsTr("Home")

    signal openScreenRequested(string name)

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        spacing: 16

        ScreenTitle {
            objectName: "homeTitle"
            Layout.alignment: Qt.AlignHCenter
            text: runtime.system.appName
        }
        Label {
            objectName: "homeText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Listen, sing, play and tap your way through the course.")
            Accessible.name: text
        }
        CourseSummary {
            Layout.fillWidth: true
            visible: runtime.course.rootItem !== null
            focus: true
            onOpenActivity: screen.openScreenRequested("activity")
            onOpenCourse: screen.openScreenRequested("course")
        }
    }
}
