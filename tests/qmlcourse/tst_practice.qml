import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12

// Practice and statistics as a student sees them, over generated learner
// records: the practice items with their progress and recommendations, a
// drawn session, a practice session tapped on the keyboard, then the
// statistics screen.
TestCase {
    id: testCase
    name: "Practice"
    when: windowShown
    width: 1024
    height: 768

    readonly property var practice: runtime.practice

    readonly property var itemOrders: ({
        "Rhythm": ["Beat Tapping", "Note Tapping", "Rhythm Tapping", "Rhythm Imitation", "Meter Recognition"],
        "Melody": ["Pitch Comparison", "Pitch Singing", "Motion Recognition", "Scale Recognition", "Scale Singing",
                   "Interval Recognition", "Interval Singing", "Harmonic Intervals", "Sight Singing",
                   "Melody Imitation"],
        "Harmony": ["Arpeggio Singing", "Chord Recognition", "Inversion Recognition", "Cadence Recognition",
                    "Chord Progressions"]
    })
    // A first login opens the first grade: the items that begin there.
    readonly property var openItems: ["Beat Tapping", "Note Tapping", "Pitch Comparison", "Pitch Singing",
        "Chord Recognition", "Arpeggio Singing"]
    // The items of the open exercises the student is weakest in. The weak
    // exercises of the locked second grade ("Rhythm Tapping", "Motion
    // Recognition") are recommended as well, but never preselected.
    readonly property var recommendedItems: ["Note Tapping", "Pitch Comparison", "Chord Recognition"]

    SignalSpy {
        id: userInputBegin
        signalName: "userInputBegin"
    }
    SignalSpy {
        id: questionGraded
        signalName: "questionGraded"
    }

    function screen(name) {
        var component = Qt.createComponent("qrc:/qml/screens/" + name + ".qml")
        compare(component.status, Component.Ready, component.errorString())
        var object = createTemporaryObject(component, testCase, { width: testCase.width, height: testCase.height })
        verify(object, name)
        return object
    }

    function practicePage() {
        var host = screen("PracticeScreen")
        tryVerify(function() { return host.page !== null }, 5000)
        compare(host.page.objectName, "practicePage")
        return host.page
    }

    function rows(model) {
        var list = []
        for (var i = 0; i < model.length; ++i)
            list.push(model.get(i))
        return list
    }

    // Taps Space on every beat of the answer. The dummy device keeps its own
    // time, which falls behind the wall clock on a loaded machine: the beats
    // of the capture's count-in, dated as they arrive, give the pace and the
    // start of the taps.
    function tapBeats(runner, countIn) {
        var answer = runner.engine.answerScore
        var beat = 60000 / answer.tempo
        var start = Date.now()
        if (countIn.length >= 2) {
            beat = (countIn[countIn.length - 1] - countIn[0]) / (countIn.length - 1)
            start = countIn[countIn.length - 1] + beat
        }
        for (var note = 0; note < answer.noteCount; ++note) {
            var due = start + note * beat
            var now = Date.now()
            if (due > now)
                wait(due - now)
            // A loaded machine can fall behind: the turn may be over.
            if (runner.phase !== "yourTurn")
                break
            keyClick(Qt.Key_Space)
        }
    }

    function dateText(date) {
        return Qt.formatDate(date, "yyyy-MM-dd")
    }

    function test_1_itemsProgressAndRecommendations() {
        var page = practicePage()
        var progress = fixture.progress()
        var groups = rows(practice.model)
        compare(groups.map(function(group) { return group.groupName }), ["Rhythm", "Melody", "Harmony"])
        var shownProgress = 0
        for (var g = 0; g < groups.length; ++g) {
            var group = groups[g].groupName
            var items = rows(groups[g].itemModel)
            compare(items.map(function(item) { return item.itemName }), itemOrders[group], group)
            for (var i = 0; i < items.length; ++i) {
                var name = items[i].itemName
                var expected = progress[group + "/" + name]
                verify(expected !== undefined, name)
                fuzzyCompare(items[i].itemProgress, expected, 1e-9, name)
                compare(items[i].itemLocked, openItems.indexOf(name) < 0, name)
                compare(items[i].itemSelected, recommendedItems.indexOf(name) >= 0, name)

                var box = findChild(page, "itemCheck_" + name)
                verify(box, name)
                compare(box.checked, items[i].itemSelected, name)
                compare(box.enabled, !items[i].itemLocked, name)
                fuzzyCompare(findChild(page, "itemProgress_" + name).value, expected, 1e-9, name)
                if (expected > 0 && expected < 1)
                    ++shownProgress
            }
        }
        // The records give most items a progress of their own.
        verify(shownProgress > 10, shownProgress)

        // The stored ratings: two practice sessions, the newest rating a course one.
        compare(practice.totalSessions, 2)
        compare(practice.totalSkillPoints, 295)
        compare(dateText(practice.lastPracticeDate), "2026-11-20")
        compare(practice.lastPracticePoints, -1)
        compare(findChild(page, "totalSessionsLabel").text, "2")
        compare(findChild(page, "totalSkillPointsLabel").text, "295")
        compare(findChild(page, "lastPracticePointsLabel").text, "-1")
        verify(findChild(page, "practiceStartButton").enabled)

        // A locked item checked by the preselection (an open exercise of a
        // later grade can do that) is not left checked and greyed out: the
        // student can uncheck it, and a session never draws from it.
        var rhythm = practice.model.get(0).itemModel
        var row = itemOrders["Rhythm"].indexOf("Rhythm Tapping")
        verify(rows(rhythm)[row].itemLocked)
        verify(rhythm.setData(rhythm.index(row, 0), true, 268))
        var lockedBox = findChild(page, "itemCheck_Rhythm Tapping")
        verify(lockedBox.checked)
        verify(lockedBox.enabled)
        page.updateSelection()
        compare(page.selection, recommendedItems.length)
        verify(practice.prepare(10, true))
        compare(fixture.drawn(practice).map(function(variant) { return variant.split("@")[0] }),
                [0, 0, 0, 1, 1, 1, 2, 2, 2, 2].map(function(i) { return fixture.weakOpen[i] }))
        lockedBox.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(!lockedBox.checked)
        verify(!lockedBox.enabled)
        verify(!rows(rhythm)[row].itemSelected)
    }

    // Ten questions over the three preselected items, item after item in
    // group order, shares 3, 3 and 4, each from the item's open exercise.
    function test_2_tenQuestions() {
        practice.load()
        verify(practice.prepare(10, true))
        compare(practice.activity.questionContext.count, 10)
        var drawn = fixture.drawn(practice)
        var expected = []
        var shares = [3, 3, 4]
        for (var i = 0; i < shares.length; ++i) {
            for (var n = 0; n < shares[i]; ++n)
                expected.push(fixture.weakOpen[i])
        }
        compare(drawn.map(function(variant) { return variant.split("@")[0] }), expected)
        for (var q = 0; q < drawn.length; ++q) {
            var parts = drawn[q].split("@")
            verify(fixture.tags(parts[0]).indexOf(parts[1]) >= 0, drawn[q])
        }
    }

    function test_3_tappedSession() {
        if (!audioDeviceAvailable)
            skip("no JACK dummy server could be started")
        var sessionsBefore = practice.totalSessions
        var page = practicePage()
        var start = findChild(page, "practiceStartButton")

        // Only "Beat Tapping": the recommended items unticked, by keyboard.
        for (var i = 0; i < recommendedItems.length; ++i) {
            var box = findChild(page, "itemCheck_" + recommendedItems[i])
            verify(box.checked, recommendedItems[i])
            box.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(!box.checked, recommendedItems[i])
        }
        verify(!start.enabled, "Start with nothing selected")
        var beatTapping = findChild(page, "itemCheck_Beat Tapping")
        beatTapping.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(beatTapping.checked)
        verify(start.enabled)

        var count = findChild(page, "questionCount")
        count.forceActiveFocus()
        for (var press = 0; press < 20 && count.value > 1; ++press)
            keyClick(Qt.Key_Down)
        compare(count.value, 1)

        var ratingBefore = fixture.skillRating()
        start.forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(page.running)
        var drawn = fixture.drawn(practice)
        compare(drawn.length, 1)
        compare(drawn[0].split("@")[0], "grade_1/rhythm/beat_tapping")

        var runner = findChild(page, "practiceRunner")
        compare(runner.questionCount, 1)
        userInputBegin.target = runner.engine
        questionGraded.target = runner
        var countIn = []
        var onCaptureBegin = function() { countIn = [] }
        var onCountInBeat = function() { countIn.push(Date.now()) }
        runner.engine.captureBegin.connect(onCaptureBegin)
        runner.engine.countInBeat.connect(onCountInBeat)
        verify(findChild(runner, "startButton").activeFocus)
        keyClick(Qt.Key_Return)
        userInputBegin.wait(40000)
        tapBeats(runner, countIn)
        questionGraded.wait(30000)
        runner.engine.captureBegin.disconnect(onCaptureBegin)
        runner.engine.countInBeat.disconnect(onCountInBeat)
        console.log("practice question: outcome " + runner.lastOutcome)
        verify(findChild(runner, "nextQuestionButton").activeFocus)
        keyClick(Qt.Key_Return)
        compare(runner.phase, "result")
        // A practice has no pass mark to pass or miss.
        var ending = findChild(runner, "phaseLabel").text
        verify(ending.indexOf("Session over: you scored ") === 0, ending)
        // Passed or not, practice leaves the course where it was: no Continue into it.
        verify(!findChild(runner, "continueButton").visible)

        // The session is stored as a practice rating, its change the points.
        var delta = fixture.skillRating() - ratingBefore
        compare(runner.context.ratingDelta, delta)
        compare(practice.totalSessions, sessionsBefore + 1)
        compare(practice.lastPracticePoints, delta)
        compare(practice.totalSkillPoints, fixture.skillRating())
        compare(dateText(practice.lastPracticeDate), dateText(new Date()))
        var ratings = fixture.ratings()
        compare(ratings[ratings.length - 1].rating, fixture.skillRating())
        compare(ratings[ratings.length - 1].practice, true)

        var back = findChild(page, "backToPracticeButton")
        back.forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(!page.running)
        compare(findChild(page, "totalSessionsLabel").text, String(sessionsBefore + 1))
        compare(findChild(page, "lastPracticePointsLabel").text, String(delta))
    }

    function test_4_statistics() {
        var statistics = screen("StatisticsScreen")
        var ratings = fixture.ratings()
        compare(statistics.ratings.length, ratings.length + 1)
        compare(statistics.ratings[0].x, 0)
        compare(statistics.ratings[0].y, 0)
        for (var i = 0; i < ratings.length; ++i) {
            compare(statistics.ratings[i + 1].x, i + 1)
            compare(statistics.ratings[i + 1].y, ratings[i].rating)
        }

        var skills = fixture.skills()
        compare(statistics.skills.map(function(row) { return row.subject }), ["Rhythm", "Melody", "Harmony"])
        for (var s = 0; s < statistics.skills.length; ++s) {
            var subject = statistics.skills[s].subject
            compare(statistics.skills[s].value, skills[subject], subject)
            verify(skills[subject] > 0, subject)
        }

        var lists = { "quiz": statistics.quizMarks, "exam": statistics.examMarks }
        for (var kind in lists) {
            var expected = fixture.shownMarks(kind)
            var shown = lists[kind]
            compare(shown.length, expected.length, kind)
            for (var m = 0; m < expected.length; ++m) {
                for (var role in expected[m])
                    compare(shown[m][role], expected[m][role], kind + " " + m + " " + role)
            }
        }

        // A rating stored while the screen is open shows after Refresh.
        fixture.addRating(777, false)
        compare(statistics.ratings.length, ratings.length + 1)
        var refresh = findChild(statistics, "refreshButton")
        refresh.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(statistics.ratings.length, ratings.length + 2)
        compare(statistics.ratings[ratings.length + 1].y, 777)
    }
}
