#ifndef LMSFILESYSTEM_H
#define LMSFILESYSTEM_H

#include <QMap>
#include <QString>

class LmsElement;
class LmsModuleElement;
class LmsQuestionAssociation;

// Reads and writes a course as its directory tree: one directory per element,
// each with a "_metadata.json".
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

    // Names, renames, creates and removes the directories of module's children
    // below path, then writes each child. A tree the reader could not read back
    // (a name without letters or digits, more than 100 children) or a path in
    // the resources is refused before anything changes.
    static Status saveModule(const QString& path, LmsModuleElement* module);
    // Writes the element's "_metadata.json" in path, keeping keys it does not
    // set; a module's icons and contents follow.
    static Status saveElement(const QString& path, LmsElement* element);
    // Deletes path with its contents, hidden entries excepted; a symbolic link
    // is removed as a link, never followed.
    static void removeDirectory(const QString& path);

    // The directory name of the child at index with that display name.
    static QString directoryName(int index, const QString& name);

private:
    LmsFilesystem() = delete;

    static bool checkWritable(const QString& path, const LmsModuleElement* module);
    static Status writeModule(const QString& path, LmsModuleElement* module);
    static Status writeElement(const QString& path, LmsElement* element);
    static bool copyIcon(const QString& directory, LmsModuleElement* module, bool enabled);
};

#endif // LMSFILESYSTEM_H
