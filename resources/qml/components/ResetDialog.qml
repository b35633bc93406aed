import QtQuick 2.12

// Asks before the course starts over; keeping the progress is the default.
ConfirmDialog {
    objectName: "resetDialog"
    buttonPrefix: "reset"
    title: qsTr("Start the course over?")
    message: qsTr("Every activity is locked again and you begin at the first lesson. "
                  + "Your answers and marks are deleted.")
    keepText: qsTr("Keep my progress")
    confirmText: qsTr("Start over")
}
