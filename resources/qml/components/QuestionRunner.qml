import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Arvolin 1.0
import CourseItem 1.0
import "inputwords.js" as InputWords

// The page of a run of questions (an exercise, a quiz, an exam or a practice
// session): it shows where the run stands, which QuestionRun keeps, and
// passes on what the student, the question engine and the score player do.
// Each imitation question runs through the question engine (Space taps
// along), each choice question by its buttons or digit keys once it has been
// heard. A question settles when the student moves on; at the end the run's
// mark is stored. Space is the tapping key here: it never presses a button.
FocusScope {
    id: runner
    objectName: "questionRunner"

    property var courseItem: null
    readonly property var context: courseItem ? courseItem.questionContext : null
    // What the activity asks of the student, shown before it starts; each
    // question may bring its own.
    property string instruction: ""
    property string title: courseItem ? courseItem.name : ""

    // Where the run stands, for the page's host.
    property alias phase: run.phase
    property alias questionIndex: run.questionIndex
    property alias questionCount: run.questionCount
    property alias questionHeard: run.questionHeard
    property alias lastOutcome: run.lastOutcome
    property alias countInBeat: run.countInBeat
    property alias runMark: run.mark
    property alias passed: run.passed
    property alias passMark: run.passMark
    property alias attributes: run.attributes
    property alias choiceQuestion: run.choiceQuestion
    readonly property string questionInstruction: instructionFor(attributes)
    // What the question context stored for the run, read once at its end,
    // and the activity's mark before the run.
    property real storedMark: -1
    property real ratingChange: 0
    property real earlierMark: -1
    property string errorText: ""
    // An answered question is being heard again: when the way on opens
    // again, the focus goes back to it.
    property bool replayingAnswered: false

    readonly property bool isTest: courseItem !== null && courseItem.type === CourseItem.Test
    readonly property bool isPractice: courseItem !== null && courseItem.type === CourseItem.Practice
    // The settings that name the input of each capture type.
    property var settings: runtime.settings
    // The source that hears the student for this question's capture type.
    readonly property string inputSource: sourceFor(attributes.captureType)
    readonly property bool keyboardInput: inputSource === "keyboard"
    readonly property bool clapping: Number(attributes.captureType) === 1
    // The start page speaks of the input that hears the first question.
    readonly property string startInstruction: {
        var first = questionCount > 0 && context ? context.question(0) : null
        var source = first && first.captureType !== undefined ? sourceFor(first.captureType)
                                                               : settings.input_default_clapping
        return InputWords.forInput(instruction, source === "keyboard")
    }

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
        if (run.holdingLock || (questionPlayer && questionPlayer.playing))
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

    QuestionRun {
        id: run
        objectName: "questionRun"
        test: runner.isTest
        beatsPerMeasure: questionSurface.score.beatsPerMeasure
        onQuestionSettled: runner.context.submitQuestionOutcome(index, outcome)
    }

    function sourceFor(captureType) {
        switch (Number(captureType)) {
        case 1: return settings.input_default_clapping
        case 2: return settings.input_default_singing
        case 3: return settings.input_default_playing
        default: return ""
        }
    }

    // A question's instruction (or the activity's) in the words of the input that hears it.
    function instructionFor(question) {
        var text = question.instruction !== undefined && String(question.instruction).length > 0
                   ? String(question.instruction) : instruction
        return InputWords.forInput(text, sourceFor(question.captureType) === "keyboard")
    }

    function focusControl() {
        switch (phase) {
        case "ready": startButton.forceActiveFocus(); break
        case "result": (continueButton.visible ? continueButton : startButton).forceActiveFocus(); break
        case "graded":
        case "refused": nextButton.forceActiveFocus(); break
        case "stopped": retryButton.forceActiveFocus(); break
        case "choice": playQuestionButton.forceActiveFocus(); break
        default: tapArea.forceActiveFocus()
        }
    }

    function load() {
        context.load()
        run.load(context.count)
    }

    function start() {
        earlierMark = context.mark
        context.start()
        storedMark = -1
        run.start()
        beginQuestion(0)
    }

    function beginQuestion(index) {
        errorText = ""
        if (!run.beginQuestion(index, index < questionCount ? context.question(index) : {})) {
            finishRun()
            return
        }
        const questionShown = questionSurface.show(attributes.question !== undefined ? String(attributes.question) : "")
        answerSurface.show(!choiceQuestion && attributes.answer !== undefined ? String(attributes.answer) : "")
        focusControl()
        if (choiceQuestion) {
            // Refused music would leave the previous question's in the player.
            if (!questionShown) {
                run.noteMusicRefused()
                focusControl()
                return
            }
            playChoice()
            return
        }
        engine.settings = attributes
        startEngine(false)
    }

    function startEngine(retry) {
        errorText = ""
        startWatchdog.restart()
        engine.start(retry)
    }

    // Settles the graded (or refused) question and moves to the next one, or to the result.
    function nextQuestion() {
        if (!run.settle())
            return
        startWatchdog.stop()
        questionPlayer.stop()
        beginQuestion(questionIndex + 1)
    }

    function retry() {
        if (!run.retry())
            return
        focusControl()
        startEngine(true)
    }

    function answerChoice(choice) {
        if (phase !== "choice" || !questionHeard)
            return
        questionPlayer.stop()
        if (run.choose(choice))
            graded()
    }

    function graded() {
        questionGraded(questionIndex, lastOutcome)
        focusControl()
    }

    // Aborts what plays and leaves the page usable; the question can be tried again.
    function stopQuestion() {
        startWatchdog.stop()
        if (questionPlayer)
            questionPlayer.stop()
        if (run.holdingLock && engine)
            engine.abort()
        if (run.stop())
            focusControl()
    }

    // Plays a choice question's music, again if the student asks (also once
    // answered, to check the answer by ear); its answers open once it has played.
    function playChoice() {
        if (!run.choicePlayable)
            return
        if (questionPlayer.playing) {
            questionPlayer.stop()
            return
        }
        errorText = ""
        replayingAnswered = phase === "graded"
        // Armed before play(): the player may report that it plays before
        // play() returns, and that report is what stops the watchdog.
        startWatchdog.restart()
        if (!questionPlayer.play()) {
            replayingAnswered = false
            startWatchdog.stop()
            run.noteHeard()
            errorText = qsTr("The question could not be played. Check the audio device in the settings.")
        }
    }

    function finishRun() {
        if (run.finish()) {
            context.submitMark(runMark)
            storedMark = context.mark
            ratingChange = context.ratingDelta
            if (passed && (courseItem.type === CourseItem.Exercise || courseItem.type === CourseItem.Test))
                courseItem.state = CourseItem.Completed
            runFinished(runMark, passed)
        }
        focusControl()
    }

    // A whole percentage for display.
    function percent(mark) {
        return Math.round(mark * 100)
    }

    function phaseText() {
        switch (phase) {
        case "listen": return qsTr("Listen to the question.")
        case "getReady": return qsTr("Get ready: your turn starts after the count-in.")
        case "yourTurn":
            if (keyboardInput)
                return qsTr("Your turn: tap along with the Space key.")
            return clapping ? qsTr("Your turn: clap along into the microphone.")
                            : qsTr("Your turn: sing or play into the microphone.")
        case "turnOver": return qsTr("Your turn is over: grading your answer.")
        case "stopped": return qsTr("Stopped. Try the question again when you are ready.")
        case "refused": return qsTr("This question cannot be shown: its music could not be read. "
                                    + "It does not count in your mark; go on to the next question.")
        case "choice":
            if (!questionHeard)
                return qsTr("Listen to the question: the answers open once it has played.")
            return attributes.prompt !== undefined ? String(attributes.prompt) : qsTr("What did you hear?")
        case "graded":
            if (choiceQuestion)
                return lastOutcome === 1 ? qsTr("Right.")
                                         : qsTr("Not right: the answer is \"%1\".").arg(attributes.choices[Number(attributes.answer)])
            if (run.bestOutcome > lastOutcome)
                return qsTr("Graded: %1 %. Your best try at this question, %2 %, is the one that counts.")
                       .arg(percent(lastOutcome)).arg(percent(run.bestOutcome))
            return qsTr("Graded: %1 %.").arg(percent(lastOutcome))
        case "result":
            if (runMark < 0)
                return qsTr("No question of this activity could be shown, so it has no mark.")
            // A practice session has no pass mark.
            if (isPractice)
                return qsTr("Session over: you scored %1 %.").arg(percent(runMark))
            return passed ? qsTr("Passed with %1 %.").arg(percent(runMark))
                          : qsTr("Not passed: %1 %; %2 % passes. Try again.")
                            .arg(percent(runMark)).arg(percent(passMark))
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
                   .arg(percent(storedMark)).arg(percent(earlierMark))
        else
            kept = qsTr("%1 % is now your mark for this activity.").arg(percent(storedMark))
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
        if (run.holdingLock) {
            if (engine)
                engine.abort()
            run.stop()
        }
    }

    // The engine's markers move the run on.
    Connections {
        target: runner.engine
        function onCountInBeat(index) {
            startWatchdog.stop()
            run.noteCountInBeat(index)
        }
        function onPlaybackBegin() {
            startWatchdog.stop()
            run.notePlaybackBegin()
        }
        function onPlaybackEnd() { run.notePlaybackEnd() }
        function onPreCapture() { run.notePreCapture() }
        function onCaptureBegin() { run.noteCaptureBegin() }
        function onTurnBeat(beat, beats) { run.noteTurnBeat(beat, beats) }
        function onUserInputBegin() {
            run.noteUserInputBegin()
            tapArea.forceActiveFocus()
        }
        function onUserInputEnd() { run.noteUserInputEnd() }
        function onFinished(score) {
            if (!run.holdingLock)
                return
            startWatchdog.stop()
            run.noteFinished(score)
            runner.graded()
        }
        function onMusicRefused() {
            if (!run.holdingLock)
                return
            startWatchdog.stop()
            run.noteMusicRefused()
            runner.focusControl()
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
                run.noteHeard()
        }
    }

    Timer {
        id: startWatchdog
        interval: runner.startTimeoutMs
        onTriggered: {
            if (runner.choiceQuestion) {
                runner.questionPlayer.stop()
                run.noteHeard()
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

    PageScrollView {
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
                text: runner.questionIndex >= 0 ? runner.questionInstruction : runner.startInstruction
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
                turnBeat: runner.phase === "yourTurn" ? run.turnBeat : 0
                turnBeats: run.turnBeats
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
                Accessible.name: runner.keyboardInput ? qsTr("Tap area: press Space to tap")
                                                      : qsTr("The question's music")
                Keys.onSpacePressed: {
                    if (run.tapsOpen && !event.isAutoRepeat)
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
                        caption: runner.keyboardInput ? qsTr("Tap these notes")
                                 : runner.clapping ? qsTr("Clap these notes") : qsTr("Sing or play these notes")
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
                    readonly property bool playing: runner.questionPlayer !== null && runner.questionPlayer.playing
                    text: playing ? qsTr("Stop")
                                                        : runner.questionHeard ? qsTr("Play the question again")
                                                                               : qsTr("Play the question")
                    // Heard again once answered, so that a wrong answer can be checked by ear.
                    available: run.choicePlayable
                    ownsLock: playing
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
                                  + (settled && index === run.chosenAnswer && !isAnswer ? qsTr(" (your choice)") : "")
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
                visible: runner.phase === "result" && runner.runMark >= 0
                text: visible ? runner.resultText() : ""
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
                    visible: run.holdingLock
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
                    visible: runner.phase === "stopped" || (run.retryAllowed && runner.phase === "graded")
                    spaceActivates: false
                    onClicked: runner.retry()
                }
                LockedButton {
                    id: nextButton
                    objectName: "nextQuestionButton"
                    text: runner.questionIndex + 1 < runner.questionCount ? qsTr("Next question") : qsTr("See the result")
                    visible: runner.phase === "graded" || runner.phase === "refused"
                    spaceActivates: false
                    onClicked: runner.nextQuestion()
                    // The replay holds the lock until it has ended or been stopped.
                    onEnabledChanged: {
                        if (enabled && runner.replayingAnswered) {
                            runner.replayingAnswered = false
                            if (runner.phase === "graded")
                                runner.focusControl()
                        }
                    }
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
