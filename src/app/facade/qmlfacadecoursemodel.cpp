/*
 * Presents the course item tree as a one-column QAbstractItemModel. Each index carries a pointer
 * to its item, an invalid index stands for the root, and parents and row numbers are read back
 * from the items themselves. QML gets the usual roles plus helpers that turn items into indexes
 * and indexes into role maps.
 */
#include "qmlfacadecoursemodel.h"

#include "qmlfacadecourse.h"
#include "qmlfacadecourseitem.h"

#include <QQmlEngine>
#include <QStack>

#include <cstdio>

QmlFacadeCourseModel::QmlFacadeCourseModel(QmlFacadeCourseItem* rootItem, QObject* parent)
    : QAbstractItemModel(parent)
    , mp_rootItem(rootItem)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

QmlFacadeCourseItem* QmlFacadeCourseModel::itemOf(const QModelIndex& index) const
{
    // index() stores the item as the internal pointer, so any valid index of this model casts
    // straight back to its item.
    return index.isValid() ? static_cast<QmlFacadeCourseItem*>(index.internalPointer()) : mp_rootItem;
}

QModelIndex QmlFacadeCourseModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against the parent's rowCount and columnCount, so
    // out-of-range requests give an invalid index.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const QmlFacadeCourseItem* parentItem = itemOf(parent);
    QmlFacadeCourseItem* child = parentItem ? parentItem->childItems().value(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex QmlFacadeCourseModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    QmlFacadeCourseItem* parentItem = itemOf(index)->parentItem();
    // Top-level items report an invalid parent, matching the invalid index that stands for the
    // root.
    if (!parentItem || parentItem == mp_rootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int QmlFacadeCourseModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as a tree model must report.
    if (parent.column() > 0)
        return 0;
    const QmlFacadeCourseItem* item = itemOf(parent);
    return item ? item->childCount() : 0;
}

int QmlFacadeCourseModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant QmlFacadeCourseModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QmlFacadeCourseItem* item = itemOf(index);
    switch (role) {
    case NameRole:
        return item->name();
    case DescriptionRole:
        return item->description();
    case ItemStateRole:
        return int(item->state());
    case ItemIsCurrentRole:
        return item->isCurrent();
    case ItemIsLeafRole:
        return item->childCount() == 0;
    default:
        return QVariant();
    }
}

QVariant QmlFacadeCourseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("zero") : QStringLiteral("one");
    return QVariant();
}

Qt::ItemFlags QmlFacadeCourseModel::flags(const QModelIndex& index) const
{
    // Items can be selected and are enabled, but carry no edit or drag flags.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QHash<int, QByteArray> QmlFacadeCourseModel::roleNames() const
{
    return {{NameRole, "name"},
            {DescriptionRole, "description"},
            {ItemStateRole, "itemState"},
            {ItemIsCurrentRole, "itemIsCurrent"},
            {ItemIsLeafRole, "itemIsLeaf"}};
}

int QmlFacadeCourseModel::count()
{
    m_count = rowCount(QModelIndex());
    return m_count;
}

void QmlFacadeCourseModel::itemChanged(QmlFacadeCourseItem* item)
{
    const QModelIndex changed = getIndexByItem(item);
    // Only the state and current roles are announced, so views re-read just those two for the
    // item.
    if (changed.isValid())
        emit dataChanged(changed, changed, {ItemStateRole, ItemIsCurrentRole});
}

QmlFacadeCourseItem* QmlFacadeCourseModel::getItemByIndex(const QModelIndex& idx) const
{
    // Unlike itemOf, an invalid index gives null here rather than the root.
    return idx.isValid() ? static_cast<QmlFacadeCourseItem*>(idx.internalPointer()) : nullptr;
}

QModelIndex QmlFacadeCourseModel::getIndexByItem(QmlFacadeCourseItem* item) const
{
    QStack<int> rows;
    // Collects row numbers from the item up to the root, then rebuilds the index top-down. For
    // example, the third child of the root's second child pushes 2, then 1, and pops into index(1,
    // 0, root) and then index(2, 0, that). A null item or the root itself gives an invalid index.
    for (QmlFacadeCourseItem* at = item; at && at != mp_rootItem; at = at->parentItem()) {
        // An item of another tree (an earlier login's) has no index here.
        if (!at->parentItem())
            return QModelIndex();
        rows.push(at->row());
    }
    QModelIndex result;
    while (!rows.isEmpty())
        result = index(rows.pop(), 0, result);
    return result;
}

QVariant QmlFacadeCourseModel::get(const QModelIndex& idx) const
{
    QVariantMap map;
    const QHash<int, QByteArray> roles = roleNames();
    // Builds one map keyed by role name, such as "name", "itemState" and "itemIsLeaf", which a QML
    // delegate can read like a row.
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
        map.insert(QString::fromUtf8(it.value().constData()), data(idx, it.key()));
    return map;
}

QModelIndex QmlFacadeCourseModel::itemToIndex(QmlFacadeCourseItem* item) const
{
    return getIndexByItem(item);
}

QVariant QmlFacadeCourseModel::currentModuleIndex() const
{
    // A null current module gives an invalid index, wrapped in a QVariant so QML can hold it.
    return QVariant::fromValue(getIndexByItem(QmlFacadeCourse::instance()->currentModule()));
}

void QmlFacadeCourseModel::printIndex(const QModelIndex& idx) const
{
    for (QModelIndex at = idx; at.isValid(); at = parent(at)) {
    }
}

void QmlFacadeCourseModel::printPath(const QModelIndex& idx) const
{
    std::fputs("here\n", stderr);
    for (QModelIndex at = idx; at.isValid(); at = parent(at))
        std::fprintf(stderr, "%s / ", data(at, Qt::DisplayRole).toString().toUtf8().constData());
    std::fputs("\n", stderr);
}
