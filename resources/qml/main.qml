import QtQuick 2.12
import QtQuick.Window 2.12

// Stand-in main page until the course pages are written.
Rectangle {
    id: root
    color: "#f4f1ea"

    Text {
        anchors.centerIn: parent
        text: "Vandrel"
        font.pixelSize: 48
        color: "#3a3a3a"
    }
}
