#ifndef LMSCOURSE_H
#define LMSCOURSE_H

#include "lmsmoduleelement.h"

#include <QList>
#include <QString>

// Root of the course tree.
class LmsCourse : public LmsModuleElement
{
    Q_OBJECT

public:
    enum LoadStatus {
        LoadSuccess = 0,
        LoadError = 1,
        LoadUnchanged = 4
    };

    explicit LmsCourse(const QString& name);

    void setModified(bool modified) override;
    QString getFsPath(bool relative) const override;

    // 0 read, 1 the reader failed, 4 the path is the one already set.
    int load(const QString& path, bool fromResources);

    // Writes the tree back to the course path: 0 written (the modified flag is
    // cleared), 1 refused or failed.
    int save();

    QString getPathPrefix() const;

    // Null for anything not found, including a path that goes on below an activity.
    LmsElement* findElementByNormalizedPath(const QString& path);

    // Pre-order collection of the elements of class T below start (the course
    // when null); appends to list.
    template <class T>
    void findElementsByType(QList<T*>& list, LmsModuleElement* start = nullptr)
    {
        const LmsModuleElement* module = start ? start : this;
        for (LmsElement* element : module->getElementList()) {
            if (!element)
                continue;
            if (T* match = dynamic_cast<T*>(element))
                list.append(match);
            if (LmsModuleElement* sub = dynamic_cast<LmsModuleElement*>(element))
                findElementsByType(list, sub);
        }
    }

signals:
    void modified();

private:
    QString m_coursePath;
    bool m_fromResources = false;
};

#endif // LMSCOURSE_H
