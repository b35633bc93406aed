import QtQuick 2.12
import QtQuick.Controls 2.12

// A line chart of values over their order, with labelled axes; the same
// values are offered as text so the chart is never the only way to read them.
Control {
    id: chart

    // [{ x: number, y: number }, ...] in drawing order.
    property var points: []
    property string xLabel: ""
    property string yLabel: ""
    property color lineColour: palette.highlight
    property color axisColour: palette.windowText

    readonly property real maxY: {
        var top = 0
        for (var i = 0; i < points.length; ++i)
            top = Math.max(top, points[i].y)
        return top > 0 ? top : 1
    }
    readonly property real maxX: {
        var right = 0
        for (var i = 0; i < points.length; ++i)
            right = Math.max(right, points[i].x)
        return right > 0 ? right : 1
    }
    readonly property string valuesText: {
        var parts = []
        for (var i = 0; i < points.length; ++i)
            parts.push(points[i].x + ": " + points[i].y)
        return parts.join(", ")
    }
    // The plot area inside the axis labels.
    readonly property rect plot: Qt.rect(yAxisTitle.height + yTop.width + 12, 8,
                                         Math.max(1, width - yAxisTitle.height - yTop.width - 20),
                                         Math.max(1, height - xAxisTitle.height - xRight.height - 20))

    implicitHeight: 200
    Accessible.role: Accessible.Chart
    Accessible.name: yLabel + " / " + xLabel + ": " + valuesText

    onPointsChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onHeightChanged: canvas.requestPaint()
    onLineColourChanged: canvas.requestPaint()
    onAxisColourChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        objectName: "chartCanvas"
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var p = chart.plot
            ctx.strokeStyle = chart.axisColour
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.moveTo(p.x + 0.5, p.y)
            ctx.lineTo(p.x + 0.5, p.y + p.height + 0.5)
            ctx.lineTo(p.x + p.width, p.y + p.height + 0.5)
            ctx.stroke()
            if (chart.points.length === 0)
                return
            ctx.strokeStyle = chart.lineColour
            ctx.fillStyle = chart.lineColour
            ctx.lineWidth = 3
            ctx.beginPath()
            for (var i = 0; i < chart.points.length; ++i) {
                var x = p.x + p.width * chart.points[i].x / chart.maxX
                var y = p.y + p.height * (1 - chart.points[i].y / chart.maxY)
                if (i === 0)
                    ctx.moveTo(x, y)
                else
                    ctx.lineTo(x, y)
            }
            ctx.stroke()
            for (var j = 0; j < chart.points.length; ++j) {
                ctx.beginPath()
                ctx.arc(p.x + p.width * chart.points[j].x / chart.maxX,
                        p.y + p.height * (1 - chart.points[j].y / chart.maxY), 4, 0, 2 * Math.PI)
                ctx.fill()
            }
        }
    }

    Label {
        id: yTop
        x: chart.plot.x - width - 6
        y: chart.plot.y - height / 2
        text: chart.maxY
    }
    Label {
        x: chart.plot.x - width - 6
        y: chart.plot.y + chart.plot.height - height / 2
        text: "0"
    }
    Label {
        id: xRight
        x: chart.plot.x + chart.plot.width - width
        y: chart.plot.y + chart.plot.height + 4
        text: chart.maxX
    }
    Label {
        id: xAxisTitle
        objectName: "chartXLabel"
        anchors.horizontalCenter: canvas.horizontalCenter
        anchors.bottom: parent.bottom
        text: chart.xLabel
    }
    Label {
        id: yAxisTitle
        objectName: "chartYLabel"
        // Turned to run along the vertical axis.
        x: -width / 2 + height / 2
        y: chart.plot.y + chart.plot.height / 2 - height / 2
        rotation: -90
        text: chart.yLabel
    }
}
