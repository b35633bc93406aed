#ifndef LMSQUESTION_H
#define LMSQUESTION_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class LmsQuestionActivity;
class LmsQuestionFilter;

// A question or a template: its type, number, tags, difficulty and attributes.
// Missing attributes are inherited from the activity's template of the same
// type, then from the type's description.
class LmsQuestion : public QObject
{
    Q_OBJECT

public:
    // Stores activity without entering any of its containers.
    explicit LmsQuestion(LmsQuestionActivity* activity);
    ~LmsQuestion() override;

    int getUid() const { return m_uid; }
    void setUid(int uid);
    QString getType() const { return m_type; }
    void setType(const QString& type);
    int getDifficulty() const { return m_difficulty; }
    void setDifficulty(int difficulty);

    // Own tags, or with useDefaults the template's when the question has none of its own.
    QStringList getTagList(bool useDefaults) const;
    bool hasTagList(bool useDefaults) const;
    void setTagList(const QStringList& tags);
    // Comma-separated; every part trimmed, empty parts kept.
    void setTagList(const QString& tags);
    void unsetTagList();
    bool hasDefaultTagList() const;
    QStringList getDefaultTagList() const;

    QVariant getAttribute(const QString& name, bool useDefaults) const;
    // Every attribute the type's description declares, resolved and converted
    // to its declared type.
    QVariantMap getResolvedAttributeMap() const;
    bool hasAttribute(const QString& name) const { return m_attributes.contains(name); }
    void setAttribute(const QString& name, const QVariant& value);
    QMap<QString, QVariant> getAttributeMap() const { return m_attributes; }
    void setAttributeMap(const QMap<QString, QVariant>& attributes) { m_attributes = attributes; }
    void clearAttributes();
    bool hasAttributeDefault(const QString& name);
    QVariant getAttributeDefault(const QString& name) const;

    LmsQuestionActivity* getActivity() const { return mp_activity; }
    // Leaves the containers of the current activity first.
    void setActivity(LmsQuestionActivity* activity);

    void assign(const LmsQuestion* other);
    LmsQuestion& operator=(const LmsQuestion& other);
    // A free copy (no activity), uid included.
    LmsQuestion* getCopy() const;

    bool matchFilter(const LmsQuestionFilter* filter) const;

signals:
    void changed();
    void typeChanged();

private:
    LmsQuestionActivity* mp_activity = nullptr;
    QString m_type;
    int m_uid = -1;
    bool m_hasTags = false;
    QStringList m_tags;
    int m_difficulty = 5;
    QMap<QString, QVariant> m_attributes;
};

#endif // LMSQUESTION_H
