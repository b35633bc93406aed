import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The page of an exercise or a test: its name; the question runner takes its questions.
FocusScope {
    id: page

    property var courseItem: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16

        Label {
            objectName: "exerciseTitle"
            text: page.courseItem ? page.courseItem.name : ""
            font.pixelSize: 22
            font.bold: true
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
