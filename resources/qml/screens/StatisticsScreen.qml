import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// The skill rating over time, the three subject skills, quiz and exam marks.
Page {
    id: screen
    objectName: "statisticsScreen"
    Accessible.name: qsTr("Statistics")

    readonly property var stats: runtime.stats !== undefined ? runtime.stats : null
    // Each statistics model is rebuilt on every read, so it is read once into
    // plain lists here and never bound to.
    property var ratings: []
    property var skills: []
    property var quizMarks: []
    property var examMarks: []

    // The models themselves, for Refresh: the same objects on every read.
    property var progressModel: null
    property var skillsModel: null
    property var quizMarksModel: null
    property var examMarksModel: null

    function rows(model, first) {
        var list = []
        for (var i = first; model !== null && i < model.length; ++i)
            list.push(model.get(i))
        return list
    }

    function readRatings() {
        progressModel = stats.progress
        var progress = rows(progressModel, 0)
        var points = []
        for (var i = 0; i < progress.length; ++i)
            points.push({ x: Number(progress[i].timestamp), y: Number(progress[i].value) })
        ratings = points
    }
    function readSkills() {
        skillsModel = stats.skills
        skills = rows(skillsModel, 0)
    }
    // The marks' first row is a placeholder.
    function readQuizMarks() {
        quizMarksModel = stats.quizMarks
        quizMarks = rows(quizMarksModel, 1)
    }
    function readExamMarks() {
        examMarksModel = stats.examMarks
        examMarks = rows(examMarksModel, 1)
    }

    function reload() {
        if (stats === null)
            return
        readRatings()
        readSkills()
        readQuizMarks()
        readExamMarks()
    }

    // Asks the facade for a new reading of every model; each answers with its own signal.
    function refresh() {
        if (stats === null)
            return
        stats.update(progressModel)
        stats.update(skillsModel)
        stats.update(quizMarksModel)
        stats.update(examMarksModel)
    }

    Component.onCompleted: reload()

    Connections {
        target: screen.stats
        ignoreUnknownSignals: true
        function onProgressChanged() { screen.readRatings() }
        function onSkillsChanged() { screen.readSkills() }
        function onQuizMarksChanged() { screen.readQuizMarks() }
        function onExamMarksChanged() { screen.readExamMarks() }
    }

    PageScrollView {
        id: scroller
        anchors.fill: parent
        anchors.margins: 24

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ScreenTitle {
                    Layout.fillWidth: true
                    text: qsTr("Statistics")
                }
                Button {
                    objectName: "refreshButton"
                    text: qsTr("Refresh")
                    enabled: screen.stats !== null
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: screen.refresh()
                }
            }
            Label {
                visible: screen.stats === null
                text: qsTr("Statistics are not available.")
            }
            RatingChart {
                objectName: "ratingChart"
                Layout.fillWidth: true
                Layout.preferredHeight: 220
                points: screen.ratings
                xLabel: qsTr("Ratings recorded")
                yLabel: qsTr("Skill rating")
            }
            Label {
                objectName: "ratingValues"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: screen.ratings.length > 1
                      ? qsTr("Skill rating after each activity: %1")
                        .arg(screen.ratings.slice(1).map(function(p) { return p.y }).join(", "))
                      : qsTr("No skill rating yet: take an exercise or a quiz.")
                Accessible.name: text
            }
            Label {
                objectName: "ratingMeaning"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("The skill rating measures how much of the whole course you answer well, each kind of "
                           + "question by your 20 newest answers to it: it rises as you answer more of the course "
                           + "well and falls when your answers are weaker than before.")
                Accessible.name: text
            }
            Label {
                Layout.topMargin: 8
                font.bold: true
                text: qsTr("Skill per subject")
            }
            Label {
                objectName: "skillMeaning"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("A subject's skill counts every answer you gave in that subject against its own "
                           + "exercises and quizzes alone, so it has a scale of its own and does not compare "
                           + "with the skill rating.")
                Accessible.name: text
            }
            Repeater {
                model: screen.skills
                Label {
                    objectName: "skillRow"
                    text: qsTr("%1: %2").arg(modelData.subject).arg(modelData.value)
                    Accessible.name: text
                }
            }
            Label {
                Layout.topMargin: 8
                font.bold: true
                text: qsTr("Quiz marks")
            }
            Label {
                visible: screen.quizMarks.length === 0
                text: qsTr("No quiz taken yet.")
            }
            Repeater {
                model: screen.quizMarks
                Label {
                    objectName: "quizMarkRow"
                    text: qsTr("%1, %2 (%3): %4 %").arg(modelData.grade).arg(modelData.subject)
                                                              .arg(modelData.timestamp).arg(modelData.value)
                    Accessible.name: text
                }
            }
            Label {
                Layout.topMargin: 8
                font.bold: true
                text: qsTr("Exam marks")
            }
            Label {
                visible: screen.examMarks.length === 0
                text: qsTr("No exam taken yet.")
            }
            Repeater {
                model: screen.examMarks
                Label {
                    objectName: "examMarkRow"
                    text: qsTr("%1 (%2): %3 %").arg(modelData.grade).arg(modelData.timestamp).arg(modelData.value)
                    Accessible.name: text
                }
            }
        }
    }
}
