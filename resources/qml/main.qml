import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "components"

// The main window's content: a tool bar to every screen and the screen shown.
Item {
    id: root
    objectName: "mainRoot"

    // Screen names and their files; the course, statistics and practice
    // screens join this table.
    readonly property var screens: ({
        "home": "screens/HomeScreen.qml",
        "settings": "screens/SettingsScreen.qml",
        "calibration": "screens/CalibrationScreen.qml",
        "about": "screens/AboutScreen.qml",
        "login": "screens/LoginScreen.qml"
    })
    readonly property bool needsLogin: runtime.system.sku === "CLS" && !runtime.system.isLoggedIn
    property string currentScreen: ""

    // Replaces the screen shown; false for an unknown name.
    function openScreen(name) {
        if (!(name in screens))
            return false
        // The classroom edition's course exists only after the sign-in.
        if (needsLogin && name === "home")
            name = "login"
        if (name === currentScreen)
            return true
        stack.replace(null, Qt.resolvedUrl(screens[name]), {}, StackView.Immediate)
        currentScreen = name
        if (stack.currentItem)
            stack.currentItem.forceActiveFocus()
        return true
    }

    Page {
        id: frame
        anchors.fill: parent

        header: ToolBar {
            objectName: "mainToolBar"
            RowLayout {
                anchors.fill: parent
                spacing: 4

                LockedButton {
                    objectName: "homeButton"
                    text: qsTr("Home")
                    flat: true
                    highlighted: root.currentScreen === "home" || root.currentScreen === "login"
                    onClicked: root.openScreen("home")
                }
                LockedButton {
                    objectName: "settingsButton"
                    text: qsTr("Settings")
                    flat: true
                    highlighted: root.currentScreen === "settings"
                    onClicked: root.openScreen("settings")
                }
                LockedButton {
                    objectName: "calibrationButton"
                    text: qsTr("Calibration")
                    flat: true
                    highlighted: root.currentScreen === "calibration"
                    onClicked: root.openScreen("calibration")
                }
                LockedButton {
                    objectName: "aboutButton"
                    text: qsTr("About and Help")
                    flat: true
                    highlighted: root.currentScreen === "about"
                    onClicked: root.openScreen("about")
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "productLabel"
                    text: runtime.system.appName
                    rightPadding: 12
                    Accessible.name: text
                }
            }
        }

        StackView {
            id: stack
            objectName: "screenStack"
            anchors.fill: parent
        }
    }

    Connections {
        target: runtime.system
        function onIsLoggedInChanged() {
            if (runtime.system.isLoggedIn && root.currentScreen === "login")
                root.openScreen("home")
        }
    }

    Component.onCompleted: openScreen("home")
}
