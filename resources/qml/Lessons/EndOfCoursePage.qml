import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The last page of the course.
FocusScope {
    id: page

    property var courseItem: null

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 600)
        spacing: 16

        Label {
            objectName: "endTitle"
            text: qsTr("You have finished the course")
            font.pixelSize: 26
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            objectName: "endText"
            text: qsTr("Every grade, lesson and exam is behind you. Practice keeps what you learned fresh: "
                       + "choose the exercises you like best and practise them at any time.")
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
