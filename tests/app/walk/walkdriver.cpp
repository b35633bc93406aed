#include "walkdriver.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

void WalkDriver::attach(QQuickView* view)
{
    m_view = view;
    m_root = view->rootObject();
}

void WalkDriver::key(int key, Qt::KeyboardModifiers modifiers)
{
    // Other tests' windows on the same display may take the activation.
    if (!m_view->isActive()) {
        m_view->requestActivate();
        if (!QTest::qWaitForWindowActive(m_view))
            qWarning("the window did not become active again");
    }
    QTest::keyClick(m_view, Qt::Key(key), modifiers);
}

void WalkDriver::type(const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, m_view, code, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_view, code, QString(c), Qt::NoModifier);
    }
}

namespace {

// The control named `name` that holds the key focus: an editable spin box
// passes it on to its text field, a list to its current row.
QQuickItem* focusedControl(QQuickItem* focused, const QString& name)
{
    for (QQuickItem* item = focused; item; item = item->parentItem()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

} // namespace

QQuickItem* WalkDriver::tabTo(const QString& name)
{
    QQuickItem* focused = focusedControl(m_view->activeFocusItem(), name);
    if (focused) {
        // The page moved the focus here itself: a student still has to see where it is.
        if (!showsFocus(focused) && !m_unframed.contains(name))
            m_unframed << name;
        // Away and back by Tab, as a student who cannot see the focus would.
        key(Qt::Key_Tab);
        key(Qt::Key_Backtab);
    }
    for (int press = 0; press < 80; ++press) {
        focused = focusedControl(m_view->activeFocusItem(), name);
        if (focused) {
            // Judged as the student sees it: in a frame laid out after the key.
            QSignalSpy drawn(m_view, &QQuickWindow::frameSwapped);
            m_view->update();
            if (!drawn.wait(2000))
                qWarning("no frame was drawn after the focus reached %s", qPrintable(name));
            return focused;
        }
        key(Qt::Key_Tab);
    }
    return nullptr;
}

bool WalkDriver::showsFocus(QQuickItem* item) const
{
    // Controls draw a focus frame for keyboard focus; a text field its cursor.
    const QVariant visual = item->property("visualFocus");
    if (visual.toBool())
        return true;
    // A list shows the focus on its current row.
    if (item->inherits("QQuickItemView"))
        return item->property("currentItem").value<QQuickItem*>() != nullptr;
    QQuickItem* focused = m_view->activeFocusItem();
    return focused && (focused == item || focused->parentItem() == item)
           && focused->property("cursorVisible").toBool();
}

QString WalkDriver::focusFault(QQuickItem* item) const
{
    const QString what = item->objectName();
    if (!item->hasActiveFocus())
        return what + QStringLiteral(" has no active focus");
    if (!showsFocus(item))
        return what + QStringLiteral(" does not show its focus");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible || accessible->text(QAccessible::Name).isEmpty())
        return what + QStringLiteral(" has no accessible name");
    const QRectF bounds = item->mapRectToScene(item->boundingRect());
    if (!QRectF(0, 0, m_view->width(), m_view->height()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds))
        return what + QStringLiteral(" lies outside the window");
    return QString();
}

QString WalkDriver::currentScreen() const
{
    return m_root->property("currentScreen").toString();
}

namespace {

// Pages loaded by a Loader or made by nested repeaters are not all QObject
// children of the root: the item tree holds them all.
void collect(QQuickItem* item, const QString& prefix, bool whole, QList<QQuickItem*>& found)
{
    const QString name = item->objectName();
    if (whole ? name == prefix : name.startsWith(prefix))
        found << item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        collect(child, prefix, whole, found);
}

} // namespace

QQuickItem* WalkDriver::find(const QString& name) const
{
    if (auto* item = m_root->findChild<QQuickItem*>(name))
        return item;
    QList<QQuickItem*> found;
    collect(m_root, name, true, found);
    return found.value(0);
}

QList<QQuickItem*> WalkDriver::findAll(const QString& prefix) const
{
    QList<QQuickItem*> found;
    collect(m_root, prefix, false, found);
    return found;
}

QObject* WalkDriver::facade(const QString& key) const
{
    auto* runtime = qobject_cast<QQmlPropertyMap*>(
        m_view->rootContext()->contextProperty(QStringLiteral("runtime")).value<QObject*>());
    return runtime ? runtime->value(key).value<QObject*>() : nullptr;
}

QQuickItem* WalkDriver::page() const
{
    QQuickItem* stack = find(QStringLiteral("screenStack"));
    QQuickItem* screen = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    return screen ? screen->property("page").value<QQuickItem*>() : nullptr;
}

bool WalkDriver::openByToolBar(const QString& screen)
{
    QQuickItem* button = tabTo(screen + QStringLiteral("Button"));
    if (!button || !focusFault(button).isEmpty())
        return false;
    key(Qt::Key_Space);
    return QTest::qWaitFor([&] { return currentScreen() == screen; }, 5000);
}
