import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The classroom edition's synchronisation with the class: under way, or the
// failure of the last run. Nothing shows after a clean run.
RowLayout {
    id: status
    objectName: "syncStatus"
    spacing: 8
    visible: runtime.system.sku === "CLS" && (runtime.system.isSyncing || runtime.system.syncStatusMessage !== "")

    BusyIndicator {
        objectName: "syncBusyIndicator"
        running: runtime.system.isSyncing
        visible: running
        Layout.preferredHeight: 24
        Layout.preferredWidth: 24
        Accessible.name: qsTr("Synchronising")
    }
    Label {
        objectName: "syncStatusLabel"
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: runtime.system.isSyncing ? qsTr("Synchronising your results with your class...")
                                       : qsTr("Your results could not be synchronised: %1")
                                         .arg(runtime.system.syncStatusMessage)
        Accessible.name: text
    }
}
