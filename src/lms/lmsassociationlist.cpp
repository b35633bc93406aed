/*
 * Keeps an activity's ordered list of question associations and owns them: clear, the destructor
 * and remove delete them, while take hands one back to the caller without deleting it.
 * append(association) adds an existing pointer once and ignores null and duplicates; append()
 * creates a new one whose source is this list's activity and whose filter is new. A copy
 * deep-copies every association through getCopy and takes over the other list's activity pointer.
 */
#include "lmsquestionactivity.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"

using AssociationList = LmsQuestionActivity::AssociationList;

AssociationList::AssociationList(LmsQuestionActivity* activity)
    : mp_activity(activity)
{
}

// The activity starts as null so that assign can take the other list's; the clear inside assign
// then runs on an empty list.
AssociationList::AssociationList(const AssociationList& other)
    : mp_activity(nullptr)
{
    // Copying a list duplicates every association, so the copy and the original never share or
    // double-delete one.
    assign(other);
}

AssociationList::~AssociationList()
{
    clear();
}

LmsQuestionAssociation* AssociationList::append(LmsQuestionAssociation* association)
{
    if (association && !m_associations.contains(association))
        m_associations.append(association);
    return association;
}

LmsQuestionAssociation* AssociationList::append()
{
    LmsQuestionAssociation* association = new LmsQuestionAssociation();
    association->setSource(mp_activity);
    association->setFilter(new LmsQuestionFilter());
    m_associations.append(association);
    return association;
}

LmsQuestionAssociation* AssociationList::getAssociation(int index) const
{
    return index >= 0 && index < m_associations.count() ? m_associations.at(index) : nullptr;
}

LmsQuestionAssociation* AssociationList::take(int index)
{
    if (index < 0 || index >= m_associations.count())
        return nullptr;
    return m_associations.takeAt(index);
}

LmsQuestionAssociation* AssociationList::take(LmsQuestionAssociation* association)
{
    return take(m_associations.indexOf(association));
}

void AssociationList::remove(int index)
{
    delete take(index);
}

void AssociationList::remove(LmsQuestionAssociation* association)
{
    delete take(association);
}

void AssociationList::move(int from, int to)
{
    if (from < 0 || from >= m_associations.count())
        return;
    LmsQuestionAssociation* association = m_associations.takeAt(from);
    // Taking the item out shifts later indices down by one, so a later target is lowered: moving 0
    // to 3 in [a,b,c,d] leaves [b,c,d], to becomes 2, and the result is [b,c,a,d]; out-of-range
    // targets are then clamped to the ends.
    if (to > from)
        --to;
    to = qBound(0, to, m_associations.count());
    m_associations.insert(to, association);
}

void AssociationList::clear()
{
    QList<LmsQuestionAssociation*> associations;
    // Swapped out first, so the member list is already empty while the associations are being
    // deleted.
    associations.swap(m_associations);
    qDeleteAll(associations);
}

void AssociationList::assign(const AssociationList& other)
{
    // Without this guard, clear would delete the very associations that are about to be copied.
    if (&other == this)
        return;
    clear();
    mp_activity = other.mp_activity;
    for (const LmsQuestionAssociation* association : other.m_associations)
        m_associations.append(association->getCopy());
}
