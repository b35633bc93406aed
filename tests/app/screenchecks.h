#ifndef SCREENCHECKS_H
#define SCREENCHECKS_H

// What every screen of the application must pass, whichever test opens it:
// a picture that is not blank and sits on the palette's window colour, every
// visible control named, focusable by Tab and inside the window, every text
// in a palette colour (or one of the colours a caller allows), and Tab alone
// reaching every enabled control. Each check returns what is wrong, empty
// when nothing is.

#include <QImage>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QSet>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace ScreenChecks {

// The dark palette the screens are grabbed in besides the system's light one.
QPalette darkPalette();

// The text colours a screen may use: the palette's text roles.
QSet<QRgb> paletteTextColours(const QPalette& palette);

// The visible controls under `root`; a control's own parts are not counted.
QList<QQuickItem*> visibleControls(QQuickItem* root);

// Drawn in more than one colour, mostly on the palette's window colour.
QString pictureFault(const QImage& grab, const QPalette& palette);

QStringList controlFaults(QQuickWindow* window, const QList<QQuickItem*>& controls);

QStringList textColourFaults(QQuickItem* root, const QSet<QRgb>& allowed);

// Presses Tab until every enabled control had the key focus, or gives up.
QStringList tabFaults(QQuickWindow* window, const QList<QQuickItem*>& controls);

// The rows of `area` (in the grab's pixels) in which most pixels are dark:
// the staff lines of a score drawn on light paper.
QList<int> darkRows(const QImage& grab, const QRect& area);

// Every pair of visible texts and controls under `root` drawn over each other
// (a control's own texts belong to it); texts count by the area their letters
// take, everything by what its clipping parents let show.
QStringList overlapFaults(QQuickItem* root);

// The contrast ratio (1 to 21) of the letters in `area` against its
// background: the most frequent colour is the background, the colour of most
// different luminance among the frequent others the letters'.
double textContrast(const QImage& grab, const QRect& area);

// The contrast ratio of two colours by their relative luminance.
double contrastRatio(QRgb first, QRgb second);

// How many pixels of `area` have exactly one of `colours`.
int countColour(const QImage& grab, const QRect& area, const QSet<QRgb>& colours);

} // namespace ScreenChecks

#endif // SCREENCHECKS_H
