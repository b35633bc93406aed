#ifndef LMS_H
#define LMS_H

#include <QString>
#include <QStringList>

class LmsAttributeTypePlugin;

// Public face of the course model's description registry.
class Lms
{
public:
    static void loadPlugins(const QString& directory);
    static QStringList getTypeList();
    static bool hasAttributeTypePlugin(const QString& name);
    static LmsAttributeTypePlugin* getAttributeTypePlugin(const QString& name);

private:
    Lms() = delete;
};

#endif // LMS_H
