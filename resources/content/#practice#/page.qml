import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Lessons 1.0

// Practice outside the course order: pick items, start a session of drawn
// questions, and see the practice statistics.
Page {
    id: page
    objectName: "practicePage"
    Accessible.name: qsTr("Practice")

    // Handed over by the host like any activity page's; the session runs
    // on the practice facade's own item.
    property var courseItem: null
    readonly property var practice: runtime.practice
    property bool running: false

    function start() {
        if (!practice.prepare(countBox.value, true))
            return false
        runner.load()
        running = true
        runner.forceActiveFocus()
        return true
    }

    // Escape leaves a session for the list of items, then the screen.
    Keys.onEscapePressed: {
        if (running)
            back()
        else
            event.accepted = false
    }

    function back() {
        runner.stopQuestion()
        running = false
        practice.load()
        updateSelection()
        practiceStart.forceActiveFocus()
    }

    // Counts the checked items of every group that a session draws from, for Start.
    function selectedCount() {
        var groups = practice.model
        var total = 0
        for (var g = 0; g < groups.length; ++g) {
            var items = groups.get(g).itemModel
            for (var i = 0; i < items.length; ++i)
                total += items.get(i).itemSelected && !items.get(i).itemLocked ? 1 : 0
        }
        return total
    }

    property int selection: 0
    function updateSelection() { selection = selectedCount() }

    Component.onCompleted: {
        practice.load()
        updateSelection()
    }

    PageScrollView {
        anchors.fill: parent
        visible: !page.running

        ColumnLayout {
            width: parent.width
            spacing: 12

            Label {
                Layout.margins: 24
                Layout.bottomMargin: 0
                text: qsTr("Practice")
                font.pixelSize: 26
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // Above the items, so that Start is in sight in the smallest window.
            RowLayout {
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 12
                Label { text: qsTr("Questions"); Accessible.name: text }
                SpinBox {
                    id: countBox
                    objectName: "questionCount"
                    from: 1
                    to: 50
                    value: 10
                    editable: true
                    Accessible.name: qsTr("Number of questions")
                }
                Button {
                    id: practiceStart
                    objectName: "practiceStartButton"
                    text: qsTr("Start")
                    enabled: page.selection > 0 && runtime.globals.interactionEnabled
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: page.start()
                }
            }
            GridLayout {
                objectName: "practiceStatistics"
                Layout.leftMargin: 24
                columns: 2
                columnSpacing: 12
                Label { text: qsTr("Sessions"); Accessible.name: text }
                Label { objectName: "totalSessionsLabel"; text: page.practice.totalSessions; Accessible.name: qsTr("Sessions: %1").arg(text) }
                Label { text: qsTr("Skill points"); Accessible.name: text }
                Label { objectName: "totalSkillPointsLabel"; text: page.practice.totalSkillPoints; Accessible.name: qsTr("Skill points: %1").arg(text) }
                Label { text: qsTr("Last practice"); Accessible.name: text }
                Label {
                    objectName: "lastPracticeDateLabel"
                    text: isNaN(page.practice.lastPracticeDate) ? qsTr("never")
                                                                 : page.practice.lastPracticeDate.toLocaleDateString()
                    Accessible.name: qsTr("Last practice: %1").arg(text)
                }
                Label { text: qsTr("Last session points"); Accessible.name: text }
                Label { objectName: "lastPracticePointsLabel"; text: page.practice.totalSessions > 0 ? page.practice.lastPracticePoints : qsTr("none yet"); Accessible.name: qsTr("Last session points: %1").arg(text) }
            }
            Label {
                objectName: "skillPointsMeaning"
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Skill points are your skill rating: it measures how much of the whole course you "
                           + "answer well, each kind of question by your 20 newest answers to it.")
                Accessible.name: text
            }

            Repeater {
                objectName: "groupRepeater"
                model: page.practice.model
                delegate: ColumnLayout {
                    readonly property string groupTitle: model.groupName
                    readonly property var items: model.itemModel
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 4
                    Label {
                        text: groupTitle
                        font.bold: true
                        visible: items.length > 0
                        Accessible.name: text
                    }
                    Repeater {
                        model: items
                        delegate: RowLayout {
                            spacing: 12
                            CheckBox {
                                objectName: "itemCheck_" + model.itemName
                                Layout.preferredWidth: 260
                                text: model.itemName
                                checked: model.itemSelected
                                // A locked item checked by the preselection can still be unchecked.
                                enabled: (!model.itemLocked || checked) && runtime.globals.interactionEnabled
                                // The palette gives a disabled box the colours of an enabled one.
                                opacity: enabled ? 1.0 : 0.45
                                Accessible.name: model.itemLocked ? qsTr("%1, locked").arg(text) : text
                                onToggled: {
                                    model.itemSelected = checked
                                    page.updateSelection()
                                }
                            }
                            ProgressBar {
                                objectName: "itemProgress_" + model.itemName
                                Layout.preferredWidth: 200
                                from: 0
                                to: 1
                                value: model.itemProgress
                                Accessible.name: qsTr("%1 progress").arg(model.itemName)
                            }
                            Label {
                                opacity: model.itemLocked ? 0.6 : 1.0
                                text: model.itemLocked ? qsTr("locked") : Math.round(model.itemProgress * 100) + "%"
                                Accessible.name: text
                            }
                        }
                    }
                }
            }

        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: page.running
        spacing: 0

        ExercisePage {
            id: runner
            objectName: "practiceRunner"
            Layout.fillWidth: true
            Layout.fillHeight: true
            courseItem: page.practice.activity
            title: qsTr("Practice")
            instruction: qsTr("Questions come from the items you chose. Each one says what to do.")
            onRunFinished: page.practice.updateStats()
        }
        Button {
            objectName: "backToPracticeButton"
            Layout.margins: 24
            text: qsTr("Back to practice")
            enabled: runtime.globals.interactionEnabled
            Accessible.name: text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: page.back()
        }
    }
}
