#ifndef LMSQUESTIONFILTER_H
#define LMSQUESTIONFILTER_H

#include <QString>
#include <QStringList>

// Which questions an association asks for: one by its uid, or by type,
// difficulty and tags, and how many.
class LmsQuestionFilter
{
public:
    LmsQuestionFilter() = default;
    virtual ~LmsQuestionFilter();

    int getUid() const { return m_uid; }
    void setUid(int uid) { m_uid = uid; }
    QString getType() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    int getDifficulty() const { return m_difficulty; }
    void setDifficulty(int difficulty) { m_difficulty = difficulty; }
    // 1 for a uid filter.
    int getCount() const { return m_uid >= 0 ? 1 : m_count; }
    void setCount(int count) { m_count = count; }
    QStringList getTagList() const { return m_tags; }
    void setTagList(const QStringList& tags) { m_tags = tags; }
    // Blank text gives no tags; otherwise comma-separated, each part trimmed.
    void setTagList(const QString& tags);

    void assign(const LmsQuestionFilter* other);
    LmsQuestionFilter* getCopy() const;

private:
    int m_uid = -1;
    QString m_type;
    QStringList m_tags;
    int m_difficulty = 5;
    int m_count = 0;
};

#endif // LMSQUESTIONFILTER_H
