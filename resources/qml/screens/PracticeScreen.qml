import QtQuick 2.12
import QtQuick.Controls 2.12
import "../components"
import "../components/pageurl.js" as PageUrl

// The practice page of the course content, on the practice facade's item.
Page {
    id: screen
    objectName: "practiceScreen"
    Accessible.name: qsTr("Practice")

    readonly property var activity: runtime.practice.activity
    readonly property alias page: loader.item

    Loader {
        id: loader
        objectName: "practiceLoader"
        anchors.fill: parent
        focus: true
        onLoaded: item.forceActiveFocus()
        Component.onCompleted: {
            if (screen.activity)
                setSource(PageUrl.pageUrl(screen.activity.fsPath), { "courseItem": screen.activity })
        }
    }

    Label {
        objectName: "practiceMissingLabel"
        anchors.centerIn: parent
        visible: loader.status === Loader.Error || screen.activity === null
        text: qsTr("Practice is not available.")
        Accessible.name: text
    }
}
