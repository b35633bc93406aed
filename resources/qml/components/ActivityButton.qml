import QtQuick 2.12
import QtQuick.Controls 2.12
import CourseItem 1.0

// One activity of the course tree: its name, state and current mark.
ItemDelegate {
    id: control

    property var item: null
    signal openRequested()

    width: parent ? parent.width : implicitWidth
    enabled: item !== null && item.state !== CourseItem.Locked && runtime.globals.interactionEnabled
    highlighted: item !== null && item.isCurrent
    focusPolicy: Qt.StrongFocus
    text: item ? item.name + (item.state === CourseItem.Completed ? "  \u2713" : "")
               + (item.state === CourseItem.Locked ? "  \u2014 " + qsTr("locked") : "") : ""
    Accessible.role: Accessible.Button
    Accessible.name: item ? item.name + (item.isCurrent ? ", " + qsTr("current") : "") : ""
    Accessible.onPressAction: openRequested()
    onClicked: openRequested()
    Keys.onReturnPressed: openRequested()
    Keys.onEnterPressed: openRequested()
}
