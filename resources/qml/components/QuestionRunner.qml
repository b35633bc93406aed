import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Arvolin 1.0
import CourseItem 1.0

// Runs the questions of an exercise or a test: each imitation question
// through the question engine (Space taps along), each choice question by
// its buttons; every outcome is recorded, then the mark of the whole run.
// A question holds the interaction lock while it plays and listens.
FocusScope {
    id: runner
    objectName: "questionRunner"

    property var courseItem: null
    readonly property var context: courseItem ? courseItem.questionContext : null
    // The run passes with a mean outcome of at least this.
    property real passMark: 0.6

    // "ready", "listen", "getReady", "yourTurn", "choice", "graded", "result"
    property string phase: "ready"
    property int questionIndex: -1
    property int questionCount: 0
    property var outcomes: []
    property var attributes: ({})
    readonly property bool choiceQuestion: attributes.choices !== undefined
    property real lastOutcome: -1
    property real runMark: -1
    property bool passed: false
    property bool holdingLock: false
    property alias engine: questionEngine

    signal questionGraded(int index, real outcome)
    signal runFinished(real mark, bool passed)

    Accessible.name: courseItem ? courseItem.name : qsTr("Questions")
    // Escape stops a running question; otherwise it goes back a screen.
    Keys.onEscapePressed: {
        if (holdingLock)
            stopQuestion()
        else
            event.accepted = false
    }

    readonly property var gradeNames: ["", qsTr("perfect"), qsTr("early"), qsTr("late"), qsTr("very early"),
        qsTr("very late"), qsTr("low"), qsTr("high"), qsTr("very low"), qsTr("very high"), qsTr("wrong")]

    function load() {
        context.load()
        questionCount = context.count
    }

    function start() {
        context.start()
        outcomes = []
        runMark = -1
        passed = false
        questionIndex = -1
        nextQuestion()
    }

    function nextQuestion() {
        questionIndex += 1
        if (questionIndex >= questionCount) {
            finishRun()
            return
        }
        attributes = context.question(questionIndex)
        lastOutcome = -1
        questionScore.gmnCode = attributes.question !== undefined ? String(attributes.question) : ""
        if (choiceQuestion) {
            phase = "choice"
            choiceColumn.forceActiveFocus()
            return
        }
        answerScore.gmnCode = attributes.answer !== undefined ? String(attributes.answer) : ""
        inputScore.gmnCode = ""
        questionEngine.settings = attributes
        takeLock()
        phase = "listen"
        tapArea.forceActiveFocus()
        if (questionEngine.start() !== 0)
            record(0)
    }

    function takeLock() {
        if (!holdingLock) {
            runtime.globals.pushLock()
            holdingLock = true
        }
    }

    function releaseLock() {
        if (holdingLock) {
            holdingLock = false
            runtime.globals.popLock()
        }
    }

    function record(outcome) {
        releaseLock()
        lastOutcome = outcome
        var list = outcomes.slice()
        list.push(outcome)
        outcomes = list
        context.submitQuestionOutcome(questionIndex, outcome)
        phase = "graded"
        questionGraded(questionIndex, outcome)
        nextButton.forceActiveFocus()
    }

    function answerChoice(choice) {
        if (phase === "choice")
            record(choice === Number(attributes.answer) ? 1 : 0)
    }

    function stopQuestion() {
        if (holdingLock)
            questionEngine.abort()
        releaseLock()
        phase = "ready"
        startButton.forceActiveFocus()
    }

    function finishRun() {
        var sum = 0
        for (var i = 0; i < outcomes.length; ++i)
            sum += outcomes[i]
        var mean = outcomes.length > 0 ? sum / outcomes.length : 0
        context.submitMark(mean)
        runMark = mean
        passed = mean >= passMark
        if (passed && (courseItem.type === CourseItem.Exercise || courseItem.type === CourseItem.Test))
            courseItem.state = CourseItem.Completed
        phase = "result"
        runFinished(mean, passed)
        continueButton.forceActiveFocus()
    }

    // The page may be shown outside any control: the system's palette.
    SystemPalette {
        id: colours
    }

    ImitationQuestionEngine {
        id: questionEngine
        objectName: "questionEngine"
        questionScore: questionScore
        answerScore: answerScore
        inputScore: inputScore
        onPlaybackBegin: runner.phase = "listen"
        onCaptureBegin: runner.phase = "getReady"
        onUserInputBegin: runner.phase = "yourTurn"
        onFinished: runner.record(score)
    }

    // The host hands the item over before or after completion; either way
    // its questions are selected once.
    property var loadedContext: null
    function loadOnce() {
        if (context && context !== loadedContext && phase === "ready") {
            loadedContext = context
            load()
        }
    }
    Component.onCompleted: loadOnce()
    onContextChanged: loadOnce()
    Component.onDestruction: {
        if (holdingLock) {
            questionEngine.abort()
            releaseLock()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            objectName: "activityTitle"
            Layout.fillWidth: true
            text: runner.courseItem ? runner.courseItem.name : ""
            font.pixelSize: 24
            font.bold: true
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            objectName: "progressLabel"
            text: runner.questionIndex >= 0 && runner.questionIndex < runner.questionCount
                  ? qsTr("Question %1 of %2").arg(runner.questionIndex + 1).arg(runner.questionCount)
                  : qsTr("%n question(s)", "", runner.questionCount)
            Accessible.name: text
        }
        Label {
            objectName: "phaseLabel"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.bold: true
            color: runner.phase === "yourTurn" ? colours.highlight : colours.windowText
            text: {
                switch (runner.phase) {
                case "listen": return qsTr("Listen to the question.")
                case "getReady": return qsTr("Get ready: the count-in is playing.")
                case "yourTurn": return qsTr("Your turn: tap along with the Space key.")
                case "choice": return runner.attributes.prompt !== undefined ? String(runner.attributes.prompt) : ""
                case "graded": return qsTr("Outcome: %1 %").arg(Math.round(runner.lastOutcome * 100))
                case "result": return runner.passed ? qsTr("Passed with %1 %.").arg(Math.round(runner.runMark * 100))
                                                    : qsTr("Not passed: %1 %. Try again.").arg(Math.round(runner.runMark * 100))
                default: return qsTr("Press Start when you are ready.")
                }
            }
            Accessible.name: text
        }

        // Takes the Space key while a question listens.
        FocusScope {
            id: tapArea
            objectName: "tapArea"
            Layout.fillWidth: true
            Layout.preferredHeight: scores.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("Tap area: press Space to tap")
            Keys.onSpacePressed: {
                if (runner.holdingLock && !event.isAutoRepeat)
                    questionEngine.handleKeyPress()
                event.accepted = true
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.color: tapArea.activeFocus ? colours.highlight : colours.mid
                border.width: tapArea.activeFocus ? 2 : 1
                radius: 4
            }

            ColumnLayout {
                id: scores
                anchors.fill: parent
                anchors.margins: 8
                ScoreProxy {
                    id: questionScore
                    objectName: "questionScore"
                    Layout.alignment: Qt.AlignHCenter
                    visible: gmnCode.length > 0
                    Accessible.name: qsTr("Question score")
                }
                ScoreProxy {
                    id: inputScore
                    objectName: "inputScore"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !runner.choiceQuestion && gmnCode.length > 0
                    Accessible.name: qsTr("Your answer")
                }
                ScoreProxy {
                    id: answerScore
                    objectName: "answerScore"
                    visible: false
                    Accessible.name: qsTr("Expected answer")
                }
            }
        }

        Flow {
            objectName: "outcomeList"
            Layout.fillWidth: true
            spacing: 6
            visible: !runner.choiceQuestion
            Accessible.name: qsTr("Graded notes")
            Repeater {
                model: questionEngine.outcomeModel
                delegate: Label {
                    text: runner.gradeNames[outcome] !== undefined ? runner.gradeNames[outcome] : ""
                    color: outcome === 1 ? colours.highlight : colours.windowText
                    Accessible.name: qsTr("Note %1: %2").arg(index + 1).arg(text)
                }
            }
        }

        ColumnLayout {
            id: choiceColumn
            objectName: "choiceColumn"
            visible: runner.phase === "choice"
            spacing: 8
            LockedButton {
                objectName: "playQuestionButton"
                text: qsTr("Play the question")
                onClicked: questionScore.play()
            }
            Repeater {
                model: runner.choiceQuestion ? runner.attributes.choices : []
                delegate: LockedButton {
                    objectName: "choiceButton" + index
                    text: String(modelData)
                    focus: index === 0
                    onClicked: runner.answerChoice(index)
                }
            }
        }

        Label {
            objectName: "markLabel"
            visible: runner.phase === "result"
            text: qsTr("Stored mark: %1 %, rating change %2")
                  .arg(runner.context && runner.phase === "result" ? Math.round(runner.context.mark * 100) : 0)
                  .arg(runner.context && runner.phase === "result" ? runner.context.ratingDelta : 0)
            Accessible.name: text
        }

        RowLayout {
            spacing: 12
            LockedButton {
                id: startButton
                objectName: "startButton"
                text: runner.phase === "result" ? qsTr("Start again") : qsTr("Start")
                visible: runner.phase === "ready" || runner.phase === "result"
                available: runner.questionCount > 0
                focus: true
                onClicked: runner.start()
            }
            Button {
                objectName: "stopButton"
                text: qsTr("Stop")
                visible: runner.holdingLock
                // Space belongs to the tap area; Escape stops from the keyboard.
                focusPolicy: Qt.NoFocus
                Accessible.name: text
                Accessible.description: qsTr("Escape")
                Accessible.onPressAction: runner.stopQuestion()
                onClicked: runner.stopQuestion()
            }
            LockedButton {
                id: nextButton
                objectName: "nextQuestionButton"
                text: runner.questionIndex + 1 < runner.questionCount ? qsTr("Next question") : qsTr("See the result")
                visible: runner.phase === "graded"
                onClicked: runner.nextQuestion()
            }
            LockedButton {
                id: continueButton
                objectName: "continueButton"
                text: qsTr("Continue")
                // The course's next activity; a practice session is no step of the course.
                visible: runner.phase === "result" && runner.passed && runner.courseItem.type !== CourseItem.Practice
                onClicked: runtime.course.nextActivity()
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
