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
