#ifndef LMSELEMENT_H
#define LMSELEMENT_H

#include <QObject>
#include <QString>

class LmsModuleElement;
class LmsCourse;

// Common base of every node of the course tree. Elements have no QObject
// parent: a module owns its children through its element list.
class LmsElement : public QObject
{
    Q_OBJECT

public:
    enum ElementType {
        ElementTypeModule = 0,
        ElementTypeActivity = 1
    };

    // Attachment point for the learner records' per-element state. The
    // element never deletes it.
    class State
    {
    public:
        virtual ~State();
    };

    LmsElement(const QString& name, const QString& fsName, LmsModuleElement* parent);
    ~LmsElement() override;

    virtual ElementType getElementType() const = 0;
    virtual bool hasDependencies() const;
    virtual void setModified(bool modified);
    // Below the course when relative is true, else absolute.
    virtual QString getFsPath(bool relative) const;

    QString getName() const { return m_name; }
    void setName(const QString& name);
    QString getFsName() const { return m_fsName; }
    void setFsName(const QString& fsName) { m_fsName = fsName; }

    LmsModuleElement* getParentModule() { return mp_parent; }
    const LmsModuleElement* getParentModule() const { return mp_parent; }

    QString getFsRelativePath() const { return getFsPath(true); }
    QString getFsAbsolutePath() const { return getFsPath(false); }

    // Directory name without its numeric prefix: "03_intervals" gives "intervals".
    QString getNormalizedElementName() const;
    // Path below the course without numeric prefixes; the key of every learner record.
    QString getNormalizedElementPath() const;

    // Display names joined by " / ", relative to base (the course's name never appears).
    QString getRelativePath(const LmsModuleElement* base) const;
    QString getPath() const { return getRelativePath(nullptr); }

    bool isModified() const { return m_modified; }
    void emitChanged();

    // "common:" names for files in the course's shared folder, else relative
    // to this element's directory.
    QString getRelativeFilePath(const QString& path);
    QString getAbsoluteFilePath(const QString& name);

    LmsCourse* getCourse();
    QString getCoursePath();

    State* mp_state = nullptr;

signals:
    void changed();

private:
    QString coursePrefix() const;

    QString m_name;
    QString m_fsName;
    LmsModuleElement* mp_parent = nullptr;
    bool m_modified = false;
};

#endif // LMSELEMENT_H
