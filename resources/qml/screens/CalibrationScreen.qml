import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "../components"

// The microphone check: input level, a short capture that measures the
// loudest sound, and a test that shows the notes heard.
Page {
    id: screen
    objectName: "calibrationScreen"
    Accessible.name: qsTr("Calibration")

    readonly property var calibration: runtime.calibration !== undefined ? runtime.calibration : null
    readonly property var meter: calibration !== null ? calibration.inputLevelMeter : null
    readonly property var calibrator: calibration !== null ? calibration.calibrator : null
    property bool capturing: false
    property bool testing: false
    property real level: 0
    property string heardNote: ""

    Connections {
        target: screen.meter
        ignoreUnknownSignals: true
        function onNewInputLevel(level) { screen.level = level }
    }
    Connections {
        target: screen.calibrator
        ignoreUnknownSignals: true
        function onTestNote(note, octave) { screen.heardNote = note + octave }
    }

    Component.onCompleted: if (meter !== null) meter.start()
    Component.onDestruction: {
        if (meter !== null)
            meter.stop()
        if (calibrator !== null) {
            if (capturing)
                calibrator.stopCapture()
            if (testing)
                calibrator.stopTest()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        ScreenTitle {
            text: qsTr("Microphone calibration")
        }
        Label {
            visible: screen.calibration === null
            text: qsTr("Calibration is not available.")
        }
        Label {
            text: qsTr("Input level")
        }
        ProgressBar {
            objectName: "inputLevelBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: screen.level
            Accessible.name: qsTr("Input level")
        }
        RowLayout {
            spacing: 8
            LockedButton {
                objectName: "startCaptureButton"
                text: screen.capturing ? qsTr("Finish") : qsTr("Measure")
                available: screen.calibrator !== null && !screen.testing
                onClicked: {
                    if (screen.capturing) {
                        screen.calibrator.stopCapture()
                        screen.calibrator.calibrate()
                        screen.capturing = false
                    } else {
                        screen.calibrator.startCapture()
                        screen.capturing = true
                    }
                }
            }
            LockedButton {
                objectName: "testButton"
                text: screen.testing ? qsTr("Stop test") : qsTr("Test notes")
                available: screen.calibrator !== null && !screen.capturing
                onClicked: {
                    if (screen.testing)
                        screen.calibrator.stopTest()
                    else
                        screen.calibrator.startTest()
                    screen.testing = !screen.testing
                }
            }
        }
        Label {
            objectName: "calibrationStatus"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: {
                if (screen.calibrator === null)
                    return ""
                if (screen.capturing)
                    return qsTr("Sing or clap as loudly as you will in the exercises, then press Finish.")
                if (screen.calibrator.failReason !== "")
                    return screen.calibrator.failReason
                return screen.calibrator.calibrated ? qsTr("The microphone is calibrated.")
                                                     : qsTr("The microphone is not calibrated yet.")
            }
            Accessible.name: text
        }
        Label {
            objectName: "heardNoteLabel"
            visible: screen.testing
            text: qsTr("Heard: %1").arg(screen.heardNote)
            Accessible.name: text
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
