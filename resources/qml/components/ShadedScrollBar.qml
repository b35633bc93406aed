import QtQuick 2.12
import QtQuick.Controls 2.12

// A scroll bar whose handle reads in both palettes. The style draws the
// handle in the mid colour, which a dark palette puts next to its window
// colour: a shade of the text over what lies behind the bar is used instead.
ScrollBar {
    // What lies behind the bar, and the text drawn on it; the host gives
    // them, as a binding to the bar's own palette would feed on itself.
    property color areaColour
    property color textColour

    palette.mid: Qt.tint(areaColour, Qt.rgba(textColour.r, textColour.g, textColour.b, 0.45))
    palette.dark: Qt.tint(areaColour, Qt.rgba(textColour.r, textColour.g, textColour.b, 0.7))
}
