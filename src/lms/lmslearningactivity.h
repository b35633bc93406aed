/*
 * A learning activity is an LmsActivityElement that reports ActivityTypeLearning and carries three
 * plain settings: whether it has data, a data path and an import method, each read by a getter and
 * changed by a setter.
 */
#ifndef LMSLEARNINGACTIVITY_H
#define LMSLEARNINGACTIVITY_H

#include "lmsactivityelement.h"

// An activity that presents material; it holds no questions.
class LmsLearningActivity : public LmsActivityElement
{
public:
    // ImportMethodNone is the only enumerator and also the value every new activity starts with.
    enum ImportMethod {
        ImportMethodNone = 0
    };

    LmsLearningActivity(const QString& name, const QString& fsName, LmsModuleElement* parent);

    ActivityType getActivityType() const override { return ActivityTypeLearning; }

    bool hasData() const { return m_hasData; }
    void setHasData(bool hasData);
    QString getDataPath() const { return m_dataPath; }
    void setDataPath(const QString& path);
    ImportMethod getImportMethod() const { return m_importMethod; }
    void setImportMethod(ImportMethod method);

private:
    bool m_hasData = false;
    QString m_dataPath;
    ImportMethod m_importMethod = ImportMethodNone;
};

#endif // LMSLEARNINGACTIVITY_H
