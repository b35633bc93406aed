import QtQuick 2.12
import QtTest 1.12
import "../../resources/qml/components"
import "../../resources/qml/components/pageurl.js" as PageUrl

TestCase {
    id: testCase
    name: "Components"
    when: windowShown

    LockedButton {
        id: button
        objectName: "testButton"
        text: "Play"
    }

    ScoreSurface {
        id: surface
        width: 400
        caption: "The question"
    }

    function test_pageUrl_data() {
        return [
            { tag: "resource", path: ":/qml/content/grade1/page.qml", url: "qrc:/qml/content/grade1/page.qml" },
            { tag: "resource with #", path: ":/qml/content/#practice#/page.qml",
              url: "qrc:/qml/content/%23practice%23/page.qml" },
            { tag: "file URL", path: "file:///course/#practice#/page.qml", url: "file:///course/#practice#/page.qml" },
            { tag: "plain path", path: "/course/a/page.qml", url: "/course/a/page.qml" },
            { tag: "empty", path: "", url: "" }
        ]
    }

    function test_pageUrl(data) {
        compare(PageUrl.pageUrl(data.path), data.url)
    }

    // What show() answers and whether the surface shows agree: music only where there is a note to play.
    function test_scoreSurfaceShowsWhatItPlays_data() {
        return [
            { tag: "melody", gmn: "[ \\meter<\"4/4\"> c/4 d/4 e/4 f/4 ]", plays: true },
            { tag: "empty", gmn: "", plays: false },
            { tag: "blank", gmn: "   ", plays: false },
            { tag: "no note", gmn: "[ ]", plays: false },
            { tag: "unreadable", gmn: "[ c/4 d/4", plays: false }
        ]
    }

    function test_scoreSurfaceShowsWhatItPlays(data) {
        // After music, so that a text that is refused cannot hide behind an empty surface.
        verify(surface.show("[ g/2 g/2 ]"))
        verify(surface.shown)
        compare(surface.show(data.gmn), data.plays)
        compare(surface.shown, data.plays)
    }

    function test_buttonFollowsTheLock() {
        verify(button.enabled)
        runtime.globals.pushLock()
        runtime.globals.pushLock()
        verify(!button.enabled)
        runtime.globals.popLock()
        verify(!button.enabled)
        runtime.globals.popLock()
        verify(button.enabled)
        button.available = false
        verify(!button.enabled)
        button.available = true
    }

    // The lock its own action holds leaves the button usable, to stop that action; not one held elsewhere.
    function test_buttonThatOwnsTheLock() {
        runtime.globals.pushLock()
        button.ownsLock = true
        verify(button.enabled)
        compare(button.opacity, 1)
        button.available = false
        verify(!button.enabled, "the page's own conditions still hold")
        button.available = true
        button.ownsLock = false
        verify(!button.enabled)
        runtime.globals.popLock()
        verify(button.enabled)
    }

    function test_buttonAnswersTheKeyboard() {
        var clicks = 0
        var count = function() { clicks += 1 }
        button.clicked.connect(count)
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        button.clicked.disconnect(count)
        compare(clicks, 2)
    }
}
