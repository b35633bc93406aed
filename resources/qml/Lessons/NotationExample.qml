import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// One example of a lesson: its caption, the music drawn as on the question
// page (readable paper in either palette, scaled up to fit), and a button that
// plays it after a measure of count-in.
ColumnLayout {
    id: example

    property string caption
    property string gmn
    readonly property alias playing: surface.playing

    spacing: 4

    ScoreSurface {
        id: surface
        readonly property bool playing: score.playing
        objectName: "exampleSurface"
        scoreName: "exampleScore"
        caption: example.caption
        Layout.fillWidth: true
        Component.onCompleted: {
            score.metronomeCountIn = true
            show(example.gmn)
        }
    }
    Button {
        objectName: "examplePlayButton"
        text: surface.playing ? qsTr("Stop") : qsTr("Play the example")
        enabled: surface.playing || runtime.globals.interactionEnabled
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text + ": " + example.caption
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: surface.playing ? surface.score.stop() : surface.score.play()
    }
}
