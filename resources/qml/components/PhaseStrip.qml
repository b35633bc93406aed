import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Where an imitation question stands, in words: listen, get ready, your
// turn, graded, the current step marked by an arrow and bold type; and the
// count-in beat by beat while one plays; during the turn, how much of it is left.
RowLayout {
    id: strip

    // "listen", "getReady", "yourTurn", "turnOver" or "graded"; anything else marks no step.
    property string phase
    // The count-in beat sounding now (from 1), 0 outside a count-in.
    property int countInBeat: 0
    property int beatsPerMeasure: 4
    // The turn's beat sounding now (from 1) of turnBeats, 0 outside the turn.
    property int turnBeat: 0
    property int turnBeats: 0

    readonly property var steps: [
        { phase: "listen", name: qsTr("Listen") },
        { phase: "getReady", name: qsTr("Get ready") },
        { phase: "yourTurn", name: qsTr("Your turn") },
        { phase: "graded", name: qsTr("Graded") }
    ]

    spacing: 12

    SystemPalette {
        id: colours
    }

    Repeater {
        model: strip.steps
        delegate: Label {
            // The turn just ended stays marked until its grade arrives.
            readonly property bool current: modelData.phase === strip.phase
                                            || (strip.phase === "turnOver" && modelData.phase === "yourTurn")
            objectName: "phaseStep_" + modelData.phase
            text: (current ? "\u25B6 " : "") + modelData.name
            font.bold: current
            color: current ? colours.highlight : colours.windowText
            opacity: current ? 1 : 0.7
            Accessible.role: Accessible.StaticText
            Accessible.name: current ? qsTr("%1, now").arg(modelData.name) : modelData.name
        }
    }

    Item {
        Layout.fillWidth: true
    }

    Label {
        objectName: "countInLabel"
        visible: strip.countInBeat > 0
        text: qsTr("Count-in: %1").arg(strip.countInBeat)
        font.bold: true
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Count-in beat %1 of %2").arg(strip.countInBeat).arg(strip.beatsPerMeasure)
    }
    Row {
        objectName: "countInBeats"
        visible: strip.countInBeat > 0
        spacing: 4
        Repeater {
            model: Math.max(strip.beatsPerMeasure, strip.countInBeat)
            delegate: Rectangle {
                width: 14
                height: 14
                radius: 7
                color: index < strip.countInBeat ? colours.highlight : "transparent"
                border.color: colours.windowText
                border.width: 1
            }
        }
    }

    Label {
        objectName: "turnProgressLabel"
        visible: strip.turnBeat > 0
        text: qsTr("Beat %1 of %2").arg(strip.turnBeat).arg(strip.turnBeats)
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Your turn: beat %1 of %2").arg(strip.turnBeat).arg(strip.turnBeats)
    }
    ProgressBar {
        objectName: "turnProgress"
        visible: strip.turnBeat > 0
        Layout.preferredWidth: 140
        from: 0
        to: Math.max(1, strip.turnBeats)
        value: strip.turnBeat
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Time left in your turn")
    }
}
