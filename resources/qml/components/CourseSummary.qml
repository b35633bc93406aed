import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import CourseItem 1.0

// Where the student stands: the current grade and subject, how far the
// subject has come, the activity to go on with, and the moves through the
// course.
ColumnLayout {
    id: summary
    objectName: "courseSummary"
    spacing: 8

    readonly property var course: runtime.course
    readonly property var module: course.currentModule
    readonly property var activity: course.currentActivity
    readonly property bool hasCourse: course.rootItem !== null
    // Grades still locked, the next one among them; reading the states binds
    // to every grade's stateChanged.
    readonly property int lockedGrades: {
        var root = course.rootItem
        var locked = 0
        if (!root)
            return 0
        for (var i = 0; i < root.children.length; ++i) {
            if (root.children[i].type === CourseItem.Module && root.children[i].state === CourseItem.Locked)
                ++locked
        }
        return locked
    }
    readonly property var nextLockedGradeItem: {
        var root = course.rootItem
        if (!root || lockedGrades === 0)
            return null
        for (var i = 0; i < root.children.length; ++i) {
            if (root.children[i].type === CourseItem.Module && root.children[i].state === CourseItem.Locked)
                return root.children[i]
        }
        return null
    }
    readonly property string nextLockedGrade: nextLockedGradeItem ? nextLockedGradeItem.name : ""
    // A grade of activities alone (the final review) opens its first activity, not subjects.
    readonly property var nextGradeFirstActivity: {
        var grade = nextLockedGradeItem
        if (!grade)
            return null
        for (var i = 0; i < grade.children.length; ++i) {
            if (grade.children[i].type === CourseItem.Module && grade.children[i].childCount > 0)
                return null
        }
        return grade.childCount > 0 && grade.children[0].type !== CourseItem.Module ? grade.children[0] : null
    }

    // Asks the main page to show the current activity.
    signal openActivity()

    Label {
        objectName: "gradeLabel"
        Layout.fillWidth: true
        elide: Text.ElideRight
        visible: text !== ""
        text: summary.module && summary.module.parent && summary.module.parent.parent ? summary.module.parent.name : ""
        Accessible.name: qsTr("Current grade: %1").arg(text)
    }
    ScreenTitle {
        objectName: "moduleLabel"
        Layout.fillWidth: true
        text: summary.module ? summary.module.name
                             : summary.hasCourse ? qsTr("No subject yet") : qsTr("No course is loaded")
        Accessible.name: qsTr("Current subject: %1").arg(text)
    }
    Label {
        objectName: "welcomeLabel"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        visible: summary.hasCourse
        text: summary.course.isInitialActivity ? qsTr("Welcome! Start with your first activity.")
              : summary.course.isNewModule ? qsTr("A new subject begins here.")
              : qsTr("Welcome back.")
        Accessible.name: text
    }
    ProgressBar {
        objectName: "moduleProgress"
        Layout.fillWidth: true
        visible: summary.hasCourse
        from: 0
        to: 100
        value: summary.course.moduleCompletionPercentage
        Accessible.role: Accessible.ProgressBar
        Accessible.name: completion.text
    }
    Label {
        id: completion
        objectName: "completionLabel"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        visible: summary.hasCourse
        text: qsTr("%1 % of %2 done").arg(summary.course.moduleCompletionPercentage)
                                     .arg(summary.module ? summary.module.name : qsTr("this subject"))
        Accessible.name: text
    }
    Label {
        objectName: "activityLabel"
        Layout.fillWidth: true
        Layout.topMargin: 8
        wrapMode: Text.WordWrap
        visible: summary.hasCourse
        font.bold: true
        text: summary.activity ? qsTr("Next up: %1").arg(summary.activity.name) : qsTr("No activity yet")
        Accessible.name: text
    }
    LockedButton {
        id: openButton
        objectName: "openActivityButton"
        visible: summary.hasCourse
        Layout.fillWidth: true
        text: summary.course.isInitialActivity ? qsTr("Start") : qsTr("Continue")
        available: summary.activity !== null && summary.activity.state !== CourseItem.Locked
        highlighted: enabled
        focus: true
        Accessible.name: summary.activity ? text + ": " + summary.activity.name : text
        onClicked: summary.openActivity()
    }
    RowLayout {
        Layout.fillWidth: true
        visible: summary.hasCourse
        spacing: 8
        LockedButton {
            objectName: "previousActivityButton"
            Layout.fillWidth: true
            text: qsTr("Previous")
            available: summary.activity !== null && summary.activity.parent !== null
                       && summary.activity.parent.children[0] !== summary.activity
            Accessible.name: qsTr("Previous activity")
            onClicked: summary.course.previousActivity()
        }
        LockedButton {
            objectName: "nextActivityButton"
            Layout.fillWidth: true
            text: qsTr("Next")
            available: summary.activity !== null
            Accessible.name: qsTr("Next activity")
            onClicked: summary.course.nextActivity()
        }
    }
    Label {
        objectName: "lockedGradesLabel"
        Layout.fillWidth: true
        Layout.topMargin: 8
        wrapMode: Text.WordWrap
        visible: summary.hasCourse
        text: summary.lockedGrades === 0 ? qsTr("Every grade is open.")
                                         : qsTr("%n grade(s) still locked.", "", summary.lockedGrades)
        Accessible.name: text
    }
    LockedButton {
        id: unlockButton
        objectName: "unlockGradeButton"
        visible: summary.hasCourse
        Layout.fillWidth: true
        text: qsTr("Unlock the next grade...")
        available: summary.lockedGrades > 0
        Accessible.name: summary.nextLockedGrade !== "" ? qsTr("Unlock %1").arg(summary.nextLockedGrade)
                                                        : qsTr("Unlock the next grade")
        onClicked: unlockDialog.open()
    }
    LockedButton {
        id: resetButton
        objectName: "resetButton"
        visible: summary.hasCourse
        Layout.fillWidth: true
        text: qsTr("Start over...")
        available: summary.hasCourse
        Accessible.name: qsTr("Start the course over")
        onClicked: resetDialog.open()
    }
    SyncStatus {
        Layout.fillWidth: true
    }

    ConfirmDialog {
        id: unlockDialog
        objectName: "unlockDialog"
        buttonPrefix: "unlock"
        title: qsTr("Unlock %1?").arg(summary.nextLockedGrade)
        message: (summary.nextGradeFirstActivity
                  ? qsTr("The first activity of %1, %2, opens now, before you have passed the grades before it; "
                         + "the rest of %1 opens step by step as you complete what comes before, as in any grade.")
                    .arg(summary.nextLockedGrade).arg(summary.nextGradeFirstActivity.name)
                  : qsTr("The first lesson of each subject of %1 opens now, before you have passed the grades "
                         + "before it; the rest of the grade opens step by step as you complete what comes before, "
                         + "as in any grade.").arg(summary.nextLockedGrade))
                 + " " + qsTr("Your progress and marks stay as they are. Only a teacher's or a parent's "
                              + "decision should skip ahead: the course is built to be taken in order.")
        keepText: qsTr("Keep it locked")
        confirmText: qsTr("Unlock %1").arg(summary.nextLockedGrade)
        onAccepted: {
            summary.course.unlockNextGrade();
            (unlockButton.enabled ? unlockButton : openButton).forceActiveFocus(Qt.TabFocusReason)
        }
        onRejected: unlockButton.forceActiveFocus(Qt.TabFocusReason)
    }

    ResetDialog {
        id: resetDialog
        onAccepted: {
            summary.course.resetAllState()
            openButton.forceActiveFocus(Qt.TabFocusReason)
        }
        onRejected: resetButton.forceActiveFocus(Qt.TabFocusReason)
    }
}
