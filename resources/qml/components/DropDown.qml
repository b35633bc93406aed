import QtQuick 2.12
import QtQuick.Controls 2.12

// A drop-down list whose rows stay readable in either palette: every row in
// the text colour, the row under the key or the pointer on the base tinted
// with the selection colour and marked by a bar of it (the selection colours
// themselves need not contrast enough), the chosen entry in bold.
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
            color: control.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 40
            color: row.highlighted ? Qt.tint(control.palette.base, Qt.rgba(control.palette.highlight.r,
                                                                           control.palette.highlight.g,
                                                                           control.palette.highlight.b, 0.3))
                                   : control.palette.base
            Rectangle {
                width: 4
                height: parent.height
                visible: row.highlighted
                color: control.palette.highlight
            }
        }
    }
}
