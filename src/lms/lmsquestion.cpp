/*
 * A question or template belongs to a question activity. Most setters emit changed() only on an
 * actual change, setType also emitting typeChanged(); setAttribute and clearAttributes emit every
 * time, while setAttributeMap and unsetTagList emit nothing. Tags and attributes resolve in
 * layers: the question's own value, then through mp_activity the activity's template of the same
 * type, then the type's description via LmsMetadata. The destructor and setActivity call
 * takeQuestion, so a question leaving its activity is taken out of the activity's question list or
 * template map.
 */
#include "lmsquestion.h"

#include "lmsmetadata.h"
#include "lmsquestionactivity.h"
#include "lmsquestionfilter.h"

LmsQuestion::LmsQuestion(LmsQuestionActivity* activity)
    : mp_activity(activity)
{
}

LmsQuestion::~LmsQuestion()
{
    // A question deleted while still held leaves its container first.
    if (mp_activity)
        mp_activity->takeQuestion(this);
}

void LmsQuestion::setUid(int uid)
{
    if (uid == m_uid)
        return;
    m_uid = uid;
    emit changed();
}

void LmsQuestion::setType(const QString& type)
{
    if (type == m_type)
        return;
    m_type = type;
    emit typeChanged();
    emit changed();
}

void LmsQuestion::setDifficulty(int difficulty)
{
    if (difficulty == m_difficulty)
        return;
    m_difficulty = difficulty;
    emit changed();
}

QStringList LmsQuestion::getTagList(bool useDefaults) const
{
    // Own tags win once m_hasTags is set, even when that own list is empty.
    if (m_hasTags)
        return m_tags;
    if (useDefaults && mp_activity)
        return mp_activity->getDefaultTagList(m_type);
    return QStringList();
}

bool LmsQuestion::hasTagList(bool useDefaults) const
{
    // With useDefaults this reports only whether the template has tags, not whether the question
    // has its own.
    if (useDefaults)
        return mp_activity && mp_activity->hasDefaultTagList(m_type);
    return m_hasTags;
}

void LmsQuestion::setTagList(const QStringList& tags)
{
    // A list equal to the stored one returns before m_hasTags is set, so an empty list on a fresh
    // question leaves the template's tags in effect.
    if (tags == m_tags)
        return;
    m_tags = tags;
    m_hasTags = true;
    emit changed();
}

void LmsQuestion::setTagList(const QString& tags)
{
    QStringList list;
    // " a, ,b" gives ["a", "", "b"]; an empty string gives one empty tag.
    for (const QString& tag : tags.split(QLatin1Char(',')))
        list.append(tag.trimmed());
    setTagList(list);
}

void LmsQuestion::unsetTagList()
{
    // No changed() is emitted here, unlike in setTagList.
    m_tags.clear();
    m_hasTags = false;
}

bool LmsQuestion::hasDefaultTagList() const
{
    return mp_activity && mp_activity->hasDefaultTagList(m_type);
}

QStringList LmsQuestion::getDefaultTagList() const
{
    return mp_activity ? mp_activity->getDefaultTagList(m_type) : QStringList();
}

QVariant LmsQuestion::getAttribute(const QString& name, bool useDefaults) const
{
    // Without an activity only own attributes count, even with useDefaults; with one, an own value
    // still wins.
    if (!mp_activity || m_attributes.contains(name))
        return m_attributes.value(name);
    if (!useDefaults)
        return QVariant();
    // Template defaults apply only when the uid is zero or more; a question with the initial -1
    // falls straight through to the description.
    if (m_uid >= 0 && mp_activity->hasDefaultValue(m_type, name))
        return mp_activity->getDefaultValue(m_type, name);
    if (LmsMetadata::hasDefaultValue(m_type, name))
        return LmsMetadata::getDefaultValue(m_type, name);
    return QVariant();
}

QVariantMap LmsQuestion::getResolvedAttributeMap() const
{
    // Keys come from the description's declared attributes, so an attribute set only on the
    // question or template but not declared is left out.
    QVariantMap resolved = LmsMetadata::getDefaultAttributeMap(m_type);
    for (auto it = resolved.begin(); it != resolved.end(); ++it) {
        QVariant value = getAttribute(it.key(), true);
        const QString type = LmsMetadata::getAttributeType(m_type, it.key());
        // A default of 3.0 declared as Integer becomes int 3; Boolean uses QVariant::toBool, so
        // the string "false" gives false.
        if (type == QLatin1String("Integer"))
            value = value.toInt();
        else if (type == QLatin1String("Boolean"))
            value = value.toBool();
        it.value() = value;
    }
    return resolved;
}

void LmsQuestion::setAttribute(const QString& name, const QVariant& value)
{
    // changed() is emitted even when the value is unchanged.
    m_attributes.insert(name, value);
    emit changed();
}

void LmsQuestion::clearAttributes()
{
    m_attributes.clear();
    emit changed();
}

bool LmsQuestion::hasAttributeDefault(const QString& name)
{
    if (m_uid >= 0 && mp_activity && mp_activity->hasDefaultValue(m_type, name))
        return true;
    return LmsMetadata::hasDefaultValue(m_type, name);
}

QVariant LmsQuestion::getAttributeDefault(const QString& name) const
{
    if (m_uid >= 0 && mp_activity && mp_activity->hasDefaultValue(m_type, name))
        return mp_activity->getDefaultValue(m_type, name);
    if (LmsMetadata::hasDefaultValue(m_type, name))
        return LmsMetadata::getDefaultValue(m_type, name);
    return QVariant();
}

void LmsQuestion::setActivity(LmsQuestionActivity* activity)
{
    // Leaving the old activity first keeps it from holding this question while mp_activity points
    // elsewhere.
    if (mp_activity)
        mp_activity->takeQuestion(this);
    mp_activity = activity;
}

void LmsQuestion::assign(const LmsQuestion* other)
{
    if (!other || other == this)
        return;
    // Only data is copied: mp_activity stays as it was and no signal is emitted.
    m_type = other->m_type;
    m_uid = other->m_uid;
    m_hasTags = other->m_hasTags;
    m_tags = other->m_tags;
    m_difficulty = other->m_difficulty;
    m_attributes = other->m_attributes;
}

LmsQuestion& LmsQuestion::operator=(const LmsQuestion& other)
{
    assign(&other);
    return *this;
}

LmsQuestion* LmsQuestion::getCopy() const
{
    // The copy has no activity, so it sees no template defaults until setActivity gives it one.
    LmsQuestion* copy = new LmsQuestion(nullptr);
    copy->assign(this);
    return copy;
}

bool LmsQuestion::matchFilter(const LmsQuestionFilter* filter) const
{
    if (!filter)
        return false;
    // A filter uid of zero or more decides alone; type, difficulty and tags are then ignored.
    if (filter->getUid() >= 0)
        return m_uid == filter->getUid();
    if (!filter->getType().isEmpty() && filter->getType() != m_type)
        return false;
    // A filter difficulty of zero or less means any difficulty.
    if (filter->getDifficulty() > 0 && filter->getDifficulty() != m_difficulty)
        return false;
    // Only own tags are compared, never the template's; both sides are trimmed, so filter tag " x"
    // matches own "x ". Every filter tag must be present, and an empty filter list matches.
    QStringList own;
    for (const QString& tag : m_tags)
        own.append(tag.trimmed());
    for (const QString& tag : filter->getTagList()) {
        if (!own.contains(tag.trimmed()))
            return false;
    }
    return true;
}
