import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import "components"

// The main window's content: a tool bar to every screen and the screen shown.
// Colours come from the application palette, so a dark palette darkens every
// screen; Escape returns to the screen shown before.
Item {
    id: root
    objectName: "mainRoot"
    // Keys reach the screen from the first moment the window shows.
    focus: true

    // Screen names and their files.
    readonly property var screens: ({
        "home": "screens/HomeScreen.qml",
        "activity": "screens/ActivityScreen.qml",
        "practice": "screens/PracticeScreen.qml",
        "statistics": "screens/StatisticsScreen.qml",
        "settings": "screens/SettingsScreen.qml",
        "calibration": "screens/CalibrationScreen.qml",
        "about": "screens/AboutScreen.qml",
        "help": "screens/HelpScreen.qml",
        "login": "screens/LoginScreen.qml"
    })
    readonly property bool needsLogin: runtime.system.sku === "CLS" && !runtime.system.isLoggedIn
    property string currentScreen: ""
    // Screens shown before the current one, for Escape.
    property var history: []

    // Replaces the screen shown; false for an unknown name.
    function openScreen(name) {
        return showScreen(name, true)
    }

    // Returns to the previous screen; false when there is none.
    function goBack() {
        if (screenHeld())
            return true
        while (history.length > 0) {
            var previous = history.pop()
            if (previous !== currentScreen && showScreen(previous, false))
                return true
        }
        return false
    }

    // A screen waiting in a nested event loop (the sign-in) stays.
    function screenHeld() {
        return stack.currentItem !== null && stack.currentItem.holdsScreen === true
    }

    function showScreen(name, remember) {
        if (!(name in screens))
            return false
        if (screenHeld())
            return false
        // The classroom edition's course exists only after the sign-in.
        if (needsLogin && name !== "login" && name !== "about" && name !== "help")
            name = "login"
        if (name === currentScreen)
            return true
        // Home is where going back ends.
        if (name === "home")
            history = []
        else if (remember && currentScreen !== "" && currentScreen !== "login")
            history.push(currentScreen)
        stack.replace(null, Qt.resolvedUrl(screens[name]), {}, StackView.Immediate)
        currentScreen = name
        if (stack.currentItem)
            stack.currentItem.forceActiveFocus()
        return true
    }

    SystemPalette {
        id: appPalette
        colorGroup: SystemPalette.Active
    }

    Keys.onEscapePressed: event.accepted = goBack()

    // A control reached by Tab beyond the visible part of a scrolled page
    // scrolls into view, or the student would not see where the focus went.
    function reveal(item) {
        var flickable = item ? item.parent : null
        while (flickable && (flickable.contentY === undefined || flickable.flickableDirection === undefined))
            flickable = flickable.parent
        if (!flickable)
            return
        var top = item.mapToItem(flickable.contentItem, 0, 0).y
        var bottom = top + item.height
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top - 8)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = Math.max(0, Math.min(bottom + 8 - flickable.height,
                                                      flickable.contentHeight - flickable.height))
    }

    // Focus a page moves by itself (to Start, Next, Done) shows as after Tab:
    // a student on the keyboard must see where the next key press goes.
    function showFocus(item) {
        if (item && item.visualFocus === false
                && (item.focusReason === Qt.OtherFocusReason || item.focusReason === Qt.ActiveWindowFocusReason))
            item.focusReason = Qt.TabFocusReason
    }

    // The focus can move before a change of the page is laid out (keys come
    // faster than frames): the item then moves after it was revealed, and is
    // revealed again where the next layout puts it.
    property Item revealAfterLayout: null

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            var item = root.Window.activeFocusItem
            root.showFocus(item)
            root.reveal(item)
            root.revealAfterLayout = item
            if (item)
                root.Window.window.update()
        }
    }
    // afterAnimating comes once the frame's items are laid out, before it is drawn.
    Connections {
        target: root.Window.window
        enabled: root.revealAfterLayout !== null
        function onAfterAnimating() {
            var item = root.revealAfterLayout
            root.revealAfterLayout = null
            if (item === root.Window.activeFocusItem)
                root.reveal(item)
        }
    }

    Page {
        id: frame
        anchors.fill: parent
        focus: true
        // Controls take their colours from here; the application palette
        // (light or dark) feeds it.
        palette.window: appPalette.window
        palette.windowText: appPalette.windowText
        palette.base: appPalette.base
        palette.alternateBase: appPalette.alternateBase
        palette.text: appPalette.text
        // A button stands out of the window even where the palette gives
        // both the same colour.
        palette.button: Qt.tint(appPalette.button, Qt.rgba(appPalette.buttonText.r, appPalette.buttonText.g,
                                                            appPalette.buttonText.b, 0.1))
        palette.buttonText: appPalette.buttonText
        palette.highlight: appPalette.highlight
        palette.highlightedText: appPalette.highlightedText
        palette.light: appPalette.light
        palette.midlight: appPalette.midlight
        palette.mid: appPalette.mid
        // The current screen's button and filled bars use the selection colours.
        palette.dark: appPalette.highlight
        palette.brightText: appPalette.highlightedText
        palette.shadow: appPalette.shadow

        header: ToolBar {
            objectName: "mainToolBar"
            RowLayout {
                anchors.fill: parent
                spacing: 2

                LockedButton {
                    objectName: "homeButton"
                    text: qsTr("Home")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    highlighted: root.currentScreen === "home" || root.currentScreen === "login"
                                 || root.currentScreen === "activity"
                    onClicked: root.openScreen("home")
                }
                LockedButton {
                    objectName: "statisticsButton"
                    text: qsTr("Statistics")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    // Shown only once the student is known.
                    available: !root.needsLogin
                    highlighted: root.currentScreen === "statistics"
                    onClicked: root.openScreen("statistics")
                }
                LockedButton {
                    objectName: "practiceButton"
                    text: qsTr("Practice")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    available: runtime.course.rootItem !== null
                    highlighted: root.currentScreen === "practice"
                    onClicked: root.openScreen("practice")
                }
                LockedButton {
                    objectName: "settingsButton"
                    text: qsTr("Settings")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    // Shown only once the student is known.
                    available: !root.needsLogin
                    highlighted: root.currentScreen === "settings"
                    onClicked: root.openScreen("settings")
                }
                LockedButton {
                    objectName: "calibrationButton"
                    text: qsTr("Calibration")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    // Shown only once the student is known.
                    available: !root.needsLogin
                    highlighted: root.currentScreen === "calibration"
                    onClicked: root.openScreen("calibration")
                }
                LockedButton {
                    objectName: "helpButton"
                    text: qsTr("Help")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    highlighted: root.currentScreen === "help"
                    onClicked: root.openScreen("help")
                }
                LockedButton {
                    objectName: "aboutButton"
                    text: qsTr("About")
                    flat: !visualFocus
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    highlighted: root.currentScreen === "about"
                    onClicked: root.openScreen("about")
                }
                Label {
                    objectName: "productLabel"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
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
            focus: true
        }
    }

    // A screen asks for another one (Home: an activity opened).
    Connections {
        target: stack.currentItem
        ignoreUnknownSignals: true
        function onOpenScreenRequested(name) {
            root.openScreen(name)
        }
    }

    Connections {
        target: runtime.system
        function onIsLoggedInChanged() {
            // Emitted inside the sign-in's call, while its screen still holds.
            if (runtime.system.isLoggedIn && root.currentScreen === "login")
                Qt.callLater(root.openScreen, "home")
        }
    }

    Component.onCompleted: openScreen("home")
}
