/*
 * Roots the course tree: load reads the module tree from a directory or from the resources through
 * LmsFilesystem, save writes it back, and findElementByNormalizedPath walks the children by their
 * normalized names. setModified emits modified only when the course's flag really changes, and
 * load emits changed after every read, successful or not.
 */
#include "lmscourse.h"

#include "lmsfilesystem.h"

#include <QDebug>
#include <QStringList>

LmsCourse::LmsCourse(const QString& name)
    : LmsModuleElement(name, QString(), nullptr)
{
}

void LmsCourse::setModified(bool modified)
{
    // Compared before and after because the base setter returns early when nothing changes, and
    // because a child marking itself also reaches this override through its parents.
    const bool wasModified = isModified();
    LmsModuleElement::setModified(modified);
    if (wasModified != isModified())
        emit this->modified();
}

QString LmsCourse::getFsPath(bool relative) const
{
    // The course tops every relative path, so it adds nothing there; its absolute path is the
    // prefix, ":/" for a course read from the resources.
    return relative ? QString() : getPathPrefix();
}

int LmsCourse::load(const QString& path, bool fromResources)
{
    int status = LoadUnchanged;
    // Asking for the path already loaded skips the read and answers LoadUnchanged, yet the
    // modified flag is still cleared below.
    if (path != m_coursePath) {
        m_coursePath = path;
        m_fromResources = fromResources;
        const LmsFilesystem::Status read = LmsFilesystem::loadModule(m_coursePath, this);
        emit changed();
        status = read == LmsFilesystem::StatusSuccess ? LoadSuccess : LoadError;
    }
    setModified(false);
    return status;
}

int LmsCourse::save()
{
    // A resource course is read-only; saving is refused before anything is written.
    if (m_fromResources) {
        qWarning() << "a course read from the resources can not be saved:" << m_coursePath;
        return 1;
    }
    if (LmsFilesystem::saveModule(m_coursePath, this) != LmsFilesystem::StatusSuccess)
        return 1;
    setModified(false);
    return 0;
}

QString LmsCourse::getPathPrefix() const
{
    return m_fromResources ? QStringLiteral(":/") : m_coursePath;
}

LmsElement* LmsCourse::findElementByNormalizedPath(const QString& path)
{
    LmsElement* current = this;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // An activity reached before the path ends has no children, so the lookup answers null.
        const LmsModuleElement* module = qobject_cast<const LmsModuleElement*>(current);
        if (!module)
            return nullptr;
        LmsElement* next = nullptr;
        for (LmsElement* child : module->getElementList()) {
            // Children are matched on their names without the numeric prefix, so "grade/intervals"
            // finds "00_grade/03_intervals".
            if (child && child->getNormalizedElementName() == part) {
                next = child;
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}
