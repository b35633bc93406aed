import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

Page {
    objectName: "homeScreen"
    Accessible.name: qsTr("Home")

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        spacing: 16

        ScreenTitle {
            objectName: "homeTitle"
            Layout.alignment: Qt.AlignHCenter
            text: runtime.system.appName
        }
        Label {
            objectName: "homeText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Listen, sing, play and tap your way through the course.")
            Accessible.name: text
        }
    }
}
