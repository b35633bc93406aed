import QtQuick 2.12
import QtQuick.Controls 2.12

// A drop-down list whose rows stay readable in either palette: the row under
// the key or the pointer in the selection colours, the others in the text
// colours on the base, the chosen entry in bold.
ComboBox {
    id: control

    delegate: ItemDelegate {
        id: row
        width: control.width
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole])
                               : modelData
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        Accessible.name: text
        contentItem: Text {
            text: row.text
            font: row.font
            color: row.highlighted ? control.palette.highlightedText : control.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 40
            color: row.highlighted ? control.palette.highlight : control.palette.base
        }
    }
}
