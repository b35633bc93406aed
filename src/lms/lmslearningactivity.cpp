/*
 * Setters for a learning activity's data flag, data path and import method; each returns early
 * when the new value equals the stored one, so emitChanged() runs only on a real change.
 */
#include "lmslearningactivity.h"

LmsLearningActivity::LmsLearningActivity(const QString& name, const QString& fsName, LmsModuleElement* parent)
    : LmsActivityElement(name, fsName, parent)
{
}

void LmsLearningActivity::setHasData(bool hasData)
{
    if (hasData == m_hasData)
        return;
    m_hasData = hasData;
    emitChanged();
}

void LmsLearningActivity::setDataPath(const QString& path)
{
    if (path == m_dataPath)
        return;
    m_dataPath = path;
    emitChanged();
}

void LmsLearningActivity::setImportMethod(ImportMethod method)
{
    if (method == m_importMethod)
        return;
    m_importMethod = method;
    emitChanged();
}
