/*
 * Declares the leaf element of the course tree, which reports ElementTypeActivity; subclasses
 * override getActivityType, which answers ActivityTypeNone here, to mark themselves as learning,
 * exercise or test activities.
 */
#ifndef LMSACTIVITYELEMENT_H
#define LMSACTIVITYELEMENT_H

#include "lmselement.h"

// A leaf of the course tree.
class LmsActivityElement : public LmsElement
{
public:
    enum ActivityType {
        ActivityTypeNone = 0,
        ActivityTypeLearning = 1,
        ActivityTypeExercise = 2,
        ActivityTypeTest = 3
    };

    LmsActivityElement(const QString& name, const QString& fsName, LmsModuleElement* parent);

    ElementType getElementType() const override { return ElementTypeActivity; }
    virtual ActivityType getActivityType() const { return ActivityTypeNone; }
};

#endif // LMSACTIVITYELEMENT_H
