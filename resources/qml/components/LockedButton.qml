import QtQuick 2.12
import QtQuick.Controls 2.12

// A button that is usable only while nothing holds the interaction lock.
Button {
    id: control

    // Further conditions of the page.
    property bool available: true
    // Where Space is the tapping key, a tap must never press a button: Enter and the mouse still do.
    property bool spaceActivates: true
    // The lock is held by this button's own action, which the button stops.
    property bool ownsLock: false

    enabled: available && (runtime.globals.interactionEnabled || ownsLock)
    // The palette's roles are set for every colour group alike, so a
    // disabled button would look like an enabled one.
    opacity: enabled ? 1.0 : 0.45
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: event.accepted = !spaceActivates
    Keys.onReleased: {
        if (event.key === Qt.Key_Space && !spaceActivates)
            event.accepted = true
        else
            event.accepted = false
    }

    // The style frames a focused button in the highlight colour, which is the
    // very colour a highlighted button is filled with: a ring of the fill's
    // text colour shows the focus there.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 3
        visible: control.visualFocus && control.highlighted
        color: "transparent"
        border.width: 2
        border.color: control.palette.brightText
        radius: 2
    }
}
