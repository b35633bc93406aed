import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// Audio devices, volume, sensitivity and the clapping input's source.
Page {
    id: screen
    objectName: "settingsScreen"
    Accessible.name: qsTr("Settings")

    readonly property var system: runtime.system
    readonly property var settings: runtime.settings !== undefined ? runtime.settings : null

    PageScrollView {
        id: scroller
        anchors.fill: parent
        anchors.margins: 24

        GridLayout {
            width: scroller.availableWidth
            columns: 2
            columnSpacing: 16
            rowSpacing: 12

            ScreenTitle {
                Layout.columnSpan: 2
                text: qsTr("Settings")
            }

            Label {
                text: qsTr("Input device")
            }
            DropDown {
                id: inputDevice
                objectName: "inputDeviceBox"
                Layout.fillWidth: true
                enabled: screen.settings !== null && runtime.globals.interactionEnabled
                model: screen.system.inputDeviceList
                currentIndex: screen.system.inputDeviceList.indexOf(screen.system.inputDeviceName)
                Accessible.name: qsTr("Input device")
                onActivated: screen.settings.input_device = textAt(index)
            }

            Label {
                text: qsTr("Output device")
            }
            DropDown {
                id: outputDevice
                objectName: "outputDeviceBox"
                Layout.fillWidth: true
                enabled: screen.settings !== null && runtime.globals.interactionEnabled
                model: screen.system.outputDeviceList
                currentIndex: screen.system.outputDeviceList.indexOf(screen.system.outputDeviceName)
                Accessible.name: qsTr("Output device")
                onActivated: screen.settings.output_device = textAt(index)
            }

            Item {
                Layout.preferredHeight: 1
            }
            LockedButton {
                objectName: "refreshDevicesButton"
                text: qsTr("Refresh devices")
                onClicked: screen.system.update()
            }

            Label {
                text: qsTr("Volume")
            }
            LevelSlider {
                objectName: "volumeSlider"
                Layout.fillWidth: true
                enabled: screen.settings !== null
                from: 0
                to: 1
                stepSize: 0.05
                value: screen.settings !== null ? screen.settings.output_volume : 0
                Accessible.name: qsTr("Volume")
                onMoved: screen.settings.output_volume = value
            }

            Label {
                id: sensitivityLabel
                text: qsTr("Microphone sensitivity")
            }
            LevelSlider {
                objectName: "sensitivitySlider"
                Layout.fillWidth: true
                enabled: screen.settings !== null
                from: 0
                to: 1
                stepSize: 0.05
                value: screen.settings !== null ? screen.settings.input_sensitivity : 0
                Accessible.name: qsTr("Microphone sensitivity")
                onMoved: screen.settings.input_sensitivity = value
            }

            // One choice per way of answering: the keyboard or the microphone.
            Repeater {
                model: [
                    { key: "input_default_clapping", name: "clappingSourceBox", label: qsTr("Clapping is heard by") },
                    { key: "input_default_singing", name: "singingSourceBox", label: qsTr("Singing is heard by") },
                    { key: "input_default_playing", name: "playingSourceBox", label: qsTr("Playing is heard by") }
                ]
                delegate: RowLayout {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    spacing: 16
                    Label {
                        // Lines up with the labels above, the widest of which is this one.
                        Layout.preferredWidth: Math.max(sensitivityLabel.width, implicitWidth)
                        text: modelData.label
                    }
                    DropDown {
                        objectName: modelData.name
                        Layout.fillWidth: true
                        enabled: screen.settings !== null && runtime.globals.interactionEnabled
                        textRole: "text"
                        valueRole: "value"
                        model: [
                            { text: qsTr("Keyboard"), value: "keyboard" },
                            { text: qsTr("Microphone"), value: "mic" }
                        ]
                        // Read again once the entries exist: before, every value is unknown.
                        currentIndex: count > 0 && screen.settings !== null
                                      ? indexOfValue(screen.settings[modelData.key]) : -1
                        Accessible.name: modelData.label
                        onActivated: screen.settings[modelData.key] = valueAt(index)
                    }
                }
            }
        }
    }
}
