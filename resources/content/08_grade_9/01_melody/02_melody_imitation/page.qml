import QtQuick 2.0

// Placeholder until this activity's own page is written.
Item {
    Text {
        anchors.centerIn: parent
        text: "This page is being prepared."
    }
}
