/*
 * Holds and owns the practice items of one group. findItem creates items on demand, reoderItems
 * keeps and orders only the named items and deletes the rest, and the destructor deletes whatever
 * remains.
 */
#include "practicegroup.h"

#include "debugging.h"
#include "practiceitem.h"

#include <QQmlEngine>

PracticeGroup::PracticeGroup(const QString& name)
    : m_name(name)
{
    // CppOwnership keeps the QML engine from deleting the group when its QML references go away.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

PracticeGroup::~PracticeGroup()
{
    qDeleteAll(m_items);
}

PracticeItem* PracticeGroup::findItem(const QString& name)
{
    for (PracticeItem* walk : m_items) {
        DASSERT(walk != NULL, nullptr);
        if (walk && walk->name() == name)
            return walk;
    }
    PracticeItem* item = new PracticeItem(name);
    m_items.append(item);
    return item;
}

void PracticeGroup::reoderItems(const QStringList& names)
{
    QList<PracticeItem*> ordered;
    for (const QString& name : names) {
        for (PracticeItem* item : m_items) {
            if (item && item->name() == name) {
                ordered.append(item);
                break;
            }
        }
    }
    // Items not named in names are deleted before the list is replaced.
    for (PracticeItem* item : m_items) {
        if (!ordered.contains(item))
            delete item;
    }
    m_items = ordered;
}

void PracticeGroup::reset()
{
    for (PracticeItem* walk : m_items) {
        DASSERT(walk != NULL, nullptr);
        if (walk)
            walk->setSelected(false);
    }
}
