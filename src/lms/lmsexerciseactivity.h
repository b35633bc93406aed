/*
 * Declares a question activity that reports itself as an exercise; the filesystem reader builds it
 * for the "exercise_activity" element type and writes that type back.
 */
#ifndef LMSEXERCISEACTIVITY_H
#define LMSEXERCISEACTIVITY_H

#include "lmsquestionactivity.h"

class LmsExerciseActivity : public LmsQuestionActivity
{
public:
    LmsExerciseActivity(const QString& name, const QString& fsName, LmsModuleElement* parent)
        : LmsQuestionActivity(name, fsName, parent)
    {
    }

    ActivityType getActivityType() const override { return ActivityTypeExercise; }
};

#endif // LMSEXERCISEACTIVITY_H
