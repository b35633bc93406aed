#ifndef WALKDRIVER_H
#define WALKDRIVER_H

// Drives the application's window as a student on the keyboard does: key
// presses to the window, Tab until a control has the focus, and the checks
// every focused control must pass (visible focus, a name for assistive
// technology, inside the window). Reads the facades of the "runtime" map.

#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QQuickItem;
class QQuickView;

class WalkDriver
{
public:
    void attach(QQuickView* view);

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    // The control named `name` once Tab has moved the focus to it; null when
    // Tab never reaches it.
    QQuickItem* tabTo(const QString& name);
    // Empty when the item shows that it has the focus, has an accessible name
    // and lies inside the window; else what is wrong.
    QString focusFault(QQuickItem* item) const;
    // Controls that had the focus moved to them by the page (not by Tab)
    // without showing it.
    QStringList unframedFocus() const { return m_unframed; }

    QString currentScreen() const;
    QQuickItem* find(const QString& name) const;
    // The items whose object names start with `prefix`, in the order of the item tree.
    QList<QQuickItem*> findAll(const QString& prefix) const;
    QObject* facade(const QString& key) const;
    // The current screen's page (the activity or practice host's), if any.
    QQuickItem* page() const;
    bool openByToolBar(const QString& screen);

private:
    bool showsFocus(QQuickItem* item) const;

    QQuickView* m_view = nullptr;
    QQuickItem* m_root = nullptr;
    QStringList m_unframed;
};

// Tabs to a control and checks how it shows its focus; fails the test
// function when it cannot.
#define TAB_TO(item, name)                                                                         \
    QQuickItem* item = m_driver.tabTo(name);                                                       \
    QVERIFY2(item, qPrintable(QStringLiteral("%1 is not reached by Tab").arg(name)));             \
    {                                                                                              \
        const QString fault = m_driver.focusFault(item);                                           \
        QVERIFY2(fault.isEmpty(), qPrintable(fault));                                              \
    }

#endif // WALKDRIVER_H
