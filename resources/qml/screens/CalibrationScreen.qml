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
    readonly property var settings: runtime.settings !== undefined ? runtime.settings : null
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

    // Each of the meter, the capture and the test opens its own duplex stream,
    // and a hardware device takes only one: the meter rests while either of the
    // others runs, and nothing runs once the screen is gone.
    property bool closed: false

    function updateMeter() {
        if (meter === null)
            return
        if (closed || capturing || testing) {
            meter.stop()
            level = 0
        } else {
            meter.start()
        }
    }

    function close() {
        if (closed)
            return
        closed = true
        if (calibrator !== null) {
            if (capturing)
                calibrator.stopCapture()
            if (testing)
                calibrator.stopTest()
        }
        capturing = false
        testing = false
        updateMeter()
    }

    onCapturingChanged: updateMeter()
    onTestingChanged: updateMeter()
    Component.onCompleted: updateMeter()
    StackView.onRemoved: close()
    Component.onDestruction: close()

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
            objectName: "headphonesAdvice"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Use headphones when the metronome plays during your turn: a click the microphone hears counts as a clap.")
            Accessible.name: text
        }
        Label {
            objectName: "inputLevelLabel"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: screen.capturing || screen.testing ? qsTr("Input level (paused while measuring or testing)")
                                                     : qsTr("Input level")
            Accessible.name: text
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
                        // The meter's stream closes before the capture's opens.
                        screen.capturing = true
                        screen.calibrator.startCapture()
                    }
                }
            }
            LockedButton {
                objectName: "testButton"
                text: screen.testing ? qsTr("Stop test") : qsTr("Test notes")
                available: screen.calibrator !== null && !screen.capturing
                onClicked: {
                    if (screen.testing) {
                        screen.calibrator.stopTest()
                        screen.testing = false
                    } else {
                        screen.heardNote = ""
                        screen.testing = true
                        screen.calibrator.startTest()
                    }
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
                if (!screen.calibrator.calibrated)
                    return qsTr("The microphone is not calibrated yet.")
                if (screen.settings === null)
                    return qsTr("The microphone is calibrated.")
                return qsTr("The microphone is calibrated (loudest input set to %1 %).")
                    .arg(Math.round(screen.settings.input_mic_peak_amplitude * 100))
            }
            Accessible.name: text
        }
        Label {
            objectName: "heardNoteLabel"
            visible: screen.testing
            text: screen.heardNote === "" ? qsTr("Play or sing a note.") : qsTr("Heard: %1").arg(screen.heardNote)
            Accessible.name: text
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
