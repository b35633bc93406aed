import QtQuick 2.12
import QtQuick.Controls 2.12
import CourseItem 1.0

// The course as grades, subjects and activities with their states, one row
// each. One Tab stop: the arrow keys move between rows, Enter or Space opens
// an activity or folds a grade, Left and Right fold and unfold it.
ListView {
    id: tree
    objectName: "courseTree"

    property var rootItem: null
    // Grade rows (by index among the root's children) shown unfolded.
    property var unfolded: ({})

    // An open activity row was chosen.
    signal openRequested(var item)

    clip: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightMoveDuration: 0
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.Tree
    Accessible.name: qsTr("Course")
    Accessible.description: qsTr("Arrow keys move, Enter opens an activity or folds a grade")

    ScrollBar.vertical: ShadedScrollBar {
        objectName: "courseTreeScrollBar"
        // More of the course lies below: say so before anyone scrolls.
        policy: tree.contentHeight > tree.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        // The tree has no background of its own: the window's shows behind it.
        areaColour: colours.window
        textColour: colours.windowText
        Accessible.name: qsTr("Scroll the course")
    }

    // The colours the application's frame hands to its pages.
    SystemPalette {
        id: colours
        colorGroup: SystemPalette.Active
    }

    function stateText(state) {
        switch (state) {
        case CourseItem.Locked: return qsTr("locked")
        case CourseItem.Unlocked: return qsTr("open")
        case CourseItem.Aborted: return qsTr("stopped")
        case CourseItem.Completed: return qsTr("done")
        default: return ""
        }
    }

    function typeText(type) {
        switch (type) {
        case CourseItem.Learning: return qsTr("lesson")
        case CourseItem.Exercise: return qsTr("exercise")
        case CourseItem.Test: return qsTr("test")
        case CourseItem.Practice: return qsTr("practice")
        // Its name says what it is.
        default: return ""
        }
    }

    // The rows of the tree as it is folded: grades, then the subjects and
    // activities of an unfolded grade. The items' states are read by the
    // rows themselves, so folding is all that rebuilds this.
    function rowsOf(root) {
        var rows = []
        if (!root)
            return rows
        var grades = root.children
        for (var g = 0; g < grades.length; ++g) {
            var grade = grades[g]
            rows.push({ item: grade, depth: 0, grade: g, name: "grade_" + g })
            if (!unfolded[g])
                continue
            var children = grade.children
            for (var s = 0; s < children.length; ++s) {
                var child = children[s]
                var path = g + "_" + s
                if (child.type !== CourseItem.Module) {
                    rows.push({ item: child, depth: 1, grade: g, name: "activity_" + path })
                    continue
                }
                rows.push({ item: child, depth: 1, grade: g, name: "subject_" + path })
                var activities = child.children
                for (var a = 0; a < activities.length; ++a)
                    rows.push({ item: activities[a], depth: 2, grade: g, name: "activity_" + path + "_" + a })
            }
        }
        return rows
    }

    function rowOf(item) {
        for (var i = 0; i < model.length; ++i) {
            if (model[i].item === item)
                return i
        }
        return -1
    }

    function setFolded(grade, folded) {
        var changed = Object.assign({}, unfolded)
        changed[grade] = !folded
        var item = currentIndex >= 0 && currentIndex < model.length ? model[currentIndex].item : null
        unfolded = changed
        // Folding away the selected row selects its grade.
        var row = item ? rowOf(item) : -1
        currentIndex = row >= 0 ? row : rowOf(rootItem.children[grade])
    }

    // Unfolds the grade of the current activity and selects the activity.
    function showCurrent() {
        var current = runtime.course.currentActivity
        if (!current || !rootItem)
            return
        var grade = current
        while (grade.parent && grade.parent !== rootItem)
            grade = grade.parent
        for (var g = 0; g < rootItem.children.length; ++g) {
            if (rootItem.children[g] === grade && !unfolded[g]) {
                var changed = Object.assign({}, unfolded)
                changed[g] = true
                unfolded = changed
            }
        }
        currentIndex = rowOf(current)
        positionViewAtIndex(currentIndex, ListView.Center)
    }

    function activate(row) {
        if (row < 0 || row >= model.length)
            return
        var entry = model[row]
        if (entry.depth === 0)
            setFolded(entry.grade, !!unfolded[entry.grade])
        else if (entry.item.type !== CourseItem.Module && entry.item.state !== CourseItem.Locked
                 && runtime.globals.interactionEnabled)
            openRequested(entry.item)
    }

    model: rowsOf(rootItem)
    onRootItemChanged: showCurrent()
    Component.onCompleted: showCurrent()

    Keys.onReturnPressed: activate(currentIndex)
    Keys.onEnterPressed: activate(currentIndex)
    Keys.onSpacePressed: activate(currentIndex)
    Keys.onLeftPressed: {
        if (currentIndex >= 0)
            setFolded(model[currentIndex].grade, true)
    }
    Keys.onRightPressed: {
        if (currentIndex >= 0)
            setFolded(model[currentIndex].grade, false)
    }

    delegate: Rectangle {
        id: row
        objectName: modelData.name
        readonly property var item: modelData.item
        readonly property bool heading: item.type === CourseItem.Module
        readonly property bool locked: item.state === CourseItem.Locked
        readonly property bool current: item.isCurrent
        readonly property bool selected: ListView.isCurrentItem
        // An activity row opens when it is not locked.
        enabled: heading || !locked

        width: tree.width - (tree.ScrollBar.vertical.visible ? tree.ScrollBar.vertical.width : 0)
        height: label.implicitHeight + 12
        // The label is a control and carries the page's palette.
        color: selected && tree.activeFocus ? label.palette.highlight : "transparent"
        border.width: selected ? 2 : 0
        border.color: label.palette.highlight
        radius: 2

        Accessible.role: heading ? Accessible.TreeItem : Accessible.Button
        Accessible.name: item.name + (heading || tree.typeText(item.type) === "" ? "" : ", " + tree.typeText(item.type))
                         + ", " + tree.stateText(item.state) + (current && !heading ? ", " + qsTr("you are here") : "")
        Accessible.onPressAction: tree.activate(index)

        Label {
            id: label
            objectName: row.objectName + "_label"
            anchors.verticalCenter: parent.verticalCenter
            x: 8 + modelData.depth * 20
            width: stateLabel.x - x - 8
            elide: Text.ElideRight
            font.bold: row.heading || row.current
            font.pixelSize: modelData.depth === 0 ? 17 : 14
            opacity: row.locked && !row.selected ? 0.7 : 1.0
            color: row.selected && tree.activeFocus ? palette.highlightedText : palette.windowText
            text: (modelData.depth === 0 ? (tree.unfolded[modelData.grade] ? "\u25be " : "\u25b8 ") : "")
                  + (row.current && !row.heading ? "\u25b6 " : "") + row.item.name
        }
        Label {
            id: stateLabel
            objectName: row.objectName + "_state"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 8
            font.bold: row.current
            opacity: label.opacity
            color: label.color
            text: tree.stateText(row.item.state) + (row.item.state === CourseItem.Completed ? " \u2713" : "")
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                tree.currentIndex = index
                tree.forceActiveFocus()
                tree.activate(index)
            }
        }
    }
}
