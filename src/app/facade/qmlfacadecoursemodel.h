#ifndef QMLFACADECOURSEMODEL_H
#define QMLFACADECOURSEMODEL_H

#include <QAbstractItemModel>
#include <QVariant>

class QmlFacadeCourseItem;

// The course item tree as a one-column tree model for QML views. Rows are
// derived from the items on every call; the model keeps no copy of the tree.
class QmlFacadeCourseModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        DescriptionRole,
        ItemStateRole,
        ItemIsCurrentRole,
        ItemIsLeafRole
    };

    explicit QmlFacadeCourseModel(QmlFacadeCourseItem* rootItem, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count();
    void update() {}
    // Tells views that the item's state or current flag changed.
    void itemChanged(QmlFacadeCourseItem* item);

    Q_INVOKABLE QmlFacadeCourseItem* getItemByIndex(const QModelIndex& idx) const;
    Q_INVOKABLE QModelIndex getIndexByItem(QmlFacadeCourseItem* item) const;
    Q_INVOKABLE QVariant get(const QModelIndex& idx) const;
    Q_INVOKABLE QModelIndex itemToIndex(QmlFacadeCourseItem* item) const;
    Q_INVOKABLE QVariant currentModuleIndex() const;
    Q_INVOKABLE void printIndex(const QModelIndex& idx) const;
    Q_INVOKABLE void printPath(const QModelIndex& idx) const;

signals:
    void countChanged();

private:
    QmlFacadeCourseItem* itemOf(const QModelIndex& index) const;

    QmlFacadeCourseItem* mp_rootItem;
    int m_count = 0;
};

#endif // QMLFACADECOURSEMODEL_H
