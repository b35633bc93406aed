/*
 * A container node of the course tree owns its child elements in m_elements, deletes them when it
 * is destroyed or when one is removed, and passes a cleared modified flag down to them. Paths are
 * resolved one "/"-separated name per level by recursing into child modules.
 */
#include "lmsmoduleelement.h"

#include <QStringList>

LmsModuleElement::LmsModuleElement(const QString& name, const QString& fsName, LmsModuleElement* parent)
    : LmsElement(name, fsName, parent)
{
}

LmsModuleElement::~LmsModuleElement()
{
    // m_elements is already empty while the children are deleted, so nothing reached during their
    // destruction sees a list of half-deleted elements.
    QList<LmsElement*> children;
    children.swap(m_elements);
    qDeleteAll(children);
}

void LmsModuleElement::setModified(bool modified)
{
    const bool wasModified = isModified();
    LmsElement::setModified(modified);
    // Only a change from modified to unmodified reaches the children; setting the flag marks just
    // this node.
    if (wasModified && !modified) {
        for (LmsElement* child : qAsConst(m_elements)) {
            if (child)
                child->setModified(false);
        }
    }
}

void LmsModuleElement::setEnabledIconPath(const QString& path)
{
    if (path == m_enabledIconPath)
        return;
    m_enabledIconPath = path;
    emit changed();
}

void LmsModuleElement::setDisabledIconPath(const QString& path)
{
    if (path == m_disabledIconPath)
        return;
    m_disabledIconPath = path;
    emit changed();
}

int LmsModuleElement::getDepth() const
{
    int depth = 1;
    for (const LmsModuleElement* module = getParentModule(); module; module = module->getParentModule())
        ++depth;
    return depth;
}

LmsElement* LmsModuleElement::getElement(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    QStringList parts = path.split(QLatin1Char('/'));
    // For "A / B" the first part "A " is trimmed to "A", and the rest " B" is looked up, trimmed
    // in turn, inside the child module named A.
    const QString first = parts.takeFirst().trimmed();
    LmsElement* found = nullptr;
    for (LmsElement* child : m_elements) {
        if (child && child->getName() == first) {
            found = child;
            break;
        }
    }
    if (!found || parts.isEmpty())
        return found;
    const LmsModuleElement* module = qobject_cast<const LmsModuleElement*>(found);
    // A middle part that names a child which is not a module ends the lookup with null.
    return module ? module->getElement(parts.join(QLatin1Char('/'))) : nullptr;
}

QString LmsModuleElement::getElementRelativePath(LmsElement* element)
{
    return element ? element->getRelativePath(this) : QString();
}

void LmsModuleElement::emitElementChanged(LmsElement* child)
{
    emit elementChanged(m_elements.indexOf(child));
}

void LmsModuleElement::moveElement(int from, int to)
{
    if (from < 0 || from >= m_elements.count())
        return;
    LmsElement* element = m_elements.takeAt(from);
    // to counts positions before removal; after takeAt everything past from shifts down by one.
    // Example: five items, from 1 to 4 inserts at 3, just before the item that was at 4.
    if (to > from)
        --to;
    if (to < 0)
        to = 0;
    if (to > m_elements.count())
        to = m_elements.count();
    m_elements.insert(to, element);
    emit changed();
}

void LmsModuleElement::removeElement(int index)
{
    if (index < 0 || index >= m_elements.count())
        return;
    // The removed element is deleted, not handed back to the caller.
    delete m_elements.takeAt(index);
    emit changed();
}
