#ifndef ROLEITEMMODEL_H
#define ROLEITEMMODEL_H

#include <QByteArray>
#include <QHash>
#include <QStandardItemModel>
#include <QVariantMap>

// A list model for plain tables of values: each row is one item in column 0
// holding its values under fixed role numbers, so that QML delegates address
// them by name. Rows are appended by the owner, which also emits
// lengthChanged() after it has rebuilt them.
class RoleItemModel : public QStandardItemModel
{
    Q_OBJECT
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)

public:
    explicit RoleItemModel(const QHash<int, QByteArray>& roleNames);

    QHash<int, QByteArray> roleNames() const override;

    // Every role name of the row; undefined values for a row outside the model.
    Q_INVOKABLE QVariantMap get(int row);
    static QVariantMap getModelData(const QAbstractItemModel* model, int row);

    int length() const;

signals:
    void lengthChanged();

private:
    const QHash<int, QByteArray> m_roleNames;
};

#endif // ROLEITEMMODEL_H
