import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Arvolin 1.0
import CourseItem 1.0
import "marking.js" as Marking

// Runs the questions of an exercise, a quiz, an exam or a practice session:
// each imitation question through the question engine (Space taps along),
// each choice question by its buttons or digit keys once it has been heard.
// A question settles when the student moves on; at the end the run's mark is
// stored. A question holds the interaction lock while it plays and listens.
// Space is the tapping key here: it never presses a button of the page.
FocusScope {
    id: runner
    objectName: "questionRunner"

    property var courseItem: null
    readonly property var context: courseItem ? courseItem.questionContext : null
    // What the activity asks of the student, shown before it starts; each
    // question may bring its own.
    property string instruction: ""
    property string title: courseItem ? courseItem.name : ""
    readonly property real passMark: Marking.passMark

    // "ready", "listen", "getReady", "yourTurn", "turnOver", "graded", "stopped", "choice", "result"
    property string phase: "ready"
    property int questionIndex: -1
    property int questionCount: 0
    // The settled outcome of every question so far.
    property var outcomes: []
    property var attributes: ({})
    readonly property bool choiceQuestion: attributes.choices !== undefined
    readonly property string questionInstruction: attributes.instruction !== undefined
                                                  && String(attributes.instruction).length > 0
                                                  ? String(attributes.instruction) : instruction
    // Taps reach the engine from the last beat of the student's count-in to the end of the turn.
    property bool tapsOpen: false
    // A choice is answered once its question has been heard.
    property bool questionHeard: false
    property real lastOutcome: -1
    // The best graded attempt of the current question: the one that counts.
    property real bestOutcome: -1
    property int chosenAnswer: -1
    property int countInBeat: 0
    property real runMark: -1
    property bool passed: false
    // What the question context stored for the run, read once at its end,
    // and the activity's mark before the run.
    property real storedMark: -1
    property real ratingChange: 0
    property real earlierMark: -1
    property bool holdingLock: false
    property string errorText: ""

    readonly property bool isTest: courseItem !== null && courseItem.type === CourseItem.Test
    readonly property bool isPractice: courseItem !== null && courseItem.type === CourseItem.Practice
    // A graded question may be tried again; a stopped one always may.
    readonly property bool retryAllowed: !choiceQuestion && (!isTest || Marking.testsAllowRetry)
    // The settings that name the input of each capture type.
    property var settings: runtime.settings
    // The source that hears the student for this question's capture type.
    readonly property string inputSource: {
        switch (Number(attributes.captureType)) {
        case 1: return settings.input_default_clapping
        case 2: return settings.input_default_singing
        case 3: return settings.input_default_playing
        default: return ""
        }
    }
    readonly property bool keyboardInput: inputSource === "keyboard"
    // The student's turn is counted in (the default of imitation questions), beat by beat of the first measure.
    readonly property bool captureCountIn: attributes.captureMetronomeCountIn === undefined
                                           || attributes.captureMetronomeCountIn === true
                                           || attributes.captureMetronomeCountIn === "true"
    readonly property int countInBeats: Math.max(1, questionSurface.score.beatsPerMeasure)

    // The question engine is made from this, so a test can run the page over a stand-in.
    property Component engineComponent: Component {
        ImitationQuestionEngine {
        }
    }
    property QtObject engine: null
    // Plays a choice question's music; a test may put a stand-in here.
    property var questionPlayer: questionSurface.score

    // A question that plays nothing in this time is given up: its engine or the audio device failed.
    property int startTimeoutMs: 15000

    signal questionGraded(int index, real outcome)
    signal runFinished(real mark, bool passed)

    Accessible.name: title.length > 0 ? title : qsTr("Questions")

    // Escape stops what plays; with nothing playing it goes back a screen.
    Keys.onEscapePressed: {
        if (holdingLock || (questionPlayer && questionPlayer.playing))
            stopQuestion()
        else
            event.accepted = false
    }
    // A choice is answered with its number.
    Keys.onPressed: {
        event.accepted = false
        if (phase !== "choice" || !questionHeard || !runtime.globals.interactionEnabled
                || event.key < Qt.Key_1 || event.key > Qt.Key_9)
            return
        var choice = event.key - Qt.Key_1
        if (choice < attributes.choices.length) {
            answerChoice(choice)
            event.accepted = true
        }
    }
    onVisibleChanged: {
        if (!visible)
            stopQuestion()
    }

    function focusControl() {
        switch (phase) {
        case "ready": startButton.forceActiveFocus(); break
        case "result": (continueButton.visible ? continueButton : startButton).forceActiveFocus(); break
        case "graded": nextButton.forceActiveFocus(); break
        case "stopped": retryButton.forceActiveFocus(); break
        case "choice": playQuestionButton.forceActiveFocus(); break
        default: tapArea.forceActiveFocus()
        }
    }

    function load() {
        context.load()
        questionCount = context.count
    }

    function start() {
        earlierMark = context.mark
        context.start()
        outcomes = []
        runMark = -1
        storedMark = -1
        passed = false
        errorText = ""
        questionIndex = -1
        beginQuestion(0)
    }

    function beginQuestion(index) {
        questionIndex = index
        if (questionIndex >= questionCount) {
            finishRun()
            return
        }
        attributes = context.question(questionIndex)
        lastOutcome = -1
        bestOutcome = -1
        chosenAnswer = -1
        errorText = ""
        tapsOpen = false
        questionSurface.show(attributes.question !== undefined ? String(attributes.question) : "")
        answerSurface.show(!choiceQuestion && attributes.answer !== undefined ? String(attributes.answer) : "")
        if (choiceQuestion) {
            phase = "choice"
            questionHeard = false
            playQuestionButton.forceActiveFocus()
            playChoice()
            return
        }
        engine.settings = attributes
        beginAttempt(false)
    }

    function beginAttempt(retry) {
        lastOutcome = -1
        errorText = ""
        countInBeat = 0
        tapsOpen = false
        takeLock()
        phase = "listen"
        tapArea.forceActiveFocus()
        startWatchdog.restart()
        engine.start(retry)
    }

    // Settles the graded question and moves to the next one, or to the result.
    function nextQuestion() {
        if (phase !== "graded")
            return
        var list = outcomes.slice()
        list.push(bestOutcome)
        outcomes = list
        context.submitQuestionOutcome(questionIndex, bestOutcome)
        beginQuestion(questionIndex + 1)
    }

    function retry() {
        if (phase === "stopped" || (retryAllowed && phase === "graded"))
            beginAttempt(true)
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

    function grade(outcome) {
        startWatchdog.stop()
        releaseLock()
        countInBeat = 0
        tapsOpen = false
        lastOutcome = outcome
        bestOutcome = Math.max(bestOutcome, outcome)
        phase = "graded"
        questionGraded(questionIndex, outcome)
        nextButton.forceActiveFocus()
    }

    function answerChoice(choice) {
        if (phase !== "choice" || !questionHeard)
            return
        questionPlayer.stop()
        chosenAnswer = choice
        grade(choice === Number(attributes.answer) ? 1 : 0)
    }

    // Aborts what plays and leaves the page usable; the question can be tried again.
    function stopQuestion() {
        startWatchdog.stop()
        if (questionPlayer)
            questionPlayer.stop()
        tapsOpen = false
        if (!holdingLock)
            return
        if (engine)
            engine.abort()
        releaseLock()
        countInBeat = 0
        phase = "stopped"
        retryButton.forceActiveFocus()
    }

    // Plays a choice question's music, again if the student asks; its
    // answers open once it has played.
    function playChoice() {
        if (phase !== "choice")
            return
        if (questionPlayer.playing) {
            questionPlayer.stop()
            return
        }
        if (questionPlayer.play()) {
            startWatchdog.restart()
        } else {
            questionHeard = true
            errorText = qsTr("The question could not be played. Check the audio device in the settings.")
        }
    }

    function finishRun() {
        var mark = Marking.activityMark(outcomes)
        context.submitMark(mark)
        runMark = mark
        storedMark = context.mark
        ratingChange = context.ratingDelta
        passed = Marking.passes(mark)
        if (passed && (courseItem.type === CourseItem.Exercise || courseItem.type === CourseItem.Test))
            courseItem.state = CourseItem.Completed
        phase = "result"
        runFinished(mark, passed)
        focusControl()
    }

    function phaseText() {
        switch (phase) {
        case "listen": return qsTr("Listen to the question.")
        case "getReady": return qsTr("Get ready: your turn starts after the count-in.")
        case "yourTurn": return keyboardInput ? qsTr("Your turn: tap along with the Space key.")
                                              : qsTr("Your turn: sing or play into the microphone.")
        case "turnOver": return qsTr("Your turn is over: grading your answer.")
        case "stopped": return qsTr("Stopped. Try the question again when you are ready.")
        case "choice":
            if (!questionHeard)
                return qsTr("Listen to the question: the answers open once it has played.")
            return attributes.prompt !== undefined ? String(attributes.prompt) : qsTr("What did you hear?")
        case "graded":
            if (choiceQuestion)
                return lastOutcome === 1 ? qsTr("Right.")
                                         : qsTr("Not right: the answer is \"%1\".").arg(attributes.choices[Number(attributes.answer)])
            if (bestOutcome > lastOutcome)
                return qsTr("Graded: %1 %. Your best try at this question, %2 %, is the one that counts.")
                       .arg(Marking.percent(lastOutcome)).arg(Marking.percent(bestOutcome))
            return qsTr("Graded: %1 %.").arg(Marking.percent(lastOutcome))
        case "result":
            // A practice session has no pass mark.
            if (isPractice)
                return qsTr("Session over: you scored %1 %.").arg(Marking.percent(runMark))
            return passed ? qsTr("Passed with %1 %.").arg(Marking.percent(runMark))
                                     : qsTr("Not passed: %1 %; %2 % passes. Try again.")
                                       .arg(Marking.percent(runMark)).arg(Marking.percent(passMark))
        default: return qsTr("Press Start when you are ready.")
        }
    }

    // The result in sentences: what is kept, and what happened to the skill rating.
    function resultText() {
        var kept
        if (isPractice)
            kept = qsTr("This session counts in your practice statistics.")
        else if (earlierMark >= 0)
            kept = qsTr("%1 % is now your mark for this activity, in place of your earlier %2 %.")
                   .arg(Marking.percent(storedMark)).arg(Marking.percent(earlierMark))
        else
            kept = qsTr("%1 % is now your mark for this activity.").arg(Marking.percent(storedMark))
        if (!passed && courseItem && courseItem.state === CourseItem.Completed && !isPractice)
            kept += " " + qsTr("You passed it before, so it stays done.")
        var rating
        if (ratingChange > 0)
            rating = qsTr("Your skill rating went up by %n point(s).", "", ratingChange)
        else if (ratingChange < 0)
            rating = qsTr("Your skill rating went down by %n point(s).", "", -ratingChange)
        else
            rating = qsTr("Your skill rating stayed the same.")
        return kept + " " + rating + " " + qsTr("The skill rating measures how much of the whole course you answer "
                                                + "well, each kind of question by your 20 newest answers to it: it "
                                                + "rises as you answer more of the course well and falls when your "
                                                + "answers are weaker than before.")
    }

    function inputText() {
        if (inputSource === "keyboard")
            return qsTr("Input: the keyboard (Space)")
        if (inputSource === "mic")
            return qsTr("Input: the microphone")
        return qsTr("Input: %1").arg(inputSource)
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
    Component.onCompleted: {
        engine = engineComponent.createObject(runner, {
            "objectName": "questionEngine",
            "questionScore": questionSurface.score,
            "answerScore": answerSurface.score,
            "inputScore": inputSurface.score
        })
        loadOnce()
    }
    onContextChanged: loadOnce()
    Component.onDestruction: {
        if (holdingLock) {
            if (engine)
                engine.abort()
            releaseLock()
        }
    }

    Connections {
        target: runner.engine
        function onCountInBeat(index) {
            startWatchdog.stop()
            runner.countInBeat = index
            // From the count-in's last beat a tap may be early for the first note: the engine grades it.
            if (runner.phase === "getReady" && index >= runner.countInBeats)
                runner.tapsOpen = true
        }
        function onPlaybackBegin() {
            startWatchdog.stop()
            runner.countInBeat = 0
            runner.phase = "listen"
        }
        function onPlaybackEnd() { runner.countInBeat = 0 }
        function onPreCapture() {
            runner.countInBeat = 0
            runner.phase = "getReady"
        }
        function onCaptureBegin() {
            runner.phase = "getReady"
            // Without a count-in the turn starts unannounced; its taps count from here.
            if (!runner.captureCountIn)
                runner.tapsOpen = true
        }
        function onUserInputBegin() {
            runner.countInBeat = 0
            runner.phase = "yourTurn"
            runner.tapsOpen = true
            tapArea.forceActiveFocus()
        }
        function onUserInputEnd() {
            runner.tapsOpen = false
            if (runner.phase === "yourTurn")
                runner.phase = "turnOver"
        }
        function onFinished(score) {
            if (runner.holdingLock)
                runner.grade(score)
        }
    }

    // A choice question has been heard once its music has played (or been stopped).
    Connections {
        target: runner.questionPlayer
        function onPlayingChanged() {
            if (!runner.questionPlayer)
                return
            if (runner.questionPlayer.playing)
                startWatchdog.stop()
            else if (runner.phase === "choice")
                runner.questionHeard = true
        }
    }

    Timer {
        id: startWatchdog
        interval: runner.startTimeoutMs
        onTriggered: {
            if (runner.choiceQuestion) {
                runner.questionPlayer.stop()
                runner.questionHeard = true
                runner.errorText = qsTr("The question could not be played. Check the audio device in the settings.")
                return
            }
            runner.stopQuestion()
            runner.errorText = qsTr("The question did not start. Check the audio device in the settings.")
        }
    }

    SystemPalette {
        id: colours
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        // The start button's focus reaches the page.
        focus: true
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8

            Label {
                objectName: "activityTitle"
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 0
                text: runner.title
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 16
                Label {
                    objectName: "progressLabel"
                    text: runner.questionIndex >= 0 && runner.questionIndex < runner.questionCount
                          ? qsTr("Question %1 of %2").arg(runner.questionIndex + 1).arg(runner.questionCount)
                          : qsTr("%n question(s)", "", runner.questionCount)
                    Accessible.name: text
                }
                Label {
                    objectName: "inputLabel"
                    Layout.fillWidth: true
                    visible: runner.questionIndex >= 0 && !runner.choiceQuestion && runner.phase !== "result"
                    text: runner.inputText()
                    elide: Text.ElideRight
                    Accessible.name: text
                }
            }
            Label {
                objectName: "instructionLabel"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text.length > 0 && runner.phase !== "result"
                wrapMode: Text.WordWrap
                font.pixelSize: 16
                text: runner.questionIndex >= 0 ? runner.questionInstruction : runner.instruction
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("What to do: %1").arg(text)
            }
            PhaseStrip {
                objectName: "phaseStrip"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: runner.questionIndex >= 0 && !runner.choiceQuestion && runner.phase !== "result"
                phase: runner.phase
                countInBeat: runner.countInBeat
                beatsPerMeasure: Math.max(1, questionSurface.score.beatsPerMeasure)
            }
            Label {
                objectName: "phaseLabel"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.WordWrap
                font.bold: true
                font.pixelSize: 16
                text: runner.phaseText()
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "errorLabel"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text.length > 0
                wrapMode: Text.WordWrap
                text: runner.errorText
                Accessible.name: text
            }

            // Takes the Space key during the student's turn.
            FocusScope {
                id: tapArea
                objectName: "tapArea"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: scores.implicitHeight + 16
                // A choice is heard, not read: its music shows once it is answered.
                visible: runner.questionIndex >= 0 && runner.phase !== "result"
                         && (!runner.choiceQuestion || runner.phase === "graded")
                activeFocusOnTab: true
                Accessible.role: Accessible.Grouping
                Accessible.name: runner.choiceQuestion ? qsTr("The question's music")
                                                      : qsTr("Tap area: press Space to tap")
                Keys.onSpacePressed: {
                    if (runner.tapsOpen && !event.isAutoRepeat)
                        runner.engine.handleKeyPress()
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
                    spacing: 6
                    ScoreSurface {
                        id: questionSurface
                        objectName: "questionSurface"
                        scoreName: "questionScore"
                        Layout.fillWidth: true
                        visible: shown
                        caption: qsTr("The question")
                    }
                    ScoreSurface {
                        id: answerSurface
                        objectName: "answerSurface"
                        scoreName: "answerScore"
                        Layout.fillWidth: true
                        visible: shown && !inputSurface.visible
                        caption: runner.keyboardInput ? qsTr("Tap these notes") : qsTr("Sing or play these notes")
                    }
                    ScoreSurface {
                        id: inputSurface
                        objectName: "inputSurface"
                        scoreName: "inputScore"
                        Layout.fillWidth: true
                        grades: runner.engine ? runner.engine.outcomeModel : null
                        // The engine writes the graded notes here as their grades arrive.
                        visible: !runner.choiceQuestion && outcomeRows.count > 0
                        caption: qsTr("Your answer, graded note by note")
                    }
                }
            }

            OutcomeRows {
                id: outcomeRows
                objectName: "outcomeList"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: !runner.choiceQuestion && runner.phase !== "result" && runner.phase !== "ready"
                model: runner.engine ? runner.engine.outcomeModel : null
            }

            ColumnLayout {
                id: choiceColumn
                objectName: "choiceColumn"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: runner.choiceQuestion && (runner.phase === "choice" || runner.phase === "graded")
                spacing: 6
                LockedButton {
                    id: playQuestionButton
                    objectName: "playQuestionButton"
                    text: runner.questionPlayer.playing ? qsTr("Stop")
                                                        : runner.questionHeard ? qsTr("Play the question again")
                                                                               : qsTr("Play the question")
                    available: runner.phase === "choice"
                    spaceActivates: false
                    onClicked: runner.playChoice()
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 6
                    rowSpacing: 6
                    Repeater {
                        model: runner.choiceQuestion ? runner.attributes.choices : []
                        delegate: LockedButton {
                            readonly property bool isAnswer: index === Number(runner.attributes.answer)
                            readonly property bool settled: runner.phase === "graded"
                            objectName: "choiceButton" + index
                            // Both columns equally wide.
                            Layout.preferredWidth: 1
                            Layout.fillWidth: true
                            text: qsTr("%1. %2").arg(index + 1).arg(String(modelData))
                                  + (settled && isAnswer ? qsTr(" (the answer)") : "")
                                  + (settled && index === runner.chosenAnswer && !isAnswer ? qsTr(" (your choice)") : "")
                            available: runner.phase === "choice" && runner.questionHeard
                            spaceActivates: false
                            onClicked: runner.answerChoice(index)
                        }
                    }
                }
            }

            Label {
                objectName: "markLabel"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                visible: runner.phase === "result"
                text: runner.phase === "result" ? runner.resultText() : ""
                Accessible.name: text
            }

            Flow {
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.topMargin: 4
                spacing: 12
                LockedButton {
                    id: startButton
                    objectName: "startButton"
                    text: runner.phase === "result" ? qsTr("Start again")
                                                    : runner.phase === "stopped" ? qsTr("Start over") : qsTr("Start")
                    visible: runner.phase === "ready" || runner.phase === "stopped" || runner.phase === "result"
                    available: runner.questionCount > 0
                    spaceActivates: false
                    focus: true
                    onClicked: runner.start()
                }
                Button {
                    objectName: "stopButton"
                    text: qsTr("Stop")
                    visible: runner.holdingLock
                    // Space belongs to the tap area; Escape stops from the keyboard.
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.description: qsTr("Escape")
                    Accessible.onPressAction: runner.stopQuestion()
                    onClicked: runner.stopQuestion()
                }
                LockedButton {
                    id: retryButton
                    objectName: "retryButton"
                    text: qsTr("Try again")
                    visible: runner.phase === "stopped" || (runner.retryAllowed && runner.phase === "graded")
                    spaceActivates: false
                    onClicked: runner.retry()
                }
                LockedButton {
                    id: nextButton
                    objectName: "nextQuestionButton"
                    text: runner.questionIndex + 1 < runner.questionCount ? qsTr("Next question") : qsTr("See the result")
                    visible: runner.phase === "graded"
                    spaceActivates: false
                    onClicked: runner.nextQuestion()
                }
                LockedButton {
                    id: continueButton
                    objectName: "continueButton"
                    text: qsTr("Continue")
                    visible: runner.phase === "result" && runner.passed && !runner.isPractice
                    spaceActivates: false
                    onClicked: runtime.course.nextActivity()
                }
            }
        }
    }
}
