import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Asks before a step that changes the course. The safe choice is the default:
// Enter or Space on the focused button, Escape, or a click outside keep
// things as they are. The dialog lies on the window's overlay, outside the
// pages, so it takes the application palette itself, light or dark.
Dialog {
    id: dialog

    property alias message: messageLabel.text
    property alias keepText: keepButton.text
    property alias confirmText: confirmButton.text
    property string buttonPrefix: ""

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 460)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    palette.window: colours.window
    palette.windowText: colours.windowText
    palette.base: colours.base
    palette.text: colours.text
    palette.button: Qt.tint(colours.button, Qt.rgba(colours.buttonText.r, colours.buttonText.g,
                                                    colours.buttonText.b, 0.1))
    palette.buttonText: colours.buttonText
    palette.highlight: colours.highlight
    palette.highlightedText: colours.highlightedText
    palette.light: colours.light
    palette.midlight: colours.midlight
    palette.mid: colours.mid
    palette.dark: colours.highlight
    palette.shadow: colours.shadow

    onOpened: keepButton.forceActiveFocus(Qt.TabFocusReason)

    SystemPalette {
        id: colours
        colorGroup: SystemPalette.Active
    }

    Label {
        id: messageLabel
        objectName: dialog.buttonPrefix + "MessageLabel"
        width: dialog.availableWidth
        wrapMode: Text.WordWrap
        Accessible.name: text
    }

    footer: DialogButtonBox {
        objectName: dialog.buttonPrefix + "Buttons"
        Button {
            id: keepButton
            objectName: dialog.buttonPrefix + "KeepButton"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
        Button {
            id: confirmButton
            objectName: dialog.buttonPrefix + "ConfirmButton"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
