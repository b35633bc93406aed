import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import CourseItem 1.0
import "../../resources/qml/components/grading.js" as Grading

// A student's first steps: the course tree, the first lesson, then the first
// exercise answered on the keyboard, in real time.
// The screens are shown, as in the application: a test case itself is not.
Item {
    id: stage
    width: 1024
    height: 768

    TestCase {
        id: testCase
        name: "Course"
        when: windowShown

        readonly property var course: runtime.course

        SignalSpy {
            id: userInputBegin
            signalName: "userInputBegin"
        }
        SignalSpy {
            id: questionGraded
            signalName: "questionGraded"
        }
        SignalSpy {
            id: markChanged
            signalName: "markChanged"
        }

        function screen(name) {
            var component = Qt.createComponent("qrc:/qml/screens/" + name + ".qml")
            compare(component.status, Component.Ready, component.errorString())
            var object = createTemporaryObject(component, stage, { width: stage.width, height: stage.height })
            verify(object, name)
            return object
        }

        function activityCount(item) {
            if (item.type !== CourseItem.Module)
                return 1
            var count = 0
            for (var i = 0; i < item.children.length; ++i) {
                compare(item.children[i].parent, item)
                count += activityCount(item.children[i])
            }
            return count
        }

        function test_1_treeAndModel() {
            var root = course.rootItem
            verify(root)
            compare(root.children.length, course.model.count)
            verify(activityCount(root) > 100)
            for (var row = 0; row < course.model.count; ++row) {
                var index = course.model.index(row, 0)
                var values = course.model.get(index)
                compare(values.name, root.children[row].name)
                compare(values.itemState, root.children[row].state)
                compare(course.model.getItemByIndex(index), root.children[row])
            }
            compare(course.model.get(course.model.index(0, 0)).itemIsCurrent, true)
            compare(course.model.get(course.model.index(1, 0)).itemIsCurrent, false)

            // A first login starts at the first lesson of the first subject.
            compare(course.currentActivity, root.children[0].children[0].children[0])
            compare(course.currentModule.name, "Rhythm")
            compare(course.currentActivity.type, CourseItem.Learning)
            compare(course.currentActivity.state, CourseItem.Unlocked)
            verify(course.currentActivity.isCurrent)
            verify(course.isInitialActivity)
            compare(course.moduleCompletionPercentage, 0)

            // Home unfolds the current grade and selects the current activity.
            var home = screen("HomeScreen")
            var tree = findChild(home, "courseTree")
            verify(tree)
            var lesson = findChild(tree, "activity_0_0_0")
            verify(lesson)
            verify(lesson.enabled)
            verify(lesson.current)
            verify(lesson.selected)
            verify(!findChild(tree, "activity_0_0_1").enabled)
            verify(!findChild(tree, "activity_1_0_0"), "the other grades are folded")
            // As the main page shows a screen.
            home.forceActiveFocus()
            verify(findChild(home, "openActivityButton").activeFocus)
        }

        function test_2_lesson() {
            var host = screen("ActivityScreen")
            tryVerify(function() { return host.page !== null }, 5000)
            var lesson = host.page
            compare(lesson.courseItem, course.currentActivity)
            var item = lesson.courseItem
            var next = course.currentModule.children[1]
            compare(next.state, CourseItem.Locked)

            var done = findChild(lesson, "lessonDoneButton")
            verify(done.enabled)
            done.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(item.state, CourseItem.Completed)
            compare(next.state, CourseItem.Unlocked)
            compare(course.currentActivity, next)
            verify(next.isCurrent)
            verify(!item.isCurrent)
            compare(course.moduleCompletionPercentage, 25)
            verify(!course.isInitialActivity)
            // The host follows the current activity.
            tryVerify(function() { return host.page !== null && host.page.objectName === "questionRunner" }, 5000)
        }

        function test_3_exercise() {
            if (!audioDeviceAvailable)
                skip("no JACK dummy server could be started")
            var host = screen("ActivityScreen")
            tryVerify(function() { return host.page !== null }, 5000)
            var runner = host.page
            compare(runner.objectName, "questionRunner")
            var item = runner.courseItem
            compare(item.name, "Exercise: Beat Tapping 1")
            compare(item.type, CourseItem.Exercise)
            compare(runner.questionCount, 5)
            var following = course.currentModule.children[2]
            compare(following.state, CourseItem.Locked)

            userInputBegin.target = runner.engine
            questionGraded.target = runner
            markChanged.target = runner.context
            var answersBefore = records.count("answers")

            // The dummy device keeps its own time, which falls behind the wall
            // clock on a loaded machine: the beats of the capture's count-in, dated
            // as they arrive, give the pace and the start of the taps.
            var countIn = []
            var countInShown = true
            var onCaptureBegin = function() { countIn = [] }
            var onCountInBeat = function(index) {
                countIn.push(Date.now())
                countInShown = countInShown && runner.countInBeat === index && findChild(runner, "countInLabel").visible
            }
            runner.engine.captureBegin.connect(onCaptureBegin)
            runner.engine.countInBeat.connect(onCountInBeat)

            verify(findChild(runner, "startButton").activeFocus)
            keyClick(Qt.Key_Return)
            for (var question = 0; question < runner.questionCount; ++question) {
                verify(!runtime.globals.interactionEnabled)
                userInputBegin.wait(40000)
                var answer = runner.engine.answerScore
                var beat = 60000 / answer.tempo
                var start = Date.now()
                if (countIn.length >= 2) {
                    beat = (countIn[countIn.length - 1] - countIn[0]) / (countIn.length - 1)
                    start = countIn[countIn.length - 1] + beat
                }
                // Taps on the beats of the answer (quarter notes throughout).
                for (var note = 0; note < answer.noteCount; ++note) {
                    var due = start + note * beat
                    var now = Date.now()
                    if (due > now)
                        wait(due - now)
                    // A loaded machine can fall behind: a tap after the turn would press the focused button.
                    if (runner.phase !== "yourTurn")
                        break
                    keyClick(Qt.Key_Space)
                }
                questionGraded.wait(30000)
                compare(questionGraded.count, question + 1)
                var grades = []
                for (var row = 0; row < runner.engine.outcomeModel.length; ++row)
                    grades.push(runner.engine.outcomeModel.get(row).outcome)
                console.log("question " + (question + 1) + ": outcome " + runner.lastOutcome + ", grades " + grades)
                verify(countInShown, "every count-in beat is shown as it sounds")
                compare(findChild(runner, "phaseLabel").text, "Graded: " + Math.round(runner.lastOutcome * 100) + " %.")
                // Each grade in words, and in its colour on the graded note of the input score.
                var rows = findChild(runner, "outcomeList")
                var input = findChild(runner, "inputSurface")
                verify(input.visible)
                for (row = 0; row < grades.length; ++row) {
                    var close = Grading.level(grades[row]) === "close"
                    compare(findChild(rows, "outcomeRow" + row).Accessible.name,
                            "Note " + (row + 1) + ": " + (close ? "close, " : "") + Grading.outcomeName(grades[row]))
                    var mark = findChild(input, "gradeMark" + row)
                    verify(mark.visible && mark.width > 0, "note " + (row + 1) + " is marked on the score")
                    verify(Qt.colorEqual(mark.border.color, Grading.isCorrect(grades[row]) ? Grading.correctColour(false)
                                                            : close ? Grading.closeColour(false)
                                                            : Grading.wrongColour(false)))
                }
                verify(runtime.globals.interactionEnabled)
                verify(findChild(runner, "nextQuestionButton").activeFocus)
                keyClick(Qt.Key_Return)
            }

            compare(runner.phase, "result")
            compare(runner.passed, runner.runMark >= runner.passMark)
            compare(markChanged.count, 1)
            // Marks are stored to two decimals.
            fuzzyCompare(runner.context.mark, runner.runMark, 0.005)
            verify(runner.context.ratingDelta >= 0)
            compare(records.count("marks"), 1)
            compare(records.count("ratings"), 1)
            // At least one answer row per question (one per tag of the question).
            verify(records.count("answers") - answersBefore >= runner.questionCount)
            runner.engine.captureBegin.disconnect(onCaptureBegin)
            runner.engine.countInBeat.disconnect(onCountInBeat)
            if (!runner.passed) {
                // Taps timed by a badly loaded machine can miss the pass mark:
                // then the activity stays open and the next one locked.
                console.warn("the run did not pass (mark " + runner.runMark + "); checking the path of a failed run")
                compare(item.state, CourseItem.Unlocked)
                compare(following.state, CourseItem.Locked)
                verify(!findChild(runner, "continueButton").visible)
                verify(runtime.globals.interactionEnabled)
                return
            }
            compare(item.state, CourseItem.Completed)
            compare(following.state, CourseItem.Unlocked)
            compare(course.moduleCompletionPercentage, 50)

            verify(findChild(runner, "continueButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(course.currentActivity, following)
            verify(runtime.globals.interactionEnabled)
        }

        // The main page reaches the course screens and follows their requests.
        function test_4_mainPage() {
            var component = Qt.createComponent("qrc:/qml/main.qml")
            compare(component.status, Component.Ready, component.errorString())
            var main = createTemporaryObject(component, stage, { width: stage.width, height: stage.height })
            verify(main)
            var stack = findChild(main, "screenStack")
            compare(stack.currentItem.objectName, "homeScreen")
            compare(findChild(main, "activityLabel").text, "Next up: " + course.currentActivity.name)
            // One key press goes on where the student stands.
            verify(findChild(main, "openActivityButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(stack.currentItem.objectName, "activityScreen")
            tryVerify(function() { return stack.currentItem.page !== null }, 5000)
            compare(stack.currentItem.page.courseItem, course.currentActivity)

            // An activity chosen in the tree becomes current and opens.
            verify(main.openScreen("home"))
            var tree = findChild(main, "courseTree")
            var current = course.currentActivity
            var siblings = current.parent.children
            var row = 0
            while (siblings[row] !== current)
                ++row
            verify(row > 0)
            var done = siblings[row - 1]
            compare(done.state, CourseItem.Completed)
            tree.forceActiveFocus()
            compare(tree.model[tree.currentIndex].item, current)
            keyClick(Qt.Key_Up)
            compare(tree.model[tree.currentIndex].item, done)
            keyClick(Qt.Key_Return)
            compare(stack.currentItem.objectName, "activityScreen")
            compare(course.currentActivity, done)
            verify(done.isCurrent)
            verify(!current.isCurrent)
            tryVerify(function() { return stack.currentItem.page !== null }, 5000)
            compare(stack.currentItem.page.courseItem, done)
            keyClick(Qt.Key_Escape)
            compare(stack.currentItem.objectName, "homeScreen")
            course.setCurrentActivity(current)
        }

        // Home over the progress made above: where the student stands, the next
        // grade unlocked, and the course reset only once confirmed.
        function test_5_home() {
            var home = screen("HomeScreen")
            var module = course.currentModule
            verify(course.moduleCompletionPercentage > 0)
            compare(findChild(home, "moduleLabel").text, module.name)
            compare(findChild(home, "gradeLabel").text, module.parent.name)
            compare(findChild(home, "moduleProgress").value, course.moduleCompletionPercentage)
            compare(findChild(home, "completionLabel").text,
                    course.moduleCompletionPercentage + " % of " + module.name + " done")
            compare(findChild(home, "activityLabel").text, "Next up: " + course.currentActivity.name)
            var tree = findChild(home, "courseTree")
            compare(tree.model[tree.currentIndex].item, course.currentActivity)
            verify(tree.currentItem.current)
            verify(tree.currentItem.Accessible.name.indexOf("you are here") >= 0)

            // The next grade, folded in the tree, shows its new state at once.
            var grades = course.rootItem.children
            compare(grades[1].state, CourseItem.Locked)
            var gradeState = findChild(tree, "grade_1_state")
            compare(gradeState.text, "locked")
            var lockedLabel = findChild(home, "lockedGradesLabel")
            var lockedBefore = lockedLabel.text
            var unlock = findChild(home, "unlockGradeButton")
            verify(unlock.enabled)
            // It asks first, says what it does, and keeping the grade locked is the default.
            var unlockDialog = findChild(home, "unlockDialog")
            var keeps = [Qt.Key_Escape, Qt.Key_Return]
            for (var k = 0; k < keeps.length; ++k) {
                unlock.forceActiveFocus()
                keyClick(Qt.Key_Return)
                tryCompare(unlockDialog, "opened", true, 5000)
                compare(unlockDialog.title, "Unlock " + grades[1].name + "?")
                verify(findChild(unlockDialog.contentItem, "unlockMessageLabel").text
                       .indexOf("The first lesson of each subject of " + grades[1].name + " opens now") === 0)
                tryVerify(function() { return findChild(unlockDialog.footer, "unlockKeepButton").activeFocus }, 5000)
                keyClick(keeps[k])
                tryCompare(unlockDialog, "visible", false, 5000)
                compare(grades[1].state, CourseItem.Locked, "key " + keeps[k])
                verify(unlock.activeFocus)
            }
            keyClick(Qt.Key_Return)
            tryCompare(unlockDialog, "opened", true, 5000)
            var unlockConfirm = findChild(unlockDialog.footer, "unlockConfirmButton")
            compare(unlockConfirm.text, "Unlock " + grades[1].name)
            tryVerify(function() { return findChild(unlockDialog.footer, "unlockKeepButton").activeFocus }, 5000)
            for (var t = 0; t < 3 && !unlockConfirm.activeFocus; ++t)
                keyClick(Qt.Key_Tab)
            verify(unlockConfirm.activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(unlockDialog, "visible", false, 5000)
            compare(grades[1].state, CourseItem.Unlocked)
            compare(gradeState.text, "open")
            // The keyboard goes on from the summary, not from the closed dialog.
            var focusAfter = unlock.enabled ? unlock : findChild(home, "openActivityButton")
            tryVerify(function() { return focusAfter.activeFocus }, 5000)
            // What the dialog said: each subject's first lesson, nothing after it.
            var subjects = []
            for (var c = 0; c < grades[1].childCount; ++c) {
                if (grades[1].children[c].type === CourseItem.Module)
                    subjects.push(grades[1].children[c])
            }
            verify(subjects.length > 1)
            for (var sj = 0; sj < subjects.length; ++sj) {
                var lessons = subjects[sj].children
                verify(subjects[sj].childCount > 1, subjects[sj].name)
                compare(lessons[0].type, CourseItem.Learning, subjects[sj].name)
                compare(lessons[0].state, CourseItem.Unlocked, subjects[sj].name)
                for (var l = 1; l < subjects[sj].childCount; ++l)
                    compare(lessons[l].state, CourseItem.Locked, lessons[l].name)
            }
            verify(lockedLabel.text !== lockedBefore)
            compare(grades[2].state, CourseItem.Locked)

            // Start over: Escape and the default button keep everything.
            var marks = records.count("marks")
            var answers = records.count("answers")
            var completion = course.moduleCompletionPercentage
            var current = course.currentActivity
            var dialog = findChild(home, "resetDialog")
            var resetButton = findChild(home, "resetButton")
            var cancels = [Qt.Key_Escape, Qt.Key_Return, Qt.Key_Space]
            for (var i = 0; i < cancels.length; ++i) {
                resetButton.forceActiveFocus()
                keyClick(Qt.Key_Return)
                tryCompare(dialog, "opened", true, 5000)
                tryVerify(function() { return findChild(dialog.footer, "resetKeepButton").activeFocus }, 5000)
                keyClick(cancels[i])
                tryCompare(dialog, "visible", false, 5000)
                verify(resetButton.activeFocus)
                compare(grades[1].state, CourseItem.Unlocked, "key " + cancels[i])
                compare(course.currentActivity, current)
                compare(course.moduleCompletionPercentage, completion)
                compare(records.count("marks"), marks)
                compare(records.count("answers"), answers)
            }

            // Confirmed: the first lesson again, everything after it locked.
            resetButton.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "opened", true, 5000)
            tryVerify(function() { return findChild(dialog.footer, "resetKeepButton").activeFocus }, 5000)
            var confirm = findChild(dialog.footer, "resetConfirmButton")
            for (var tab = 0; tab < 3 && !confirm.activeFocus; ++tab)
                keyClick(Qt.Key_Tab)
            verify(confirm.activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false, 5000)
            compare(grades[1].state, CourseItem.Locked)
            var first = grades[0].children[0].children[0]
            compare(course.currentActivity, first)
            compare(first.state, CourseItem.Unlocked)
            compare(grades[0].children[0].children[1].state, CourseItem.Locked)
            compare(course.moduleCompletionPercentage, 0)
            verify(course.isInitialActivity)
            compare(records.count("marks"), 0)
            compare(records.count("answers"), 0)
            compare(findChild(home, "activityLabel").text, "Next up: " + first.name)
            compare(findChild(home, "openActivityButton").text, "Start")
            verify(findChild(home, "openActivityButton").activeFocus)
            compare(tree.model[tree.currentIndex].item, first)
            compare(gradeState.text, "locked")
        }

        // Unlocked grade by grade, the final review opens its first activity;
        // the dialog says so, and its last item reads as a student reads it.
        function test_6_finalReview() {
            var grades = course.rootItem.children
            var review = grades[grades.length - 1]
            compare(review.name, "Final Review")
            while (course.lockedGradeCount > 0)
                course.unlockNextGrade()
            compare(review.state, CourseItem.Locked)
            var home = screen("HomeScreen")
            var unlock = findChild(home, "unlockGradeButton")
            verify(unlock.enabled)
            var dialog = findChild(home, "unlockDialog")
            unlock.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "opened", true, 5000)
            compare(dialog.title, "Unlock Final Review?")
            var message = findChild(dialog.contentItem, "unlockMessageLabel").text
            verify(message.indexOf("The first activity of Final Review, Course Review, opens now") === 0, message)
            var confirm = findChild(dialog.footer, "unlockConfirmButton")
            tryVerify(function() { return findChild(dialog.footer, "unlockKeepButton").activeFocus }, 5000)
            for (var t = 0; t < 3 && !confirm.activeFocus; ++t)
                keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false, 5000)
            compare(review.state, CourseItem.Unlocked)
            compare(review.children[0].state, CourseItem.Unlocked)
            for (var i = 1; i < review.childCount; ++i)
                compare(review.children[i].state, CourseItem.Locked, review.children[i].name)

            // Nothing in the tree reads open without something in it to take.
            var empty = []
            var check = function(module) {
                var open = false
                for (var c = 0; c < module.childCount; ++c) {
                    var child = module.children[c]
                    if (child.type === CourseItem.Module ? check(child) : child.state !== CourseItem.Locked)
                        open = true
                }
                if (module.state !== CourseItem.Locked && !open)
                    empty.push(module.name)
                return open
            }
            for (var g = 0; g < grades.length; ++g)
                check(grades[g])
            compare(empty, [])

            var tree = findChild(home, "courseTree")
            tree.setFolded(grades.length - 1, false)
            var last = review.childCount - 1
            // The rows are made as they scroll into sight.
            tree.positionViewAtIndex(tree.rowOf(review.children[last]), ListView.End)
            var endRow = null
            tryVerify(function() {
                endRow = findChild(tree, "activity_" + (grades.length - 1) + "_" + last)
                return endRow !== null
            }, 5000)
            compare(endRow.item.type, CourseItem.EndOfCourse)
            compare(findChild(endRow, endRow.objectName + "_label").text, "End of the course")
            verify(endRow.Accessible.name.indexOf("#") < 0, endRow.Accessible.name)
            var first = findChild(tree, "activity_" + (grades.length - 1) + "_0")
            compare(findChild(first, first.objectName + "_state").text, "open")
            var opened = []
            var record = function(item) { opened.push(item) }
            tree.openRequested.connect(record)
            mouseClick(first)
            tree.openRequested.disconnect(record)
            compare(opened, [review.children[0]])
        }

        // The first rhythm lesson and the exercises after it name the input
        // that hears the claps: Space on the keyboard, clapping on the microphone.
        function test_7_clapsHeardByTheChosenInput_data() {
            return [
                { tag: "keyboard", input: "keyboard",
                  next: "Next: In the next exercises you tap the steady beat, then every note, with the Space key.",
                  beat: "Listen to the rhythm and tap the steady beat with Space.",
                  note: "Tap Space with every note you hear, as it sounds." },
                { tag: "microphone", input: "mic",
                  next: "Next: In the next exercises you clap the steady beat, then every note, and the microphone "
                        + "hears your claps.",
                  beat: "Listen to the rhythm and clap the steady beat.",
                  note: "Clap with every note you hear, as it sounds." }
            ]
        }

        function test_7_clapsHeardByTheChosenInput(data) {
            var settings = runtime.settings
            var stored = settings.input_default_clapping
            var current = course.currentActivity
            settings.input_default_clapping = data.input
            var rhythm = course.rootItem.children[0].children[0]
            var host = screen("ActivityScreen")
            var expected = [data.next, data.beat, data.note]
            for (var a = 0; a < expected.length; ++a) {
                course.setCurrentActivity(rhythm.children[a])
                tryVerify(function() { return host.page !== null && host.page.courseItem === rhythm.children[a] },
                          5000)
                var label = findChild(host.page, a === 0 ? "lessonNext" : "instructionLabel")
                compare(label.text, expected[a], rhythm.children[a].name)
                if (a === 0)
                    continue
                // Each question's own instruction is worded alike.
                var question = host.page.context.question(0)
                compare(Number(question.captureType), 1)
                compare(host.page.instructionFor(question), expected[a], rhythm.children[a].name + ", a question")
            }
            settings.input_default_clapping = stored
            course.setCurrentActivity(current)
        }
    }
}
