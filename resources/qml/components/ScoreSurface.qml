import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Arvolin 1.0
import "grading.js" as Grading

// One score of a question page under its caption, drawn black on white
// paper so it stays readable, and its grading colours distinct, in a dark
// palette. The music fills the width it is given, up to a staff a child reads
// at arm's length.
// Graded notes are marked in the grading colours, whatever the engine's own
// colouring of the music does in the question's mode.
ColumnLayout {
    id: surface

    property alias caption: captionLabel.text
    property alias scoreName: score.objectName
    readonly property alias score: score
    // Rows with the role "outcome", one for each note of the score, or null.
    property var grades: null
    // The tallest staff, in pixels: about a centimetre and a half on a
    // desktop screen, with staff lines still one or two pixels thick.
    property real maximumStaffHeight: 56
    // The largest scale of the music (pixels per millimetre): a staff is four
    // spaces of 2.4 mm.
    readonly property real maximumScale: maximumStaffHeight / 9.6
    // The score holds music to play: the last text given had a note.
    property bool shown: false

    spacing: 2

    // False when there is no music to play: the score refused the text (it
    // keeps the music it had), or the text holds no note.
    function show(gmn) {
        score.gmnCode = gmn
        shown = score.textAccepted() && score.noteCount > 0
        return shown
    }

    function fit() {
        if (score.width <= 0 || paper.width <= 0)
            return
        var natural = score.width / score.scalingFactor
        var wanted = Math.min(maximumScale, (paper.width - 2 * paper.margin) / natural)
        if (Math.abs(wanted - score.scalingFactor) > 0.01)
            score.scalingFactor = wanted
    }

    Label {
        id: captionLabel
        objectName: surface.objectName + "Caption"
        Layout.fillWidth: true
        font.bold: true
        wrapMode: Text.WordWrap
        Accessible.name: text
    }
    Rectangle {
        id: paper
        objectName: surface.objectName + "Paper"
        readonly property int margin: 6
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(score.height, 40) + 2 * margin
        color: "white"
        radius: 4
        clip: true
        onWidthChanged: surface.fit()

        ScoreProxy {
            id: score
            x: Math.max(paper.margin, (paper.width - width) / 2)
            y: paper.margin
            compact: true
            scalingFactor: surface.maximumScale
            Accessible.role: Accessible.Graphic
            Accessible.name: surface.caption
            onWidthChanged: surface.fit()
        }

        Repeater {
            model: surface.grades
            delegate: Rectangle {
                // Undefined while the score has no note of this index, as when new music is being laid out.
                readonly property var note: score.noteBoundingRects[index]
                readonly property bool placed: note !== undefined && note.width > 0
                // The part of the note's rectangle on the score.
                readonly property real markTop: placed ? Math.max(0, note.y) : 0
                readonly property real markBottom: placed ? Math.min(score.height, note.y + note.height) : 0
                readonly property color grading: Grading.levelColour(outcome, false)
                objectName: "gradeMark" + index
                visible: placed
                x: placed ? score.x + note.x : 0
                y: score.y + markTop
                width: placed ? note.width : 0
                height: Math.max(0, markBottom - markTop)
                radius: 3
                color: Qt.rgba(grading.r, grading.g, grading.b, 0.2)
                border.color: grading
                border.width: 2
            }
        }
    }
}
