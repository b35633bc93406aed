import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Where the student stands: the current module and activity, how far the
// module has come, and the moves through the course.
ColumnLayout {
    id: summary
    objectName: "courseSummary"
    spacing: 12

    readonly property var course: runtime.course
    readonly property var module: course.currentModule
    readonly property var activity: course.currentActivity

    // Asks the main page to show the current activity or the course tree.
    signal openActivity()
    signal openCourse()

    Label {
        objectName: "moduleLabel"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: 18
        text: summary.module
              ? (summary.module.parent && summary.module.parent.parent ? summary.module.parent.name + " / " : "")
                + summary.module.name
              : qsTr("No module yet")
        Accessible.name: qsTr("Current module: %1").arg(text)
    }
    Label {
        objectName: "activityLabel"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: summary.activity ? qsTr("Next up: %1").arg(summary.activity.name) : qsTr("No activity yet")
        Accessible.name: text
    }
    Label {
        objectName: "welcomeLabel"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: summary.course.isInitialActivity ? qsTr("Welcome! Start with your first activity.")
              : summary.course.isNewModule ? qsTr("A new module begins here.")
              : qsTr("Welcome back.")
        Accessible.name: text
    }
    RowLayout {
        spacing: 8
        ProgressBar {
            objectName: "moduleProgress"
            Layout.fillWidth: true
            from: 0
            to: 100
            value: summary.course.moduleCompletionPercentage
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Module done: %1 %").arg(summary.course.moduleCompletionPercentage)
        }
        Label {
            objectName: "completionLabel"
            text: qsTr("%1 % of this module done").arg(summary.course.moduleCompletionPercentage)
            Accessible.name: text
        }
    }
    Label {
        objectName: "lockedGradesLabel"
        Layout.fillWidth: true
        text: qsTr("Grades still locked beyond the next: %1").arg(summary.course.lockedGradeCount)
        Accessible.name: text
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        LockedButton {
            objectName: "openActivityButton"
            text: qsTr("Open")
            available: summary.activity !== null
            focus: true
            onClicked: summary.openActivity()
        }
        LockedButton {
            objectName: "previousActivityButton"
            text: qsTr("Previous")
            available: summary.activity !== null
            onClicked: summary.course.previousActivity()
        }
        LockedButton {
            objectName: "nextActivityButton"
            text: qsTr("Next")
            available: summary.activity !== null
            onClicked: summary.course.nextActivity()
        }
        LockedButton {
            objectName: "courseTreeButton"
            text: qsTr("Course")
            onClicked: summary.openCourse()
        }
        LockedButton {
            objectName: "unlockGradeButton"
            text: qsTr("Unlock the next grade")
            onClicked: summary.course.unlockNextGrade()
        }
        LockedButton {
            objectName: "resetButton"
            text: qsTr("Start over")
            onClicked: resetDialog.open()
        }
    }

    Dialog {
        id: resetDialog
        objectName: "resetDialog"
        title: qsTr("Start the course over?")
        modal: true
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            text: qsTr("All your progress, answers and marks are deleted.")
            wrapMode: Text.WordWrap
            Accessible.name: text
        }
        onAccepted: summary.course.resetAllState()
    }
}
