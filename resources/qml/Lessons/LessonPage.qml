import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"
import "../components/inputwords.js" as InputWords

// A lesson: the idea in a few paragraphs, how it looks and sounds (examples played with a count-in),
// what to listen for and what the next exercise asks. Done completes the lesson and moves on.
FocusScope {
    id: page

    property string title
    property var paragraphs: []
    property var examples: []
    property string listenFor
    property string nextUp
    // The course item of this lesson, handed over by the page's host.
    property var courseItem: null
    // A lesson speaks of clapping as the input that hears the claps takes them.
    readonly property bool clapsOnKeyboard: runtime.settings.input_default_clapping === "keyboard"

    function worded(text) {
        return InputWords.forInput(text, clapsOnKeyboard)
    }

    // Emitted after Done has completed the lesson.
    signal finished()

    function complete() {
        if (courseItem) {
            courseItem.state = 4  // completed
            if (runtime.course)
                runtime.course.nextActivity()
        }
        finished()
    }

    Keys.onEscapePressed: event.accepted = false

    PageScrollView {
        id: scroll
        anchors.fill: parent

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            Label {
                objectName: "lessonTitle"
                text: page.title
                font.pixelSize: 26
                font.bold: true
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 0
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: page.paragraphs
                Label {
                    objectName: "lessonParagraph"
                    text: page.worded(modelData)
                    wrapMode: Text.WordWrap
                    font.pixelSize: 16
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Repeater {
                model: page.examples
                NotationExample {
                    caption: page.worded(modelData.caption)
                    gmn: modelData.gmn
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
            }
            Label {
                objectName: "lessonListenFor"
                text: qsTr("Listen for: %1").arg(page.worded(page.listenFor))
                visible: page.listenFor.length > 0
                wrapMode: Text.WordWrap
                font.pixelSize: 16
                font.italic: true
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "lessonNext"
                text: qsTr("Next: %1").arg(page.worded(page.nextUp))
                visible: page.nextUp.length > 0
                wrapMode: Text.WordWrap
                font.pixelSize: 16
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            LockedButton {
                objectName: "lessonDoneButton"
                text: qsTr("Done")
                highlighted: true
                focus: true
                Layout.margins: 16
                Accessible.name: qsTr("Done: complete the lesson and go on")
                onClicked: page.complete()
            }
        }
    }
}
