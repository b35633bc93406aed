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

    ScrollBar.vertical: ShadedScrollBar {
        objectName: "pageScrollBar"
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        active: control.ScrollBar.horizontal.active
        policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        areaColour: control.palette.window
        textColour: control.palette.windowText
        Accessible.name: qsTr("Scroll the page")
    }
}
