#ifndef PRACTICEITEMMODEL_H
#define PRACTICEITEMMODEL_H

#include "roleitemmodel.h"

#include <QList>

class PracticeItem;

// The items of one practice group, one row each; a delegate toggles an
// item's selection by writing "itemSelected".
class PracticeItemModel : public RoleItemModel
{
    Q_OBJECT

public:
    enum Roles {
        ItemNameRole = 266,
        ItemProgressRole = 267,
        ItemSelectedRole = 268,
        ItemLockedRole = 269
    };

    PracticeItemModel();

    void addPracticeItem(PracticeItem* item);
    PracticeItem* itemAt(int row) const { return m_items.value(row); }
    // Drops every row and item pointer, for when the items are about to go.
    void clearItems();

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QList<PracticeItem*> m_items;
};

#endif // PRACTICEITEMMODEL_H
