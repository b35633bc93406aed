import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// The keys of every screen at a glance and the help pages themselves, which
// also open in the browser.
Page {
    id: screen
    objectName: "helpScreen"
    Accessible.name: qsTr("Help")

    // The help page shown below the keys; its links open the other pages here.
    property string helpPage: "index.html"
    readonly property string helpText: runtime.system.helpPage(helpPage)

    readonly property var keys: [
        { key: qsTr("Tab, Shift+Tab"), use: qsTr("Move to the next or previous control") },
        { key: qsTr("Enter"), use: qsTr("Press the focused button") },
        { key: qsTr("Space"), use: qsTr("Press the focused button, except on a question's page, where Space only taps") },
        { key: qsTr("Escape"), use: qsTr("Go back to the previous screen; stops a question") },
        { key: qsTr("Arrow keys (course)"), use: qsTr("Move through the course on Home; Left and Right fold a grade") },
        { key: qsTr("Enter (course)"), use: qsTr("Take the chosen activity") },
        { key: qsTr("Space (your turn)"), use: qsTr("Tap a note of the rhythm") },
        { key: qsTr("1 to 9"), use: qsTr("Choose an answer in a choice question") }
    ]

    PageScrollView {
        id: scroller
        anchors.fill: parent
        anchors.margins: 24

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 12

            ScreenTitle {
                Layout.fillWidth: true
                text: qsTr("Help")
            }
            Label {
                objectName: "helpIntroLabel"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Home shows the course and the next activity. Practice draws questions from what you have "
                           + "learnt, Statistics shows your skill over time, Settings holds the sound devices, and "
                           + "Calibration sets up the microphone.")
                Accessible.name: text
            }
            GridLayout {
                objectName: "keysTable"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 16
                rowSpacing: 6
                Repeater {
                    model: screen.keys.length * 2
                    Label {
                        Layout.fillWidth: index % 2 === 1
                        wrapMode: Text.WordWrap
                        font.bold: index % 2 === 0
                        text: index % 2 === 0 ? screen.keys[index >> 1].key : screen.keys[index >> 1].use
                        Accessible.name: text
                    }
                }
            }
            // The pages, reached by the keyboard as well as by the links in their text.
            Flow {
                objectName: "helpPageButtons"
                Layout.fillWidth: true
                spacing: 8
                visible: screen.helpText.length > 0
                Repeater {
                    model: [
                        { page: "index.html", title: qsTr("Contents") },
                        { page: "screens.html", title: qsTr("Screens") },
                        { page: "keys.html", title: qsTr("Keys") },
                        { page: "microphone.html", title: qsTr("Setting up a microphone") }
                    ]
                    delegate: LockedButton {
                        objectName: "helpPage_" + modelData.page
                        text: modelData.title
                        highlighted: screen.helpPage === modelData.page
                        Accessible.name: qsTr("Help page: %1").arg(modelData.title)
                        onClicked: screen.helpPage = modelData.page
                    }
                }
            }
            Label {
                objectName: "helpPageText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                // Rich text takes its link colour from a style sheet only. Its
                // underline runs through the letters' feet and reads as struck
                // out: links are bold instead.
                text: screen.helpText.length > 0
                      ? "<html><head><style>a { color: " + palette.windowText
                        + "; text-decoration: none; font-weight: bold; }</style></head><body>"
                        + screen.helpText + "</body></html>"
                      : qsTr("The help pages could not be found.")
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Help page")
                onLinkActivated: {
                    if (/^[a-z0-9_-]+\.html$/.test(link))
                        screen.helpPage = link
                    else
                        Qt.openUrlExternally(link)
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                LockedButton {
                    objectName: "openHelpPagesButton"
                    text: qsTr("Open the help pages in the browser")
                    onClicked: runtime.system.displayHelp()
                }
            }
        }
    }
}
