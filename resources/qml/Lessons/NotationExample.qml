import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Arvolin 1.0

// One example of a lesson: its caption, the music drawn on a light surface that keeps it readable in
// a dark palette, and a button that plays it after a measure of count-in.
ColumnLayout {
    id: example

    property string caption
    property string gmn
    readonly property alias playing: score.playing

    spacing: 4

    Label {
        objectName: "exampleCaption"
        text: example.caption
        font.bold: true
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    Rectangle {
        objectName: "exampleSurface"
        color: "white"
        radius: 4
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(score.height, 60) + 8
        clip: true

        ScoreProxy {
            id: score
            objectName: "exampleScore"
            x: 4
            y: 4
            compact: true
            scalingFactor: 1.6
            gmnCode: example.gmn
            metronomeCountIn: true
        }
    }
    Button {
        objectName: "examplePlayButton"
        text: score.playing ? qsTr("Stop") : qsTr("Play the example")
        enabled: score.playing || runtime.globals.interactionEnabled
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text + ": " + example.caption
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: score.playing ? score.stop() : score.play()
    }
}
