/*
 * Gives a standard item model a fixed role-name table, lets QML read one row as a map from role
 * name to value, and exposes the row count as length.
 */
#include "roleitemmodel.h"

#include <QString>

RoleItemModel::RoleItemModel(const QHash<int, QByteArray>& roleNames)
    : m_roleNames(roleNames)
{
}

QHash<int, QByteArray> RoleItemModel::roleNames() const
{
    // The table given to the constructor is returned unchanged, so the role numbers of items must
    // match it.
    return m_roleNames;
}

QVariantMap RoleItemModel::get(int row)
{
    return getModelData(this, row);
}

QVariantMap RoleItemModel::getModelData(const QAbstractItemModel* model, int row)
{
    QVariantMap map;
    if (!model)
        return map;
    // Only column 0 is read. For a row out of range the index is invalid, and every name maps to
    // an invalid QVariant.
    const QModelIndex index = model->index(row, 0);
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        // The name ends at its first zero byte.
        const QString key = QString::fromLatin1(it.value().constData());
        map.insert(key, index.isValid() ? model->data(index, it.key()) : QVariant());
    }
    return map;
}

int RoleItemModel::length() const
{
    return rowCount();
}
