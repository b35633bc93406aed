#ifndef LMSMODULEELEMENT_H
#define LMSMODULEELEMENT_H

#include "lmselement.h"

#include <QList>

// A container of the course tree: a grade, a subject, or (as base) the course.
class LmsModuleElement : public LmsElement
{
    Q_OBJECT

public:
    LmsModuleElement(const QString& name, const QString& fsName, LmsModuleElement* parent);
    ~LmsModuleElement() override;

    ElementType getElementType() const override { return ElementTypeModule; }
    bool hasDependencies() const override { return !m_elements.isEmpty(); }
    void setModified(bool modified) override;

    QList<LmsElement*>& getElementList() { return m_elements; }
    const QList<LmsElement*>& getElementList() const { return m_elements; }

    QString getEnabledIconPath() const { return m_enabledIconPath; }
    void setEnabledIconPath(const QString& path);
    QString getDisabledIconPath() const { return m_disabledIconPath; }
    void setDisabledIconPath(const QString& path);

    // Course 1, grade 2, subject 3.
    int getDepth() const;

    // Lookup by display names separated by "/", each part trimmed.
    LmsElement* getElement(const QString& path) const;
    QString getElementRelativePath(LmsElement* element);

    void emitElementChanged(LmsElement* child);
    // Out-of-range indexes are ignored.
    void moveElement(int from, int to);
    void removeElement(int index);

signals:
    void elementChanged(int index);

private:
    QString m_enabledIconPath;
    QString m_disabledIconPath;
    QList<LmsElement*> m_elements;
};

#endif // LMSMODULEELEMENT_H
