#ifndef LMSFILESYSTEM_H
#define LMSFILESYSTEM_H

#include <QMap>
#include <QString>

class LmsElement;
class LmsModuleElement;
class LmsQuestionAssociation;

// Reads a course from its directory tree: one directory per element, each
// with a "_metadata.json".
class LmsFilesystem
{
public:
    enum Status {
        StatusSuccess = 0,
        StatusError = 1
    };

    // Fills module (already constructed) from its directory; on failure the
    // module is left without children.
    static Status loadModule(const QString& path, LmsModuleElement* module);
    // Reads one element directory into a new child of parent; null on failure.
    static LmsElement* loadElement(const QString& path, LmsModuleElement* parent,
                                   QMap<LmsQuestionAssociation*, QString>& associations);

private:
    LmsFilesystem() = delete;
};

#endif // LMSFILESYSTEM_H
