#ifndef PRACTICEGROUP_H
#define PRACTICEGROUP_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class PracticeItem;

// The practice items of one subject name; owns them.
class PracticeGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QList<PracticeItem*> items READ items NOTIFY itemsChanged)

public:
    explicit PracticeGroup(const QString& name);
    ~PracticeGroup() override;

    QString name() const { return m_name; }
    QList<PracticeItem*> items() const { return m_items; }

    // The item of that name, created and appended when absent.
    PracticeItem* findItem(const QString& name);
    // Keeps the first item of each name in that order; the rest are deleted.
    void reoderItems(const QStringList& names);
    // Deselects every item.
    void reset();

signals:
    void nameChanged();
    void itemsChanged();

private:
    const QString m_name;
    QList<PracticeItem*> m_items;
};

#endif // PRACTICEGROUP_H
