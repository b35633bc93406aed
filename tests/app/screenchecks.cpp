/*
 * Checks a Qt Quick screen for layout and accessibility faults, using its item tree and a grabbed
 * image. Recursive walks collect visible controls (items inheriting one of five control classes,
 * not searched inside), texts, or both. The fault functions return readable messages and return an
 * empty list when all is well. The image checks count pixel colours to find a background, rows of
 * dark pixels, or the contrast of letters against their background, using sRGB relative luminance.
 * darkPalette and paletteTextColours supply the expected window colour and the set of allowed text
 * colours.
 */
#include "screenchecks.h"

#include <QAccessible>
#include <QColor>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace ScreenChecks {

namespace {

// Matching is by inherited class name, so items made from QML components based on these classes
// count too.
bool isControl(const QQuickItem* item)
{
    static const char* const kinds[] = {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider",
                                        "QQuickTextField", "QQuickSpinBox"};
    for (const char* kind : kinds) {
        if (item->inherits(kind))
            return true;
    }
    return false;
}

void collectControls(QQuickItem* item, QList<QQuickItem*>& controls)
{
    // An invisible item hides its whole subtree.
    if (!item->isVisible())
        return;
    // A combo box's own indicator and popup items are its parts, not controls.
    if (isControl(item)) {
        controls << item;
        return;
    }
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collectControls(child, controls);
}

void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    // An item with zero opacity also hides its subtree. A text's children are still walked after
    // the text is taken.
    if (!item->isVisible() || item->opacity() == 0.0)
        return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput"))
        texts << item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collectTexts(child, texts);
}

bool insideFlickable(const QQuickItem* item)
{
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (parent->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

QString describe(const QQuickItem* item)
{
    // With an empty object name this gives just " (ClassName)".
    return QStringLiteral("%1 (%2)").arg(item->objectName(), item->metaObject()->className());
}

// Texts and controls, a control's own texts left out.
void collectPieces(QQuickItem* item, QList<QQuickItem*>& pieces)
{
    if (!item->isVisible() || item->opacity() == 0.0)
        return;
    if (isControl(item)) {
        pieces << item;
        return;
    }
    // An empty text draws nothing, so it cannot overlap anything.
    if ((item->inherits("QQuickText") || item->inherits("QQuickTextInput"))
        && !item->property("text").toString().isEmpty())
        pieces << item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collectPieces(child, pieces);
}

// Where a text's letters lie in the item, after its padding and alignment.
QRectF letters(const QQuickItem* text)
{
    const qreal left = text->property("leftPadding").toReal(), right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal(), bottom = text->property("bottomPadding").toReal();
    // Content is limited to the space inside the padding. For example, width 100 with 5 + 5
    // padding and contentWidth 120 gives 90. With contentWidth 60, spareX is 30, and a centred
    // text starts at x = 5 + 15 = 20.
    const qreal width = qMin(text->property("contentWidth").toReal(), text->width() - left - right);
    const qreal height = qMin(text->property("contentHeight").toReal(), text->height() - top - bottom);
    const qreal spareX = text->width() - left - right - width, spareY = text->height() - top - bottom - height;
    // The effective alignment is used, so a horizontal alignment mirrored for right-to-left layout
    // lands on the side actually drawn.
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    // Right is tested before centre, and anything else counts as left or top with no offset.
    const qreal x = left + (horizontal & Qt::AlignRight ? spareX : horizontal & Qt::AlignHCenter ? spareX / 2 : 0);
    const qreal y = top + (vertical & Qt::AlignBottom ? spareY : vertical & Qt::AlignVCenter ? spareY / 2 : 0);
    return QRectF(x, y, width, height);
}

QRectF shownRect(const QQuickItem* item)
{
    const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextInput");
    QRectF shown = item->mapRectToScene(text ? letters(item) : item->boundingRect());
    // Each clipping ancestor cuts the rectangle down, and the walk stops once nothing is left
    // shown.
    for (const QQuickItem* parent = item->parentItem(); parent && !shown.isEmpty(); parent = parent->parentItem()) {
        if (parent->clip())
            shown = shown.intersected(parent->mapRectToScene(parent->boundingRect()));
    }
    return shown;
}

double luminance(QRgb colour)
{
    auto channel = [](int value) {
        const double v = value / 255.0;
        // This is the sRGB linearisation of a 0–255 channel. Values up to 0.03928 are scaled
        // linearly, and the rest follow the 2.4 power curve.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

} // namespace

QPalette darkPalette()
{
    QPalette palette;
    // pictureFault compares the grab's commonest colour with Window. Text, WindowText and
    // ButtonText share one colour.
    const QColor window(0x2b, 0x2b, 0x2e), text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x40));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x4a, 0x8b, 0xd8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x4c));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    return palette;
}

// A colour is allowed if it equals any of nine roles in any of the three groups. Highlight is
// among the roles, next to the text roles.
QSet<QRgb> paletteTextColours(const QPalette& palette)
{
    QSet<QRgb> colours;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                         QPalette::HighlightedText, QPalette::BrightText, QPalette::Highlight,
                                         QPalette::PlaceholderText, QPalette::Link, QPalette::ToolTipText})
            colours.insert(palette.color(group, role).rgb());
    }
    return colours;
}

QList<QQuickItem*> visibleControls(QQuickItem* root)
{
    QList<QQuickItem*> controls;
    collectControls(root, controls);
    return controls;
}

QString pictureFault(const QImage& grab, const QPalette& palette)
{
    if (grab.isNull())
        return QStringLiteral("nothing was grabbed");
    QHash<QRgb, int> seen;
    // Every third pixel in each direction is sampled, about one pixel in nine.
    for (int y = 0; y < grab.height(); y += 3) {
        for (int x = 0; x < grab.width(); x += 3)
            ++seen[grab.pixel(x, y)];
    }
    // Fewer than two distinct sampled colours means a blank or single-colour screen.
    if (seen.size() < 2)
        return QStringLiteral("the screen is drawn in one colour");
    QRgb most = 0;
    int mostCount = -1;
    // On a tie, whichever colour the hash yields first is taken.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    const QString window = palette.color(QPalette::Window).name();
    // Colours are compared by their "#rrggbb" names, so alpha plays no part.
    if (QColor(most).name() != window)
        return QStringLiteral("the screen is mostly %1, not the window colour %2").arg(QColor(most).name(), window);
    return QString();
}

QStringList controlFaults(QQuickWindow* window, const QList<QQuickItem*>& controls)
{
    QStringList faults;
    const QRectF area(0, 0, window->width(), window->height());
    for (QQuickItem* control : controls) {
        const QString what = describe(control);
        if (control->objectName().isEmpty())
            faults << what + QStringLiteral(" has no object name");
        // Where the control has a focusPolicy property, its TabFocus bit decides. Otherwise the
        // item's activeFocusOnTab does.
        const QVariant policy = control->property("focusPolicy");
        bool tabbable = policy.isValid() ? (policy.toInt() & Qt::TabFocus) != 0 : control->activeFocusOnTab();
        // An editable spin box or list hands the focus to its text field.
        const auto* editor = control->property("contentItem").value<QQuickItem*>();
        tabbable = tabbable || (control->property("editable").toBool() && editor && editor->activeFocusOnTab());
        if (!tabbable)
            faults << what + QStringLiteral(" takes no focus by Tab");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        // A control with no accessible interface is reported the same as one with an empty name.
        if (!accessible || accessible->text(QAccessible::Name).isEmpty())
            faults << what + QStringLiteral(" has no accessible name");
        // A scrolled page may hold controls below the fold, never beside it.
        const QRectF bounds = control->mapRectToScene(control->boundingRect());
        // Inside a Flickable only the left and right edges are checked. Elsewhere the whole
        // rectangle must fit the window. Both allow half a pixel for fractional positions.
        const bool fits = insideFlickable(control) ? bounds.left() >= -0.5 && bounds.right() <= area.right() + 0.5
                                                   : area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds);
        if (!fits)
            faults << what + QStringLiteral(" lies outside the window at %1,%2 %3x%4")
                                 .arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height());
    }
    return faults;
}

QStringList textColourFaults(QQuickItem* root, const QSet<QRgb>& allowed)
{
    QStringList faults;
    QList<QQuickItem*> texts;
    collectTexts(root, texts);
    for (QQuickItem* text : qAsConst(texts)) {
        const QColor colour = text->property("color").value<QColor>();
        if (!allowed.contains(colour.rgb()))
            faults << QStringLiteral("%1 \"%2\" in %3")
                          .arg(text->objectName(), text->property("text").toString(), colour.name());
    }
    return faults;
}

QStringList tabFaults(QQuickWindow* window, const QList<QQuickItem*>& controls)
{
    QSet<QQuickItem*> reached;
    // It presses Tab 3 × controls + 10 times, e.g. 22 presses for 4 controls.
    for (int press = 0; press < 3 * controls.size() + 10; ++press) {
        // Other tests' windows share the display and may take the activation; key focus needs it back.
        if (!window->isActive()) {
            window->requestActivate();
            if (!QTest::qWaitForWindowActive(window))
                return {QStringLiteral("the window does not become active")};
        }
        QTest::keyClick(window, Qt::Key_Tab);
        // The focus item and all its ancestors count as reached. So a control whose inner field
        // takes the focus is reached too.
        for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem())
            reached.insert(item);
    }
    QStringList faults;
    for (QQuickItem* control : controls) {
        // Disabled or hidden controls need not be reached.
        if (control->isEnabled() && control->isVisible() && !reached.contains(control))
            faults << describe(control) + QStringLiteral(" is not reached by Tab");
    }
    return faults;
}

QList<int> darkRows(const QImage& grab, const QRect& area)
{
    QList<int> rows;
    const QRect inside = area.intersected(grab.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int dark = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(grab.pixel(x, y)) < 96 ? 1 : 0;
        // A row counts when more than half its pixels have grey below 96. For example, an area 10
        // wide needs 6 dark pixels.
        if (dark * 2 > inside.width())
            rows << y;
    }
    return rows;
}

QStringList overlapFaults(QQuickItem* root)
{
    QList<QQuickItem*> pieces;
    collectPieces(root, pieces);
    QVector<QRectF> shown;
    for (const QQuickItem* piece : qAsConst(pieces))
        shown << shownRect(piece);
    QStringList faults;
    for (int i = 0; i < pieces.size(); ++i) {
        // Each pair is compared once.
        for (int j = i + 1; j < pieces.size(); ++j) {
            const QRectF both = shown.at(i).intersected(shown.at(j));
            // Anti-aliased edges may touch.
            if (both.width() <= 1.0 || both.height() <= 1.0)
                continue;
            faults << QStringLiteral("%1 \"%2\" and %3 \"%4\" overlap at %5,%6 %7x%8")
                          .arg(describe(pieces.at(i)), pieces.at(i)->property("text").toString(),
                               describe(pieces.at(j)), pieces.at(j)->property("text").toString())
                          .arg(both.x()).arg(both.y()).arg(both.width()).arg(both.height());
        }
    }
    return faults;
}

double contrastRatio(QRgb first, QRgb second)
{
    const double a = luminance(first), b = luminance(second);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

double textContrast(const QImage& grab, const QRect& area)
{
    QHash<QRgb, int> seen;
    const QRect inside = area.intersected(grab.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++seen[grab.pixel(x, y) | 0xff000000u];
    }
    // The commonest colour in the area is taken as the background.
    QRgb background = 0;
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > most) {
            background = it.key();
            most = it.value();
        }
    }
    // The letters' own colour fills their strokes; edge blends are rarer.
    double best = 1.0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        // Colours seen fewer than four times are ignored as edge blends. With no other colour
        // left, the result stays 1.0.
        if (it.key() != background && it.value() >= 4)
            best = qMax(best, contrastRatio(it.key(), background));
    }
    return best;
}

int countColour(const QImage& grab, const QRect& area, const QSet<QRgb>& colours)
{
    int count = 0;
    const QRect inside = area.intersected(grab.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += colours.contains(grab.pixel(x, y) | 0xff000000u) ? 1 : 0;
    }
    return count;
}

} // namespace ScreenChecks
