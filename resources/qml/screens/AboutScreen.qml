import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

Page {
    id: screen
    objectName: "aboutScreen"
    Accessible.name: qsTr("About")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        ScreenTitle {
            text: runtime.system.appName
        }
        Label {
            objectName: "familyLabel"
            text: qsTr("Part of the %1 family (%2)").arg(runtime.system.appFamilyName).arg(runtime.system.appNameShort)
            Accessible.name: text
        }
        RowLayout {
            spacing: 8
            LockedButton {
                objectName: "aboutWindowButton"
                text: qsTr("Show the About window")
                onClicked: runtime.system.displayAbout()
            }
        }
        RowLayout {
            visible: runtime.system.debugMode
            spacing: 8
            TextField {
                id: dieMessage
                objectName: "dieMessageField"
                Layout.preferredWidth: 320
                placeholderText: qsTr("Fatal-error message")
                Accessible.name: qsTr("Fatal-error message")
            }
            LockedButton {
                objectName: "dieButton"
                text: qsTr("Die")
                onClicked: runtime.system.die(dieMessage.text)
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
