#ifndef PRACTICEGROUPMODEL_H
#define PRACTICEGROUPMODEL_H

#include "roleitemmodel.h"

#include <QList>

class PracticeGroup;
class PracticeItemModel;

// The practice groups, one row each, with the item model of the group.
class PracticeGroupModel : public RoleItemModel
{
    Q_OBJECT

public:
    enum Roles {
        GroupNameRole = 257,
        ItemModelRole = 258
    };

    PracticeGroupModel();
    ~PracticeGroupModel() override;

    // Appends a row with a new item model over the group's items as they are now.
    void addPracticeGroup(PracticeGroup* group);
    PracticeItemModel* itemModelAt(int row) const { return m_itemModels.value(row); }
    // Empties the rows; the item models still held by delegates are emptied
    // and deleted once control returns to the event loop.
    void clearGroups();

private:
    QList<PracticeItemModel*> m_itemModels;
};

Q_DECLARE_METATYPE(PracticeGroupModel*)

#endif // PRACTICEGROUPMODEL_H
