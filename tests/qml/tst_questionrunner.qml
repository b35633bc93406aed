import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import CourseItem 1.0
import "../../resources/qml/components"
import "../../resources/qml/components/grading.js" as Grading

// The question page over a stand-in engine and question context, driven by
// the engine's signals and the keyboard as a student drives it.
Item {
    id: host
    width: 800
    height: 600

    // What the page asked of the engine, in order.
    property var calls: []
    property int escapesPassedOn: 0
    property int otherClicks: 0

    // What every result says after the rating change.
    readonly property string ratingMeaning: " The skill rating measures how much of the whole course you answer well, "
        + "each kind of question by your 20 newest answers to it: it rises as you answer more of the course well "
        + "and falls when your answers are weaker than before."
    readonly property string melody: "[ \\meter<\"4/4\"> c/4 d/4 e/4 f/4 ]"
    readonly property var imitation: ({
        "question": melody, "answer": melody, "captureType": 1, "capturePlayback": false,
        "playbackMetronomeCountIn": true, "playbackMetronome": true,
        "captureMetronomeCountIn": true, "captureMetronome": true,
        "instruction": "Tap every note with Space."
    })
    readonly property var choice: ({
        "question": melody, "prompt": "Which scale?", "choices": ["minor", "whole tone", "major"], "answer": 2,
        "instruction": "Name the scale you hear."
    })

    // The harness keeps no settings: the inputs heard by default.
    readonly property var inputs: ({ "input_default_clapping": "keyboard", "input_default_singing": "mic" })

    function called(name) {
        host.calls = host.calls.concat([name])
    }

    Component {
        id: engineComponent
        QtObject {
            property var settings: ({})
            property var questionScore: null
            property var answerScore: null
            property var inputScore: null
            property ListModel outcomeModel: ListModel {
            }
            signal countInBeat(int index)
            signal playbackBegin()
            signal playbackEnd()
            signal preCapture()
            signal captureBegin()
            signal userInputBegin()
            signal userInputEnd()
            signal finished(real score)
            signal turnBeat(int beat, int beats)
            signal musicRefused()
            // The score refused the question's music, as the engine reports it.
            property bool refuses: false
            function start(retry) {
                host.called(retry ? "start retry" : "start")
                if (refuses)
                    musicRefused()
                return 0
            }
            function abort() {
                host.called("abort")
                return 0
            }
            function handleKeyPress() {
                host.called("tap")
            }
        }
    }

    // Plays a choice question's music as long as the test says, holding the
    // interaction lock while it plays as the page's score does: it reports
    // that it plays before play() returns.
    Component {
        id: playerComponent
        QtObject {
            property bool playing: false
            property bool playable: true
            // False: play() accepts the music, but no sound ever starts.
            property bool starts: true
            property int plays: 0
            function play() {
                if (playing || !playable)
                    return false
                plays += 1
                if (!starts)
                    return true
                runtime.globals.pushLock()
                playing = true
                return true
            }
            function stop() {
                if (!playing)
                    return
                playing = false
                runtime.globals.popLock()
            }
            Component.onDestruction: stop()
        }
    }

    Component {
        id: itemComponent
        QtObject {
            property string name: "Exercise: Scales"
            property int type: CourseItem.Exercise
            property int state: CourseItem.Unlocked
            property QtObject questionContext: QtObject {
                property var questions: []
                property int count: 0
                property real mark: -1
                property real ratingDelta: -1
                property var submitted: []
                function load() { count = questions.length }
                function start() {}
                function question(index) { return questions[index] }
                function submitQuestionOutcome(index, outcome) { submitted = submitted.concat([[index, outcome]]) }
                function submitMark(value) {
                    mark = Math.round(value * 100) / 100
                    ratingDelta = 3
                }
            }
        }
    }

    // Escape that the page lets through reaches the screen behind it.
    FocusScope {
        id: screen
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: host.escapesPassedOn += 1
    }

    Button {
        id: otherButton
        objectName: "otherButton"
        text: "Elsewhere"
        Accessible.name: text
        focusPolicy: Qt.StrongFocus
        onClicked: host.otherClicks += 1
    }

    TestCase {
        id: testCase
        name: "QuestionRunner"
        when: windowShown

        function init() {
            host.calls = []
            host.escapesPassedOn = 0
            host.otherClicks = 0
        }

        function cleanup() {
            compare(runtime.globals.interactionEnabled, true, "no lock is left behind")
        }

        function makeRunner(questions, type, inputs) {
            var item = createTemporaryObject(itemComponent, host, { "type": type === undefined ? CourseItem.Exercise : type })
            item.questionContext.questions = questions
            var runner = createTemporaryObject(Qt.createComponent("../../resources/qml/components/QuestionRunner.qml"),
                                               screen, { "width": host.width, "height": host.height,
                                                         "courseItem": item, "engineComponent": engineComponent,
                                                         "settings": inputs || host.inputs,
                                                         "questionPlayer": createTemporaryObject(playerComponent, host),
                                                         "instruction": "Listen, then answer." })
            verify(runner)
            runner.forceActiveFocus()
            compare(runner.questionCount, questions.length)
            return runner
        }

        function child(runner, name) {
            var found = findChild(runner, name)
            verify(found, name)
            return found
        }

        function startImitation(runner) {
            verify(child(runner, "startButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(host.calls, ["start"])
            compare(runner.phase, "listen")
            verify(!runtime.globals.interactionEnabled)
        }

        function test_countInShownBeatByBeat() {
            var runner = makeRunner([host.imitation])
            startImitation(runner)
            var label = child(runner, "countInLabel")
            verify(!label.visible)
            for (var beat = 1; beat <= 4; ++beat) {
                runner.engine.countInBeat(beat)
                verify(label.visible)
                compare(label.text, "Count-in: " + beat)
                compare(label.Accessible.name, "Count-in beat " + beat + " of 4")
            }
            runner.engine.playbackBegin()
            verify(!label.visible, "the count-in ends where the music begins")
            runner.engine.captureBegin()
            runner.engine.countInBeat(1)
            compare(label.text, "Count-in: 1")
            runner.engine.userInputBegin()
            verify(!label.visible, "the count-in ends where the turn begins")
            runner.stopQuestion()
        }

        function test_phasesInWords_data() {
            return [
                { tag: "listen", signals: [], phase: "listen", step: "Listen",
                  words: "Listen to the question." },
                { tag: "get ready", signals: ["playbackBegin", "playbackEnd", "preCapture"], phase: "getReady",
                  step: "Get ready", words: "Get ready: your turn starts after the count-in." },
                { tag: "your turn", signals: ["playbackBegin", "captureBegin", "userInputBegin"], phase: "yourTurn",
                  step: "Your turn", words: "Your turn: tap along with the Space key." },
                { tag: "your turn, microphone", signals: ["playbackBegin", "captureBegin", "userInputBegin"],
                  phase: "yourTurn", step: "Your turn", source: "mic", input: "Input: the microphone",
                  words: "Your turn: sing or play into the microphone." },
                { tag: "your turn, claps heard by the microphone",
                  signals: ["playbackBegin", "captureBegin", "userInputBegin"], phase: "yourTurn", step: "Your turn",
                  claps: "mic", input: "Input: the microphone", words: "Your turn: clap along into the microphone." }
            ]
        }

        function test_phasesInWords(data) {
            var singing = JSON.parse(JSON.stringify(host.imitation))
            singing.captureType = 2
            var runner = makeRunner([data.source === "mic" ? singing : host.imitation], undefined,
                                    { "input_default_clapping": data.claps || "keyboard",
                                      "input_default_singing": "mic" })
            startImitation(runner)
            for (var i = 0; i < data.signals.length; ++i)
                runner.engine[data.signals[i]]()
            compare(runner.phase, data.phase)
            compare(child(runner, "phaseLabel").text, data.words)
            // The current step is marked by more than its colour.
            var steps = ["listen", "getReady", "yourTurn", "graded"]
            for (var s = 0; s < steps.length; ++s) {
                var step = child(runner, "phaseStep_" + steps[s])
                compare(step.font.bold, steps[s] === data.phase, steps[s])
                compare(step.text.indexOf("\u25B6") === 0, steps[s] === data.phase, steps[s])
            }
            compare(child(runner, "phaseStep_" + data.phase).Accessible.name, data.step + ", now")
            compare(child(runner, "inputLabel").text, data.input || "Input: the keyboard (Space)")
            runner.stopQuestion()
        }

        function test_spaceDuringTheTurnTaps() {
            var runner = makeRunner([host.imitation])
            startImitation(runner)
            keyClick(Qt.Key_Space)
            compare(host.calls, ["start"], "no tap before the turn")

            // Focus wandered off to a button; the turn takes it back.
            otherButton.forceActiveFocus()
            runner.engine.playbackBegin()
            runner.engine.captureBegin()
            runner.engine.userInputBegin()
            verify(child(runner, "tapArea").activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            compare(host.calls, ["start", "tap", "tap"])
            compare(host.otherClicks, 0)

            // A held key repeats: that is still one tap.
            keyPress(Qt.Key_Space)
            keyEvents.autoRepeat(runner, Qt.Key_Space)
            keyEvents.autoRepeat(runner, Qt.Key_Space)
            keyRelease(Qt.Key_Space)
            compare(host.calls, ["start", "tap", "tap", "tap"])

            // A late tap just after the turn does not press the focused Next button.
            runner.engine.finished(0.5)
            compare(runner.phase, "graded")
            var next = child(runner, "nextQuestionButton")
            verify(next.activeFocus)
            keyClick(Qt.Key_Space)
            compare(runner.phase, "graded")
            compare(host.calls, ["start", "tap", "tap", "tap"])
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
        }

        function test_outcomeRowsInWords() {
            var runner = makeRunner([host.imitation])
            startImitation(runner)
            runner.engine.userInputBegin()
            // Right (the whole note), close (0.75 or 0.5 of it) and wrong, each in its words, mark and colour.
            var grades = [1, 3, 2, 10, 6, 9]
            var levels = ["right", "close", "close", "wrong", "close", "close"]
            var words = ["perfect", "close, a little late", "close, a little early", "wrong or missed",
                         "close, a little low", "close, very high"]
            var symbols = { "right": "\u2713", "close": "\u2248", "wrong": "\u2717" }
            for (var i = 0; i < grades.length; ++i)
                runner.engine.outcomeModel.append({ "outcome": grades[i] })
            var rows = child(runner, "outcomeList")
            var colours = {}
            for (i = 0; i < grades.length; ++i) {
                var row = child(rows, "outcomeRow" + i)
                compare(row.Accessible.name, "Note " + (i + 1) + ": " + words[i])
                compare(row.text, symbols[levels[i]] + " " + (i + 1) + ": " + words[i])
                if (colours[levels[i]] === undefined)
                    colours[levels[i]] = row.color
                verify(Qt.colorEqual(colours[levels[i]], row.color), "one colour per level")
            }
            verify(!Qt.colorEqual(colours.right, colours.wrong))
            verify(!Qt.colorEqual(colours.right, colours.close))
            verify(!Qt.colorEqual(colours.close, colours.wrong))
            verify(Qt.colorEqual(colours.right, Grading.correctColour(false)))
            verify(Qt.colorEqual(colours.wrong, Grading.wrongColour(false)))

            // As the engine writes the graded notes into the input score, each is marked in its colour.
            runner.engine.inputScore.gmnCode = host.melody
            var input = child(runner, "inputSurface")
            verify(input.visible)
            for (i = 0; i < 4; ++i) {
                var mark = child(input, "gradeMark" + i)
                verify(mark.visible && mark.width > 0, "note " + (i + 1))
                verify(Qt.colorEqual(mark.border.color, levels[i] === "right" ? Grading.correctColour(false)
                                                        : levels[i] === "close" ? Grading.closeColour(false)
                                                        : Grading.wrongColour(false)), "note " + (i + 1))
            }
            verify(!child(input, "gradeMark4").visible, "no note, no mark")
            runner.stopQuestion()
        }

        // Readable on the window of either palette and apart from each other.
        function test_gradingColours_data() {
            return [
                { tag: "light", window: "#efefef", dark: false },
                { tag: "dark", window: "#2a2a2a", dark: true }
            ]
        }

        function test_gradingColours(data) {
            var window = Qt.lighter(data.window, 1)
            compare(Grading.isDark(window), data.dark)
            var correct = Qt.lighter(Grading.correctColour(data.dark), 1)
            var wrong = Qt.lighter(Grading.wrongColour(data.dark), 1)
            var luminance = function(c) {
                var lin = function(v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
                return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
            }
            var contrast = function(a, b) {
                var la = luminance(a), lb = luminance(b)
                return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
            }
            verify(contrast(correct, window) >= 3, "correct on the window")
            verify(contrast(wrong, window) >= 3, "wrong on the window")
            verify(Math.abs(correct.g - wrong.g) + Math.abs(correct.r - wrong.r) > 0.5, "correct and wrong apart")
        }

        function test_leavingMidQuestion_data() {
            return [
                { tag: "Escape", how: "escape" },
                { tag: "page hidden", how: "hide" },
                { tag: "page destroyed", how: "destroy" }
            ]
        }

        function test_leavingMidQuestion(data) {
            var runner = makeRunner([host.imitation])
            startImitation(runner)
            runner.engine.playbackBegin()
            runner.engine.captureBegin()
            runner.engine.userInputBegin()
            if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else if (data.how === "hide")
                runner.visible = false
            else
                runner.destroy()
            tryVerify(function() { return host.calls.indexOf("abort") >= 0 }, 5000)
            compare(host.calls, ["start", "abort"])
            verify(runtime.globals.interactionEnabled)
            if (data.how !== "escape")
                return
            // The page stays, the question may be tried again; a second Escape goes back.
            compare(host.escapesPassedOn, 0)
            compare(runner.phase, "stopped")
            verify(child(runner, "retryButton").activeFocus)
            keyClick(Qt.Key_Escape)
            compare(host.escapesPassedOn, 1)
            child(runner, "retryButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(host.calls, ["start", "abort", "start retry"])
            runner.stopQuestion()
        }

        // An engine that never plays (no audio device) does not leave the page locked.
        function test_questionThatNeverPlays() {
            var runner = makeRunner([host.imitation])
            runner.startTimeoutMs = 50
            startImitation(runner)
            tryCompare(runner, "phase", "stopped", 5000)
            compare(host.calls, ["start", "abort"])
            verify(runtime.globals.interactionEnabled)
            verify(child(runner, "errorLabel").visible)
            verify(child(runner, "retryButton").activeFocus)
        }

        function test_retryNextAndResult_data() {
            return [
                { tag: "exercise passed", type: CourseItem.Exercise, retry: true, first: 0.4, second: 0.9, counts: 0.9,
                  last: 0.5, mark: 70, passes: true },
                { tag: "exercise failed", type: CourseItem.Exercise, retry: true, first: 0.4, second: 0.9, counts: 0.9,
                  last: 0.1, mark: 50, passes: false },
                { tag: "a worse retry keeps the better try", type: CourseItem.Exercise, retry: true, first: 0.8,
                  second: 0.3, counts: 0.8, last: 0.4, mark: 60, passes: true,
                  words: "Graded: 30 %. Your best try at this question, 80 %, is the one that counts." },
                { tag: "quiz: one attempt", type: CourseItem.Test, retry: false, first: 0.4, counts: 0.4, last: 0.5,
                  mark: 45, passes: false },
                { tag: "rerun replaces an earlier mark", type: CourseItem.Test, retry: false, first: 0.4, counts: 0.4,
                  last: 0.5, mark: 45, passes: false, earlier: 0.9,
                  stored: "45 % is now your mark for this activity, in place of your earlier 90 %. "
                          + "You passed it before, so it stays done. Your skill rating went up by 3 points."
                          + host.ratingMeaning }
            ]
        }

        function test_retryNextAndResult(data) {
            var runner = makeRunner([host.imitation, host.imitation], data.type)
            var item = runner.courseItem
            var context = item.questionContext
            if (data.earlier !== undefined) {
                context.mark = data.earlier
                item.state = CourseItem.Completed
            }
            startImitation(runner)
            runner.engine.finished(data.first)
            compare(runner.phase, "graded")
            compare(child(runner, "phaseLabel").text, "Graded: " + Math.round(data.first * 100) + " %.")
            compare(child(runner, "nextQuestionButton").text, "Next question")
            var retry = child(runner, "retryButton")
            compare(retry.visible, data.retry)
            if (data.retry) {
                retry.forceActiveFocus()
                keyClick(Qt.Key_Return)
                compare(host.calls, ["start", "start retry"])
                compare(runner.phase, "listen")
                compare(context.submitted, [], "a question settles when the student moves on")
                runner.engine.finished(data.second)
                compare(child(runner, "phaseLabel").text,
                        data.words || "Graded: " + Math.round(data.second * 100) + " %.")
            }
            keyClick(Qt.Key_Return)
            compare(context.submitted, [[0, data.counts]])
            compare(runner.questionIndex, 1)
            compare(child(runner, "progressLabel").text, "Question 2 of 2")

            runner.engine.finished(data.last)
            var next = child(runner, "nextQuestionButton")
            compare(next.text, "See the result")
            verify(next.activeFocus)
            keyClick(Qt.Key_Return)
            compare(context.submitted.length, 2)
            compare(runner.phase, "result")
            compare(runner.passed, data.passes)
            compare(Math.round(runner.runMark * 100), data.mark)
            compare(child(runner, "markLabel").text,
                    data.stored || data.mark + " % is now your mark for this activity. Your skill rating went up by 3 points."
                                   + host.ratingMeaning)
            compare(item.state, data.passes || data.earlier !== undefined ? CourseItem.Completed : CourseItem.Unlocked)
            compare(child(runner, "continueButton").visible, data.passes)
            verify(child(runner, data.passes ? "continueButton" : "startButton").activeFocus)
            verify(runtime.globals.interactionEnabled)
        }

        function test_choiceByDigitKey_data() {
            return [
                { tag: "right", key: Qt.Key_3, outcome: 1, words: "Right." },
                { tag: "wrong", key: Qt.Key_1, outcome: 0, words: "Not right: the answer is \"major\"." },
                { tag: "no such choice", key: Qt.Key_4, outcome: -1, words: "Which scale?" }
            ]
        }

        function test_choiceByDigitKey(data) {
            var runner = makeRunner([host.choice])
            keyClick(Qt.Key_Return)
            compare(runner.phase, "choice")
            compare(host.calls, [], "a choice question does not run the engine")
            verify(child(runner, "playQuestionButton").activeFocus)
            runner.questionPlayer.stop()
            verify(!child(runner, "phaseStrip").visible)
            compare(child(runner, "choiceButton0").text, "1. minor")
            keyClick(data.key)
            compare(runner.lastOutcome, data.outcome)
            compare(child(runner, "phaseLabel").text, data.words)
            if (data.outcome < 0)
                return
            compare(child(runner, "choiceButton2").text, "3. major (the answer)")
            verify(!child(runner, "retryButton").visible, "a choice is not tried again")
            verify(child(runner, "nextQuestionButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(runner.courseItem.questionContext.submitted, [[0, data.outcome]])
        }

        // Below the window's tool bar, an 800 x 600 window leaves the page this much.
        function test_fitsTheSmallestWindow_data() {
            var longer = JSON.parse(JSON.stringify(host.imitation))
            longer.question = "[ \\meter<\"4/4\"> c/4 d/4 e/4 f/4 | g/4 a/4 b/4 c2/4 | c2/4 b/4 a/4 g/4 | f/4 e/4 d/4 c/4 ]"
            longer.answer = longer.question
            var fiveChoices = JSON.parse(JSON.stringify(host.choice))
            fiveChoices.choices = ["major triad", "minor triad", "diminished triad", "augmented triad", "dominant seventh"]
            return [
                { tag: "graded answer", question: longer, grades: 16 },
                { tag: "answered choice", question: fiveChoices, choice: Qt.Key_5 }
            ]
        }

        function test_fitsTheSmallestWindow(data) {
            var runner = makeRunner([data.question])
            runner.height = 552
            keyClick(Qt.Key_Return)
            if (data.choice) {
                runner.questionPlayer.stop()
                keyClick(data.choice)
            } else {
                runner.engine.userInputBegin()
                for (var i = 0; i < data.grades; ++i)
                    runner.engine.outcomeModel.append({ "outcome": i % 3 === 0 ? 1 : 10 })
                runner.engine.inputScore.gmnCode = data.question.answer
                runner.engine.finished(0.3)
            }
            compare(runner.phase, "graded")
            var next = child(runner, "nextQuestionButton")
            tryVerify(function() { return next.mapToItem(runner, 0, 0).y > 0 }, 5000, "laid out")
            var outside = []
            var walk = function(item) {
                if (!item.visible)
                    return
                if (item.objectName.length > 0 && item.width > 0 && item.height > 0) {
                    var at = item.mapToItem(runner, 0, 0)
                    if (at.x < 0 || at.y < 0 || at.x + item.width > runner.width + 0.5 || at.y + item.height > runner.height + 0.5)
                        outside.push(item.objectName)
                }
                for (var c = 0; c < item.children.length; ++c)
                    walk(item.children[c])
            }
            walk(runner)
            compare(outside, [])
        }

        function test_choiceByClick() {
            var runner = makeRunner([host.choice])
            runner.start()
            runner.questionPlayer.stop()
            var button = child(runner, "choiceButton2")
            tryVerify(function() { return button.mapToItem(host, 0, 0).y > 0 }, 5000, "laid out")
            mouseClick(button)
            compare(runner.phase, "graded")
            compare(runner.lastOutcome, 1)
        }

        function test_instructionOnTheStartPageAndBesideEveryQuestion() {
            var own = JSON.parse(JSON.stringify(host.imitation))
            delete own.instruction
            var runner = makeRunner([host.imitation, host.choice, own])
            var label = child(runner, "instructionLabel")
            verify(label.visible)
            compare(label.text, "Listen, then answer.")
            compare(child(runner, "phaseLabel").text, "Press Start when you are ready.")
            startImitation(runner)
            compare(label.text, "Tap every note with Space.")
            runner.engine.finished(1)
            keyClick(Qt.Key_Return)
            compare(runner.phase, "choice")
            verify(label.visible)
            compare(label.text, "Name the scale you hear.")
            runner.questionPlayer.stop()
            keyClick(Qt.Key_3)
            keyClick(Qt.Key_Return)
            compare(runner.questionIndex, 2)
            compare(label.text, "Listen, then answer.", "a question without its own takes the activity's")
            runner.stopQuestion()
        }

        // Every instruction on the page names the input that listens: Space
        // where the keyboard hears the claps, clapping where the microphone
        // does, singing or playing for a pitched question.
        function test_instructionNamesTheInputThatListens_data() {
            var rhythm = "Listen to the rhythm and [tap the steady beat with Space|clap the steady beat]."
            return [
                { tag: "claps on the keyboard", captureType: 1, claps: "keyboard", instruction: rhythm,
                  start: "Listen to the rhythm and tap the steady beat with Space.",
                  question: "[Tap Space|Clap] with every note.", asked: "Tap Space with every note.",
                  turn: "Your turn: tap along with the Space key.", caption: "Tap these notes",
                  area: "Tap area: press Space to tap" },
                { tag: "claps on the microphone", captureType: 1, claps: "mic", instruction: rhythm,
                  start: "Listen to the rhythm and clap the steady beat.",
                  question: "[Tap Space|Clap] with every note.", asked: "Clap with every note.",
                  turn: "Your turn: clap along into the microphone.", caption: "Clap these notes",
                  area: "The question's music" },
                { tag: "singing on the microphone", captureType: 2, claps: "keyboard",
                  instruction: "Listen to the tune, then sing it back.",
                  start: "Listen to the tune, then sing it back.",
                  question: "Sing the scale.", asked: "Sing the scale.",
                  turn: "Your turn: sing or play into the microphone.", caption: "Sing or play these notes",
                  area: "The question's music" }
            ]
        }

        function test_instructionNamesTheInputThatListens(data) {
            var inputs = { "input_default_clapping": data.claps, "input_default_singing": "mic" }
            var first = JSON.parse(JSON.stringify(host.imitation))
            first.captureType = data.captureType
            delete first.instruction
            var second = JSON.parse(JSON.stringify(first))
            second.instruction = data.question
            var runner = makeRunner([first, second], undefined, inputs)
            runner.instruction = data.instruction
            var label = child(runner, "instructionLabel")
            compare(label.text, data.start, "the start page")
            startImitation(runner)
            compare(label.text, data.start, "a question without its own instruction")
            runner.engine.userInputBegin()
            compare(child(runner, "phaseLabel").text, data.turn)
            compare(child(runner, "answerSurfaceCaption").text, data.caption)
            compare(child(runner, "tapArea").Accessible.name, data.area)
            runner.engine.finished(1)
            keyClick(Qt.Key_Return)
            compare(runner.questionIndex, 1)
            compare(label.text, data.asked, "a question's own instruction")
            runner.stopQuestion()
        }

        // The phase the page shows, and whether Space reaches the engine, at
        // each marker of a 4/4 question in the engine's order.
        function test_phaseAndTapsFollowTheMarkers() {
            var runner = makeRunner([host.imitation])
            startImitation(runner)
            var steps = [
                { signal: "countInBeat", arg: 1, phase: "listen", taps: false },
                { signal: "countInBeat", arg: 4, phase: "listen", taps: false },
                { signal: "playbackBegin", phase: "listen", taps: false },
                { signal: "playbackEnd", phase: "listen", taps: false },
                { signal: "preCapture", phase: "getReady", taps: false },
                { signal: "countInBeat", arg: 1, phase: "getReady", taps: false },
                { signal: "captureBegin", phase: "getReady", taps: false },
                { signal: "countInBeat", arg: 3, phase: "getReady", taps: false },
                // The last count-in beat: a tap a little before beat 1 is graded.
                { signal: "countInBeat", arg: 4, phase: "getReady", taps: true },
                { signal: "userInputBegin", phase: "yourTurn", taps: true },
                { signal: "userInputEnd", phase: "turnOver", taps: false },
                { signal: "finished", arg: 0.5, phase: "graded", taps: false }
            ]
            var taps = 0
            for (var i = 0; i < steps.length; ++i) {
                var step = steps[i]
                if (step.arg !== undefined)
                    runner.engine[step.signal](step.arg)
                else
                    runner.engine[step.signal]()
                var what = step.signal + " " + (step.arg !== undefined ? step.arg : "")
                compare(runner.phase, step.phase, what)
                if (step.phase !== "graded")
                    child(runner, "tapArea").forceActiveFocus()
                keyClick(Qt.Key_Space)
                if (step.taps)
                    ++taps
                compare(host.calls.filter(function(call) { return call === "tap" }).length, taps, what)
            }
            compare(runner.phase, "graded", "Space pressed nothing")
        }

        // A turn without a count-in takes taps from the start of the capture.
        function test_tapsWithoutCountIn() {
            var plain = JSON.parse(JSON.stringify(host.imitation))
            plain.captureMetronomeCountIn = false
            var runner = makeRunner([plain])
            startImitation(runner)
            runner.engine.preCapture()
            keyClick(Qt.Key_Space)
            runner.engine.captureBegin()
            keyClick(Qt.Key_Space)
            compare(host.calls, ["start", "tap"])
            runner.stopQuestion()
        }

        // Space is the tapping key: on the question and result pages it presses
        // no button; Enter does.
        function test_spacePressesNoButton() {
            var runner = makeRunner([host.imitation, host.choice])
            keyClick(Qt.Key_Space)
            compare(runner.phase, "ready")
            startImitation(runner)
            runner.engine.userInputBegin()
            runner.engine.userInputEnd()
            keyClick(Qt.Key_Space)
            compare(host.calls, ["start"], "no tap after the turn")
            runner.engine.finished(0.5)
            for (var name of ["nextQuestionButton", "retryButton"]) {
                child(runner, name).forceActiveFocus()
                keyClick(Qt.Key_Space)
                keyClick(Qt.Key_Space)
                compare(runner.phase, "graded", name)
                compare(runner.questionIndex, 0, name)
            }
            compare(host.calls, ["start"])
            child(runner, "nextQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.phase, "choice")
            runner.questionPlayer.stop()
            var plays = runner.questionPlayer.plays
            keyClick(Qt.Key_Space)
            compare(runner.questionPlayer.plays, plays, "the play button")
            child(runner, "choiceButton2").forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(runner.phase, "choice", "a choice button")
            keyClick(Qt.Key_Return)
            compare(runner.phase, "graded")
            child(runner, "nextQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
            var focused = child(runner, runner.passed ? "continueButton" : "startButton")
            verify(focused.activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            compare(runner.phase, "result")
            compare(runner.courseItem.questionContext.submitted.length, 2)
        }

        // A choice question plays when shown; its answers open once it has
        // played, and it can be played again.
        function test_choiceAnswersOpenOncePlayed() {
            var runner = makeRunner([host.choice])
            keyClick(Qt.Key_Return)
            var player = runner.questionPlayer
            compare(player.plays, 1, "plays when shown")
            verify(player.playing)
            compare(child(runner, "phaseLabel").text, "Listen to the question: the answers open once it has played.")
            for (var i = 0; i < 3; ++i)
                verify(!child(runner, "choiceButton" + i).enabled, "answer " + (i + 1) + " before it played")
            keyClick(Qt.Key_3)
            compare(runner.phase, "choice", "a digit does not answer before it played")
            player.stop()
            compare(child(runner, "phaseLabel").text, "Which scale?")
            for (i = 0; i < 3; ++i)
                verify(child(runner, "choiceButton" + i).enabled, "answer " + (i + 1) + " after it played")
            var again = child(runner, "playQuestionButton")
            compare(again.text, "Play the question again")
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(player.plays, 2)
            verify(!runtime.globals.interactionEnabled, "the playback holds the lock")
            compare(again.text, "Stop")
            verify(again.enabled && again.activeFocus, "its own playback leaves Stop usable")
            verify(!child(runner, "choiceButton0").enabled, "the answers wait for the playback")
            keyClick(Qt.Key_Return)
            verify(!player.playing, "Enter on Stop stops it")
            verify(runtime.globals.interactionEnabled)
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(player.playing)
            mouseClick(again)
            verify(!player.playing, "a click on Stop stops it")
            keyClick(Qt.Key_3)
            compare(runner.lastOutcome, 1)
        }

        // Once answered, the question is heard again to check the answer by
        // ear; the next question waits for it to end or be stopped.
        function test_choiceHeardAgainOnceAnswered() {
            var runner = makeRunner([host.choice, host.choice])
            keyClick(Qt.Key_Return)
            var player = runner.questionPlayer
            player.stop()
            keyClick(Qt.Key_1)
            compare(runner.phase, "graded")
            var again = child(runner, "playQuestionButton")
            verify(again.visible && again.enabled)
            compare(again.text, "Play the question again")
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(player.plays, 2)
            compare(again.text, "Stop")
            compare(runner.phase, "graded", "the answer stays shown")
            compare(child(runner, "choiceButton2").text, "3. major (the answer)")
            verify(!child(runner, "nextQuestionButton").enabled)
            keyClick(Qt.Key_Return)
            verify(!player.playing)
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(player.playing, "and again")
            keyClick(Qt.Key_Escape)
            verify(!player.playing, "Escape stops it too")
            compare(host.escapesPassedOn, 0)
            child(runner, "nextQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.questionIndex, 1)
            compare(runner.courseItem.questionContext.submitted, [[0, 0]])
            verify(player.playing, "the next question plays when shown")
            player.stop()
        }

        // Heard again once answered, however the music ends, the question
        // hands the focus back to the way on: Enter goes on, it does not replay.
        function test_replayOfAnAnsweredChoiceGivesTheFocusBack_data() {
            return [
                { tag: "the music ends", questions: 2, end: "ends", next: "Next question" },
                { tag: "Stop by Enter", questions: 2, end: "enter", next: "Next question" },
                { tag: "stopped by Escape", questions: 2, end: "escape", next: "Next question" },
                { tag: "the last question", questions: 1, end: "ends", next: "See the result" }
            ]
        }

        function test_replayOfAnAnsweredChoiceGivesTheFocusBack(data) {
            var questions = []
            for (var i = 0; i < data.questions; ++i)
                questions.push(host.choice)
            var runner = makeRunner(questions)
            keyClick(Qt.Key_Return)
            var player = runner.questionPlayer
            player.stop()
            keyClick(Qt.Key_3)
            var next = child(runner, "nextQuestionButton")
            compare(next.text, data.next)
            verify(next.activeFocus)
            var again = child(runner, "playQuestionButton")
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(player.playing)
            verify(again.activeFocus, "Stop keeps the focus while the music plays")
            if (data.end === "ends")
                player.stop()
            else
                keyClick(data.end === "enter" ? Qt.Key_Return : Qt.Key_Escape)
            verify(!player.playing)
            verify(next.activeFocus, "the focus is back on " + data.next)
            compare(player.plays, 2)
            keyClick(Qt.Key_Return)
            compare(player.plays, data.questions > 1 ? 3 : 2, "Enter goes on instead of playing again")
            compare(runner.phase, data.questions > 1 ? "choice" : "result")
            player.stop()
        }

        // A question the score could not read is passed over: the run goes on,
        // and the question counts neither for nor against the student.
        function test_refusedMusic_data() {
            return [
                { tag: "first of two", refused: [true, false], submitted: [[1, 0.8]], mark: 0.8 },
                { tag: "every question", refused: [true, true], submitted: [], mark: -1 }
            ]
        }

        function test_refusedMusic(data) {
            var runner = makeRunner([host.imitation, host.imitation])
            var context = runner.courseItem.questionContext
            runner.startTimeoutMs = 50
            runner.engine.refuses = data.refused[0]
            keyClick(Qt.Key_Return)
            compare(runner.phase, "refused")
            verify(runtime.globals.interactionEnabled)
            compare(child(runner, "phaseLabel").text, "This question cannot be shown: its music could not be read. "
                    + "It does not count in your mark; go on to the next question.")
            verify(!child(runner, "retryButton").visible)
            var next = child(runner, "nextQuestionButton")
            compare(next.text, "Next question")
            verify(next.activeFocus)
            wait(200)
            compare(runner.phase, "refused", "no device fault is reported")
            verify(!child(runner, "errorLabel").visible)
            compare(host.calls, ["start"])

            runner.engine.refuses = data.refused[1]
            keyClick(Qt.Key_Return)
            compare(runner.questionIndex, 1)
            if (!data.refused[1]) {
                compare(runner.phase, "listen")
                runner.engine.finished(0.8)
            }
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
            compare(context.submitted, data.submitted)
            compare(context.mark, data.mark)
            if (data.mark < 0) {
                compare(child(runner, "phaseLabel").text, "No question of this activity could be shown, so it has no mark.")
                verify(!child(runner, "markLabel").visible)
                verify(child(runner, "startButton").activeFocus)
            } else {
                compare(child(runner, "phaseLabel").text, "Passed with 80 %.")
            }
        }

        // A choice question whose music the score refused is passed over, not
        // played with the music of the question before it.
        function test_refusedChoiceQuestion() {
            var broken = JSON.parse(JSON.stringify(host.choice))
            broken.question = "[ c1/4 d"
            var runner = makeRunner([host.choice, broken, host.choice])
            keyClick(Qt.Key_Return)
            var player = runner.questionPlayer
            player.stop()
            keyClick(Qt.Key_3)
            compare(runner.phase, "graded")
            var played = player.plays
            keyClick(Qt.Key_Return)
            compare(runner.questionIndex, 1)
            compare(runner.phase, "refused")
            compare(player.plays, played, "nothing is played")
            compare(child(runner, "phaseLabel").text, "This question cannot be shown: its music could not be read. "
                    + "It does not count in your mark; go on to the next question.")
            verify(!child(runner, "choiceButton0").visible)
            verify(child(runner, "nextQuestionButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(runner.questionIndex, 2)
            compare(runner.phase, "choice")
            player.stop()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
            compare(runner.courseItem.questionContext.submitted, [[0, 1], [2, 0]])
        }

        // Music the score takes but that holds no note is reported as music
        // that could not be read, by the page's own engine too, and never as
        // a device fault.
        function test_musicWithoutNotes_data() {
            return [
                { tag: "imitation, blanks", choice: false, music: "   " },
                { tag: "imitation, an empty voice", choice: false, music: "[ ]" },
                { tag: "choice, blanks", choice: true, music: "   " },
                { tag: "choice, an empty voice", choice: true, music: "[ ]" }
            ]
        }

        function test_musicWithoutNotes(data) {
            var empty = JSON.parse(JSON.stringify(data.choice ? host.choice : host.imitation))
            empty.question = data.music
            var item = createTemporaryObject(itemComponent, host)
            item.questionContext.questions = [empty]
            // The engine the page makes for itself.
            var runner = createTemporaryObject(Qt.createComponent("../../resources/qml/components/QuestionRunner.qml"),
                                               screen, { "width": host.width, "height": host.height,
                                                         "courseItem": item, "settings": host.inputs,
                                                         "questionPlayer": createTemporaryObject(playerComponent, host),
                                                         "startTimeoutMs": 50 })
            verify(runner)
            runner.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.phase, "refused")
            compare(runner.questionPlayer.plays, 0)
            compare(child(runner, "phaseLabel").text, "This question cannot be shown: its music could not be read. "
                    + "It does not count in your mark; go on to the next question.")
            verify(child(runner, "nextQuestionButton").activeFocus)
            verify(runtime.globals.interactionEnabled)
            wait(200)
            compare(runner.phase, "refused")
            verify(!child(runner, "errorLabel").visible, "no device fault is reported")
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
            compare(item.questionContext.submitted, [])
        }

        // The turn shows how much of it is left, beat by beat as the engine counts it.
        function test_turnProgress() {
            var runner = makeRunner([host.imitation])
            startImitation(runner)
            var bar = child(runner, "turnProgress")
            var label = child(runner, "turnProgressLabel")
            runner.engine.playbackBegin()
            runner.engine.preCapture()
            verify(!bar.visible && !label.visible, "not before the turn")
            runner.engine.userInputBegin()
            var seen = []
            for (var beat of [1, 5, 8]) {
                runner.engine.turnBeat(beat, 8)
                verify(bar.visible)
                seen.push(bar.position)
                compare(label.text, "Beat " + beat + " of 8")
                compare(label.Accessible.name, "Your turn: beat " + beat + " of 8")
            }
            compare(seen, [0.125, 0.625, 1])
            runner.engine.userInputEnd()
            verify(!bar.visible && !label.visible, "the turn is over")
            runner.engine.finished(1)
            compare(runner.phase, "graded")
            verify(!bar.visible)
        }

        // The start watchdog waits for the music to begin: once a choice
        // question has played, no device fault shows, however long the
        // student takes: after the first play, after Play again (before and
        // after answering) and on the result page.
        function test_noDeviceFaultOnceAChoicePlayed() {
            var runner = makeRunner([host.choice, host.choice])
            runner.startTimeoutMs = 100
            var player = runner.questionPlayer
            var error = child(runner, "errorLabel")
            var noFault = function(where) {
                wait(300)
                compare(runner.errorText, "", where)
                verify(!error.visible, where)
            }
            keyClick(Qt.Key_Return)
            compare(player.plays, 1)
            noFault("while the question plays")
            player.stop()
            noFault("once it has played")
            var again = child(runner, "playQuestionButton")
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(player.plays, 2)
            noFault("while it plays again")
            player.stop()
            noFault("once it has played again")
            keyClick(Qt.Key_3)
            compare(runner.phase, "graded")
            again.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(player.plays, 3)
            player.stop()
            noFault("played again once answered")
            child(runner, "nextQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(player.plays, 4)
            player.stop()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
            noFault("on the result page")
            compare(runner.courseItem.questionContext.submitted, [[0, 1], [1, 0]])
        }

        // Music the player accepted but that never starts is a device fault:
        // it is said once the watchdog runs out, and the answers open.
        function test_choiceThatNeverStarts() {
            var runner = makeRunner([host.choice])
            runner.startTimeoutMs = 100
            runner.questionPlayer.starts = false
            keyClick(Qt.Key_Return)
            compare(runner.questionPlayer.plays, 1)
            verify(!runner.questionHeard)
            tryVerify(function() { return runner.questionHeard }, 5000)
            compare(runner.errorText, "The question could not be played. Check the audio device in the settings.")
            verify(child(runner, "errorLabel").visible)
            verify(child(runner, "choiceButton0").enabled)
            verify(runtime.globals.interactionEnabled)
            // Tried again, the fault goes while it tries, and comes back when it still does not start.
            child(runner, "playQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.questionPlayer.plays, 2)
            compare(runner.errorText, "")
            tryCompare(runner, "errorText",
                       "The question could not be played. Check the audio device in the settings.", 5000)
            // Moving on drops the wait for music of a question left behind.
            keyClick(Qt.Key_3)
            compare(runner.phase, "graded")
            child(runner, "playQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.questionPlayer.plays, 3)
            child(runner, "nextQuestionButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(runner.phase, "result")
            wait(300)
            compare(runner.errorText, "", "no fault on the result page")
        }

        // Without sound the answers still open, and the page says why nothing played.
        function test_choiceThatCannotPlay() {
            var runner = makeRunner([host.choice])
            runner.questionPlayer.playable = false
            keyClick(Qt.Key_Return)
            verify(runner.questionHeard)
            verify(child(runner, "errorLabel").visible)
            verify(child(runner, "choiceButton0").enabled)
        }
    }
}
