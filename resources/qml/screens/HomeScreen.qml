import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// Where the student stands and the whole course beside it. The button to go
// on has the focus, so Enter continues where the student left off.
Page {
    id: screen
    objectName: "homeScreen"
    Accessible.name: qsTr("Home")

    signal openScreenRequested(string name)

    function open(item) {
        runtime.course.setCurrentActivity(item)
        openScreenRequested("activity")
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 24

        CourseSummary {
            id: summary
            Layout.preferredWidth: Math.min(340, screen.width * 0.4)
            Layout.maximumWidth: Layout.preferredWidth
            Layout.alignment: Qt.AlignTop
            onOpenActivity: screen.openScreenRequested("activity")
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: runtime.course.rootItem !== null
            spacing: 4

            Label {
                objectName: "courseTreeTitle"
                text: qsTr("Course")
                font.bold: true
                font.pixelSize: 17
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            CourseTree {
                id: tree
                Layout.fillWidth: true
                Layout.fillHeight: true
                rootItem: runtime.course.rootItem
                onOpenRequested: screen.open(item)
            }
        }
    }

    // Moves made from the summary show in the tree as well.
    Connections {
        target: runtime.course
        function onCurrentActivityChanged() {
            tree.showCurrent()
        }
    }
}
