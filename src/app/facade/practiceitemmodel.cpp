/*
 * Shows practice items to QML as rows copied from each item when it is added. m_items holds the
 * items in row order. setData is the only way back: it writes a new selection to the item and then
 * to its row.
 */
#include "practiceitemmodel.h"

#include "practiceitem.h"

#include <QQmlEngine>
#include <QStandardItem>

PracticeItemModel::PracticeItemModel()
    : RoleItemModel({{ItemNameRole, "itemName"},
                     {ItemProgressRole, "itemProgress"},
                     {ItemSelectedRole, "itemSelected"},
                     {ItemLockedRole, "itemLocked"}})
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void PracticeItemModel::addPracticeItem(PracticeItem* item)
{
    auto* row = new QStandardItem;
    row->setData(item->name(), ItemNameRole);
    row->setData(item->progress(), ItemProgressRole);
    row->setData(item->selected(), ItemSelectedRole);
    row->setData(item->locked(), ItemLockedRole);
    m_items.append(item);
    appendRow(row);
}

void PracticeItemModel::clearItems()
{
    m_items.clear();
    clear();
}

bool PracticeItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only column 0 of a valid index maps to an item, and a row past the end gives nullptr from
    // value(). Any role but selection is refused, so the other roles are read-only from QML.
    PracticeItem* item = index.isValid() && index.column() == 0 ? m_items.value(index.row()) : nullptr;
    if (role != ItemSelectedRole || !item)
        return false;
    item->setSelected(value.toBool());
    // The row follows the item, so delegates never show a stale selection.
    QStandardItemModel::setData(index, item->selected(), ItemSelectedRole);
    return true;
}
