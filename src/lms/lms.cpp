/*
 * Forwards each static call of Lms to LmsPlugins, which loads the plugins from a directory and
 * answers the type list and attribute-type plugin lookups.
 */
#include "lms.h"

#include "lmsplugins.h"

void Lms::loadPlugins(const QString& directory)
{
    LmsPlugins::load(directory);
}

QStringList Lms::getTypeList()
{
    return LmsPlugins::getTypeList();
}

bool Lms::hasAttributeTypePlugin(const QString& name)
{
    return LmsPlugins::hasAttributeTypePlugin(name);
}

LmsAttributeTypePlugin* Lms::getAttributeTypePlugin(const QString& name)
{
    return LmsPlugins::getAttributeTypePlugin(name);
}
