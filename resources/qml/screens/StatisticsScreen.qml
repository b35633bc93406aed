import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// Rating progress, skill per subject, quiz and exam marks. Every read of a
// statistics model rebuilds it, so each is read once here and refreshed
// only through update().
Page {
    id: screen
    objectName: "statisticsScreen"
    Accessible.name: qsTr("Statistics")

    property var progressModel: runtime.stats.progress
    property var skillsModel: runtime.stats.skills
    property var quizModel: runtime.stats.quizMarks
    property var examModel: runtime.stats.examMarks

    function maxValue(model, length, floor) {
        var result = floor
        for (var i = 0; i < length; ++i)
            result = Math.max(result, Number(model.get(i).value))
        return result
    }

    function refresh() {
        runtime.stats.update(progressModel)
        runtime.stats.update(skillsModel)
        runtime.stats.update(quizModel)
        runtime.stats.update(examModel)
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.margins: 24
                Layout.bottomMargin: 0
                spacing: 12
                ScreenTitle {
                    Layout.fillWidth: true
                    text: qsTr("Statistics")
                }
                LockedButton {
                    objectName: "refreshButton"
                    text: qsTr("Refresh")
                    onClicked: screen.refresh()
                }
            }

            Label {
                Layout.leftMargin: 24
                text: qsTr("Rating progress")
                font.bold: true
                Accessible.name: text
            }
            Item {
                id: chart
                objectName: "progressChart"
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                Accessible.role: Accessible.Chart
                Accessible.name: qsTr("Rating progress chart")

                readonly property int count: screen.progressModel ? screen.progressModel.length : 0
                readonly property real top: screen.progressModel
                                            ? screen.maxValue(screen.progressModel, count, 1000) : 1000

                Rectangle {
                    anchors.fill: parent
                    color: screen.palette.base
                    border.color: screen.palette.mid
                }
                Row {
                    anchors.fill: parent
                    anchors.margins: 4
                    spacing: 1
                    Repeater {
                        objectName: "progressBars"
                        model: screen.progressModel
                        delegate: Rectangle {
                            width: Math.max(1, (chart.width - 8) / Math.max(1, chart.count) - 1)
                            height: (chart.height - 8) * Math.max(0, Number(model.value)) / chart.top
                            anchors.bottom: parent.bottom
                            color: screen.palette.highlight
                        }
                    }
                }
            }

            Label {
                Layout.leftMargin: 24
                text: qsTr("Skills")
                font.bold: true
                Accessible.name: text
            }
            Repeater {
                id: skillRows
                objectName: "skillRows"
                model: screen.skillsModel
                readonly property real top: screen.skillsModel
                                            ? screen.maxValue(screen.skillsModel, screen.skillsModel.length, 1) : 1
                delegate: RowLayout {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 12
                    Label {
                        Layout.preferredWidth: 120
                        text: model.subject
                        Accessible.name: text
                    }
                    ProgressBar {
                        objectName: "skillBar" + model.subject
                        Layout.fillWidth: true
                        from: 0
                        to: skillRows.top
                        value: Number(model.value)
                        Accessible.name: qsTr("%1 skill").arg(model.subject)
                    }
                    Label {
                        Layout.preferredWidth: 60
                        text: model.value
                        horizontalAlignment: Text.AlignRight
                        Accessible.name: text
                    }
                }
            }

            Label {
                Layout.leftMargin: 24
                text: qsTr("Quiz marks")
                font.bold: true
                Accessible.name: text
            }
            Label {
                Layout.leftMargin: 24
                visible: !screen.quizModel || screen.quizModel.length < 2
                text: qsTr("No quiz taken yet.")
                Accessible.name: text
            }
            Repeater {
                objectName: "quizRows"
                model: screen.quizModel
                // The first row is empty by design.
                delegate: Label {
                    Layout.leftMargin: 24
                    visible: index > 0
                    text: index > 0 ? qsTr("%1   %2 / %3   %4%").arg(model.timestamp).arg(model.grade)
                                      .arg(model.subject).arg(model.value) : ""
                    Accessible.name: text
                }
            }

            Label {
                Layout.leftMargin: 24
                text: qsTr("Exam marks")
                font.bold: true
                Accessible.name: text
            }
            Label {
                Layout.leftMargin: 24
                visible: !screen.examModel || screen.examModel.length < 2
                text: qsTr("No exam taken yet.")
                Accessible.name: text
            }
            Repeater {
                objectName: "examRows"
                model: screen.examModel
                delegate: Label {
                    Layout.leftMargin: 24
                    Layout.bottomMargin: index === screen.examModel.length - 1 ? 24 : 0
                    visible: index > 0
                    text: index > 0 ? qsTr("%1   %2   %3%").arg(model.timestamp).arg(model.grade).arg(model.value) : ""
                    Accessible.name: text
                }
            }
        }
    }
}
