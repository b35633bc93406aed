import QtQuick 2.12
import QtQuick.Controls 2.12

// A slider whose handle stands out of the window in either palette: filled
// with the button colour and ringed in the text colour (the selection colour
// while it has the keyboard focus).
Slider {
    id: control

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 26
        implicitHeight: 26
        radius: width / 2
        color: control.pressed ? control.palette.highlight : control.palette.button
        border.color: control.visualFocus ? control.palette.highlight : control.palette.windowText
        border.width: control.visualFocus ? 3 : 2
        opacity: control.enabled ? 1.0 : 0.45
    }
}
