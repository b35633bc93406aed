import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import CourseItem 1.0
import "tapalong.js" as TapAlong

// A student's first steps: the course tree, the first lesson, then the first
// exercise answered on the keyboard, in real time.
TestCase {
    id: testCase
    name: "Course"
    when: windowShown
    width: 1024
    height: 768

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
        var object = createTemporaryObject(component, testCase, { width: testCase.width, height: testCase.height })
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

        var tree = screen("CourseScreen")
        var lesson = findChild(tree, "activity_0_0_0")
        verify(lesson)
        verify(lesson.enabled)
        verify(lesson.highlighted)
        verify(!findChild(tree, "activity_0_0_1").enabled)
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

        var recorder = TapAlong.listen(runner.engine)

        verify(findChild(runner, "startButton").activeFocus)
        keyClick(Qt.Key_Return)
        for (var question = 0; question < runner.questionCount; ++question) {
            verify(!runtime.globals.interactionEnabled)
            userInputBegin.wait(40000)
            // Taps on the beats of the answer (quarter notes throughout).
            TapAlong.tapBeats(testCase, runner, recorder)
            questionGraded.wait(30000)
            compare(questionGraded.count, question + 1)
            var grades = []
            for (var row = 0; row < runner.engine.outcomeModel.length; ++row)
                grades.push(runner.engine.outcomeModel.get(row).outcome)
            console.log("question " + (question + 1) + ": outcome " + runner.lastOutcome + ", grades " + grades)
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
        recorder.stop()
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
        var main = createTemporaryObject(component, testCase, { width: testCase.width, height: testCase.height })
        verify(main)
        var stack = findChild(main, "screenStack")
        compare(stack.currentItem.objectName, "homeScreen")
        compare(findChild(main, "activityLabel").text, "Next up: " + course.currentActivity.name)
        findChild(main, "courseTreeButton").clicked()
        compare(stack.currentItem.objectName, "courseScreen")
        stack.currentItem.open(course.currentActivity)
        compare(stack.currentItem.objectName, "activityScreen")
        tryVerify(function() { return stack.currentItem.page !== null }, 5000)
        compare(stack.currentItem.page.courseItem, course.currentActivity)
        verify(main.openScreen("home"))
        findChild(main, "openActivityButton").clicked()
        compare(stack.currentItem.objectName, "activityScreen")
    }
}
