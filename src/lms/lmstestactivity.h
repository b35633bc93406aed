#ifndef LMSTESTACTIVITY_H
#define LMSTESTACTIVITY_H

#include "lmsquestionactivity.h"

// A quiz or an exam: completing it completes its module.
class LmsTestActivity : public LmsQuestionActivity
{
public:
    LmsTestActivity(const QString& name, const QString& fsName, LmsModuleElement* parent)
        : LmsQuestionActivity(name, fsName, parent)
    {
    }

    ActivityType getActivityType() const override { return ActivityTypeTest; }
};

#endif // LMSTESTACTIVITY_H
