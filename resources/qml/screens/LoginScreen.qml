import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// The classroom sign-in. The sign-in waits for the class's service (without
// a connection up to its time-outs, then on this computer's records) in a
// nested event loop: the page stays drawn and busy meanwhile, and holds the
// screen so that nothing it runs in is torn down under it.
Page {
    id: screen
    objectName: "loginScreen"
    Accessible.name: qsTr("Sign in")

    property bool waiting: false
    // The main page changes no screen while this holds.
    readonly property bool holdsScreen: waiting
    readonly property bool filled: email.text.trim() !== "" && password.text !== ""

    function signIn() {
        if (waiting || !filled || !runtime.globals.interactionEnabled)
            return
        waiting = true
        runtime.globals.pushLock()
        // Out of the key or click handler first, so the busy page is drawn
        // before the request goes out.
        Qt.callLater(attempt)
    }

    function attempt() {
        var signedIn = runtime.system.tryLogin(email.text, password.text)
        runtime.globals.popLock()
        waiting = false
        if (!signedIn) {
            password.selectAll()
            password.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 12

        ScreenTitle {
            objectName: "loginTitle"
            Layout.fillWidth: true
            text: qsTr("Sign in to your class")
        }
        Label {
            objectName: "loginHintLabel"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Use the e-mail address and password your teacher gave you.")
            Accessible.name: text
        }
        TextField {
            id: email
            objectName: "emailField"
            Layout.fillWidth: true
            focus: true
            enabled: !screen.waiting
            opacity: enabled ? 1.0 : 0.6
            placeholderText: qsTr("E-mail address")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            selectByMouse: true
            Accessible.name: qsTr("E-mail address")
            onAccepted: {
                if (password.text === "")
                    password.forceActiveFocus()
                else
                    screen.signIn()
            }
        }
        TextField {
            id: password
            objectName: "passwordField"
            Layout.fillWidth: true
            enabled: !screen.waiting
            opacity: enabled ? 1.0 : 0.6
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
            Accessible.name: qsTr("Password")
            onAccepted: screen.signIn()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            LockedButton {
                objectName: "signInButton"
                text: qsTr("Sign in")
                highlighted: enabled
                available: !screen.waiting && screen.filled
                onClicked: screen.signIn()
            }
            BusyIndicator {
                objectName: "loginBusyIndicator"
                running: screen.waiting
                visible: running
                Layout.preferredHeight: 32
                Layout.preferredWidth: 32
                Accessible.name: qsTr("Signing in")
            }
            Label {
                objectName: "loginWaitLabel"
                Layout.fillWidth: true
                visible: screen.waiting
                wrapMode: Text.WordWrap
                text: qsTr("Signing in... Without a connection this can take up to 20 seconds.")
                Accessible.name: text
            }
        }
        Label {
            objectName: "loginErrorLabel"
            Layout.fillWidth: true
            visible: !screen.waiting && text !== ""
            wrapMode: Text.WordWrap
            font.bold: true
            text: runtime.system.loginErrorMessage
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        SyncStatus {
            Layout.fillWidth: true
        }
    }
}
