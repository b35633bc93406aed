import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import CourseItem 1.0
import "../components"

// The course as a tree of grades, subjects and activities with their states;
// an open activity is made current and shown.
Page {
    id: screen
    objectName: "courseScreen"
    Accessible.name: qsTr("Course")

    // Asks the main page to show another screen.
    signal openScreenRequested(string name)

    readonly property var course: runtime.course

    function stateText(state) {
        switch (state) {
        case CourseItem.Locked: return qsTr("locked")
        case CourseItem.Unlocked: return qsTr("open")
        case CourseItem.Aborted: return qsTr("aborted")
        case CourseItem.Completed: return qsTr("completed")
        default: return ""
        }
    }

    function open(item) {
        if (!item || item.state === CourseItem.Locked || item.type === CourseItem.Module)
            return false
        course.setCurrentActivity(item)
        openScreenRequested("activity")
        return true
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        // Grades with their subjects and activities.
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Column {
                id: tree
                objectName: "courseTree"
                width: screen.width * 0.6
                spacing: 4

                ScreenTitle {
                    text: qsTr("Course")
                }

                Repeater {
                    objectName: "gradeRepeater"
                    model: screen.course.rootItem ? screen.course.rootItem.children : []
                    delegate: Column {
                        id: grade
                        objectName: "grade_" + index
                        readonly property var item: modelData
                        readonly property int row: index
                        width: tree.width
                        spacing: 2

                        Label {
                            text: grade.item.name + "  (" + screen.stateText(grade.item.state) + ")"
                            font.bold: true
                            font.pixelSize: 18
                            color: grade.item.isCurrent ? palette.highlight : palette.windowText
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Repeater {
                            model: grade.item.children
                            delegate: Column {
                                id: child
                                readonly property var item: modelData
                                readonly property int row: index
                                width: tree.width
                                leftPadding: 16
                                spacing: 2

                                // A subject heads its activities; an activity of the grade itself is a button.
                                Label {
                                    visible: child.item.type === CourseItem.Module
                                    text: child.item.name + "  (" + screen.stateText(child.item.state) + ")"
                                    font.bold: true
                                    color: child.item.isCurrent ? palette.highlight : palette.windowText
                                    Accessible.name: text
                                }
                                ActivityButton {
                                    visible: child.item.type !== CourseItem.Module
                                    item: child.item
                                    objectName: "activity_" + grade.row + "_" + child.row
                                    onOpenRequested: screen.open(child.item)
                                }
                                Repeater {
                                    model: child.item.type === CourseItem.Module ? child.item.children : []
                                    delegate: ActivityButton {
                                        item: modelData
                                        leftPadding: 16
                                        objectName: "activity_" + grade.row + "_" + child.row + "_" + index
                                        onOpenRequested: screen.open(modelData)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // The grades as the course model lists them.
        ColumnLayout {
            Layout.preferredWidth: screen.width * 0.3
            Layout.fillHeight: true
            Label {
                text: qsTr("Grades")
                font.bold: true
                Accessible.name: text
            }
            ListView {
                id: gradeList
                objectName: "gradeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: screen.course.model
                keyNavigationEnabled: true
                activeFocusOnTab: true
                highlight: Rectangle { color: palette.highlight; opacity: 0.3 }
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Grades")
                delegate: ItemDelegate {
                    objectName: "gradeRow_" + index
                    width: gradeList.width
                    text: name + (itemIsCurrent ? "  *" : "")
                    highlighted: itemIsCurrent
                    enabled: itemState !== CourseItem.Locked
                    Accessible.name: name + ", " + screen.stateText(itemState)
                }
            }
        }
    }
}
