/*
 * Keeps one template question per type key, owned by the map and iterated in key order. Inserting
 * unbinds the question, deletes any template already under its type, marks it with uid -1 and
 * binds it to the activity. Take unbinds without deleting; remove and clear delete.
 */
#include "lmsquestion.h"
#include "lmsquestionactivity.h"

using TemplateMap = LmsQuestionActivity::TemplateMap;

TemplateMap::TemplateMap(LmsQuestionActivity* activity)
    : mp_activity(activity)
{
}

TemplateMap::~TemplateMap()
{
    clear();
}

void TemplateMap::insert(LmsQuestion* question)
{
    if (!question)
        return;
    question->setActivity(nullptr);
    // The key is the type at insertion time; the template already under that key is taken out and
    // deleted.
    LmsQuestion* previous = m_templates.value(question->getType());
    if (previous) {
        take(previous);
        delete previous;
    }
    question->setUid(-1);
    question->setActivity(mp_activity);
    m_templates.insert(question->getType(), question);
}

bool TemplateMap::contains(const QString& type) const
{
    return m_templates.contains(type);
}

bool TemplateMap::contains(LmsQuestion* question) const
{
    // A linear search over the values; null is never contained.
    return question && std::find(m_templates.cbegin(), m_templates.cend(), question) != m_templates.cend();
}

LmsQuestion* TemplateMap::getQuestion(const QString& type) const
{
    return m_templates.value(type);
}

LmsQuestion* TemplateMap::getQuestion(int index) const
{
    if (index < 0 || index >= m_templates.count())
        return nullptr;
    // Steps the iterator in key order, so this is linear in the index.
    return *(m_templates.cbegin() + index);
}

QList<LmsQuestion*> TemplateMap::getQuestions() const
{
    return m_templates.values();
}

QStringList TemplateMap::getTypes() const
{
    return m_templates.keys();
}

int TemplateMap::getCount() const
{
    return m_templates.count();
}

int TemplateMap::getIndexOf(LmsQuestion* question) const
{
    return m_templates.values().indexOf(question);
}

LmsQuestion* TemplateMap::take(const QString& type)
{
    LmsQuestion* question = m_templates.take(type);
    // A question still held under another key keeps its activity.
    if (question && !contains(question))
        question->setActivity(nullptr);
    return question;
}

LmsQuestion* TemplateMap::take(LmsQuestion* question)
{
    if (!contains(question))
        return nullptr;
    // Erases every key that maps to the question, not just the first.
    for (auto it = m_templates.begin(); it != m_templates.end();) {
        if (it.value() == question)
            it = m_templates.erase(it);
        else
            ++it;
    }
    question->setActivity(nullptr);
    return question;
}

void TemplateMap::remove(const QString& type)
{
    LmsQuestion* question = take(type);
    if (question && !contains(question))
        delete question;
}

void TemplateMap::remove(LmsQuestion* question)
{
    delete take(question);
}

void TemplateMap::clear()
{
    QList<LmsQuestion*> questions = m_templates.values();
    m_templates.clear();
    // Sorting and unique drop repeated pointers, so a question held under several keys is deleted
    // only once.
    std::sort(questions.begin(), questions.end());
    questions.erase(std::unique(questions.begin(), questions.end()), questions.end());
    for (LmsQuestion* question : qAsConst(questions)) {
        question->setActivity(nullptr);
        delete question;
    }
}
