import QtQuick 2.12
import QtQuick.Controls 2.12

Label {
    font.pixelSize: 26
    font.bold: true
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
