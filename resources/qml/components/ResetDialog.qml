import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Asks before the course starts over. Keeping the progress is the default:
// Enter or Space on the focused button, Escape, or a click outside keep it.
Dialog {
    id: dialog
    objectName: "resetDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 460)
    modal: true
    focus: true
    title: qsTr("Start the course over?")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: keepButton.forceActiveFocus(Qt.TabFocusReason)

    Label {
        objectName: "resetWarningLabel"
        width: dialog.availableWidth
        wrapMode: Text.WordWrap
        text: qsTr("Every activity is locked again and you begin at the first lesson. "
                   + "Your answers and marks are deleted.")
        Accessible.name: text
    }

    footer: DialogButtonBox {
        objectName: "resetButtons"
        Button {
            id: keepButton
            objectName: "resetKeepButton"
            text: qsTr("Keep my progress")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
        Button {
            objectName: "resetConfirmButton"
            text: qsTr("Start over")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
