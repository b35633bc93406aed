import QtQuick 2.12
import QtQuick.Controls 2.12
import "grading.js" as Grading

// The grade of every expected note as it arrives: right, close (part of the
// note earned) or wrong, in words with a mark beside the grading colour, so
// colour is never the only signal.
Flow {
    id: rows

    // Rows with the role "outcome": the question engine's outcome model.
    property var model: null
    readonly property alias count: repeater.count
    readonly property bool darkWindow: Grading.isDark(colours.window)

    spacing: 6
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Graded notes")

    SystemPalette {
        id: colours
    }

    Repeater {
        id: repeater
        model: rows.model
        delegate: Label {
            objectName: "outcomeRow" + index
            readonly property string level: Grading.level(outcome)
            readonly property string words: level === "close" ? qsTr("close, %1").arg(Grading.outcomeName(outcome))
                                                              : Grading.outcomeName(outcome)
            text: qsTr("%1 %2: %3").arg(Grading.levelSymbol(outcome)).arg(index + 1).arg(words)
            color: Grading.levelColour(outcome, rows.darkWindow)
            font.bold: true
            Accessible.role: Accessible.ListItem
            Accessible.name: qsTr("Note %1: %2").arg(index + 1).arg(words)
        }
    }
}
