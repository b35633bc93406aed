/*
 * Parses tag text and copies every filter field, uid included, so a filter from getCopy is
 * independent of the original.
 */
#include "lmsquestionfilter.h"

LmsQuestionFilter::~LmsQuestionFilter() = default;

void LmsQuestionFilter::setTagList(const QString& tags)
{
    m_tags.clear();
    const QString trimmed = tags.trimmed();
    if (trimmed.isEmpty())
        return;
    // Empty parts are kept: "a,,b" gives a, an empty tag and b.
    for (const QString& tag : trimmed.split(QLatin1Char(',')))
        m_tags.append(tag.trimmed());
}

void LmsQuestionFilter::assign(const LmsQuestionFilter* other)
{
    // A null or self argument is a no-op.
    if (!other || other == this)
        return;
    m_uid = other->m_uid;
    m_type = other->m_type;
    m_tags = other->m_tags;
    m_difficulty = other->m_difficulty;
    m_count = other->m_count;
}

LmsQuestionFilter* LmsQuestionFilter::getCopy() const
{
    LmsQuestionFilter* copy = new LmsQuestionFilter();
    copy->assign(this);
    return copy;
}
