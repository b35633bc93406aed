/*
 * Builds an activity; the base constructor adds it to the parent module's list.
 */
#include "lmsactivityelement.h"

LmsActivityElement::LmsActivityElement(const QString& name, const QString& fsName, LmsModuleElement* parent)
    : LmsElement(name, fsName, parent)
{
}
