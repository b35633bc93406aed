/*
 * Gives QML one row per practice group, holding the group's name and a PracticeItemModel over its
 * items. m_itemModels keeps those models in row order, so itemModelAt(row) matches the row.
 */
#include "practicegroupmodel.h"

#include "practicegroup.h"
#include "practiceitem.h"
#include "practiceitemmodel.h"

#include <QQmlEngine>
#include <QStandardItem>

PracticeGroupModel::PracticeGroupModel()
    : RoleItemModel({{GroupNameRole, "groupName"}, {ItemModelRole, "itemModel"}})
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

PracticeGroupModel::~PracticeGroupModel()
{
    // The destructor deletes the item models at once, unlike clearGroups.
    qDeleteAll(m_itemModels);
}

void PracticeGroupModel::addPracticeGroup(PracticeGroup* group)
{
    auto* itemModel = new PracticeItemModel;
    for (PracticeItem* item : group->items())
        itemModel->addPracticeItem(item);
    m_itemModels.append(itemModel);
    auto* row = new QStandardItem;
    row->setData(group->name(), GroupNameRole);
    row->setData(QVariant::fromValue(itemModel), ItemModelRole);
    appendRow(row);
}

void PracticeGroupModel::clearGroups()
{
    clear();
    for (PracticeItemModel* itemModel : m_itemModels) {
        itemModel->clearItems();
        itemModel->deleteLater();
    }
    m_itemModels.clear();
}
