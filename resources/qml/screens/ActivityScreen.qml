import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"
import "../components/pageurl.js" as PageUrl

// The current activity's own page, handed its course item. Moving to
// another activity loads that one's page.
Page {
    id: screen
    objectName: "activityScreen"

    readonly property var activity: runtime.course.currentActivity
    readonly property alias page: loader.item

    Accessible.name: activity ? activity.name : qsTr("Activity")

    Loader {
        id: loader
        objectName: "activityLoader"
        anchors.fill: parent
        focus: true
        onLoaded: item.forceActiveFocus()
        onStatusChanged: {
            if (status === Loader.Error)
                console.warn("the page of " + screen.activity.name + " could not be loaded")
        }
    }

    // The page gets its item before it completes, so it can start from it.
    function show() {
        if (activity)
            loader.setSource(PageUrl.pageUrl(activity.fsPath), { "courseItem": activity })
        else
            loader.source = ""
    }
    onActivityChanged: show()
    Component.onCompleted: show()

    Label {
        objectName: "activityMissingLabel"
        anchors.centerIn: parent
        visible: loader.status === Loader.Error || screen.activity === null
        text: screen.activity === null ? qsTr("There is no current activity.")
                                       : qsTr("This activity's page could not be opened.")
        Accessible.name: text
    }
}
