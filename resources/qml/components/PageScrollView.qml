import QtQuick 2.12
import QtQuick.Controls 2.12

// A page's scrolling area: its scroll bar stays in sight while anything lies
// beyond the window, so that a student sees the page goes on.
ScrollView {
    id: control

    clip: true
    contentWidth: availableWidth
    // Followed by a binding: the view's own tracking of its content's height
    // misses content that grows after the page is made.
    contentHeight: contentChildren.length > 0 ? contentChildren[0].implicitHeight : 0
    // The bar never covers the page's controls. A gutter kept whether or not
    // the page scrolls: a width that followed the bar would change the
    // content's height, and so the bar, while it is being laid out.
    rightPadding: ScrollBar.vertical.width

    ScrollBar.vertical: ScrollBar {
        objectName: "pageScrollBar"
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        active: control.ScrollBar.horizontal.active
        policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        // The style draws the handle in the mid colour, which a dark palette
        // puts next to its window colour: a shade of the text reads in both.
        palette.mid: Qt.tint(control.palette.window, Qt.rgba(control.palette.windowText.r, control.palette.windowText.g,
                                                              control.palette.windowText.b, 0.45))
        palette.dark: Qt.tint(control.palette.window, Qt.rgba(control.palette.windowText.r, control.palette.windowText.g,
                                                               control.palette.windowText.b, 0.7))
        Accessible.name: qsTr("Scroll the page")
    }
}
