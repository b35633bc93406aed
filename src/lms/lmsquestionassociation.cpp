/*
 * Manages an association's owned filter: setting a new one deletes the old, and a copy shares the
 * source activity but gets its own copy of the filter.
 */
#include "lmsquestionassociation.h"

#include "lmsquestionfilter.h"

LmsQuestionAssociation::~LmsQuestionAssociation()
{
    delete mp_filter;
}

void LmsQuestionAssociation::setFilter(LmsQuestionFilter* filter)
{
    // Setting the filter already held must not delete it.
    if (filter == mp_filter)
        return;
    delete mp_filter;
    mp_filter = filter;
}

LmsQuestionAssociation* LmsQuestionAssociation::getCopy() const
{
    LmsQuestionAssociation* copy = new LmsQuestionAssociation();
    copy->assign(this);
    return copy;
}

void LmsQuestionAssociation::assign(const LmsQuestionAssociation* other)
{
    if (!other || other == this)
        return;
    mp_source = other->mp_source;
    setFilter(other->mp_filter ? other->mp_filter->getCopy() : nullptr);
}
