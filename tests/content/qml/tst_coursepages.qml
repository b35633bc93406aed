import QtQuick 2.12
import QtTest 1.2

Item {
    id: host
    width: 800
    height: 600

    TestCase {
        name: "CoursePages"
        when: windowShown

        function test_everyPageLoadsWithoutWarnings() {
            verify(coursePages.length > 100, "the course's pages were found")
            pageWarnings.take()
            for (var i = 0; i < coursePages.length; ++i) {
                var component = Qt.createComponent(coursePages[i])
                compare(component.status, Component.Ready, coursePages[i] + ": " + component.errorString())
                var page = component.createObject(host, { "width": host.width, "height": host.height })
                verify(page !== null, coursePages[i])
                wait(0)
                page.destroy()
                compare(pageWarnings.take(), [], coursePages[i])
            }
        }

        function test_lessonShowsItsExamples() {
            var lesson = coursePages.filter(function (url) { return url.indexOf("grade_1/00_rhythm/00_") >= 0 })[0]
            var page = Qt.createComponent(lesson).createObject(host, { "width": host.width, "height": host.height })
            verify(page.title.length > 0)
            verify(page.paragraphs.length >= 2)
            verify(page.examples.length >= 1)
            var score = findChild(page, "exampleScore")
            verify(score !== null)
            verify(score.noteCount > 0, "the example's music was read")
            page.destroy()
        }
    }
}
