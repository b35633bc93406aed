import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// The classroom sign-in.
Page {
    id: screen
    objectName: "loginScreen"
    Accessible.name: qsTr("Sign in")

    property bool waiting: false

    function signIn() {
        if (waiting || email.text === "" || password.text === "")
            return
        waiting = true
        runtime.system.tryLogin(email.text, password.text)
        waiting = false
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        ScreenTitle {
            text: qsTr("Sign in to your class")
        }
        TextField {
            id: email
            objectName: "emailField"
            Layout.fillWidth: true
            focus: true
            placeholderText: qsTr("E-mail address")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            Accessible.name: qsTr("E-mail address")
            onAccepted: password.forceActiveFocus()
        }
        TextField {
            id: password
            objectName: "passwordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
            Accessible.name: qsTr("Password")
            onAccepted: screen.signIn()
        }
        LockedButton {
            objectName: "signInButton"
            text: qsTr("Sign in")
            available: !screen.waiting && email.text !== "" && password.text !== ""
            onClicked: screen.signIn()
        }
        Label {
            objectName: "loginErrorLabel"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.WordWrap
            text: runtime.system.loginErrorMessage
            Accessible.name: text
        }
        RowLayout {
            visible: runtime.system.isSyncing || runtime.system.syncStatusMessage !== ""
            spacing: 8
            BusyIndicator {
                running: runtime.system.isSyncing
                visible: running
                Layout.preferredHeight: 24
                Layout.preferredWidth: 24
            }
            Label {
                objectName: "syncStatusLabel"
                text: runtime.system.isSyncing ? qsTr("Synchronising...") : runtime.system.syncStatusMessage
                Accessible.name: text
            }
        }
    }
}
